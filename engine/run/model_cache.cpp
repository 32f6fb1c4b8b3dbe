/*
 * Answers lookups from one entry, whose model and estimate hold only for the working text kept
 * beside them. Lookups by loaded text must pass Holds before anything is handed out. KeepWorking
 * empties the entry, so KeepEstimate and KeepModel have to come after it.
 */
#include "engine/run/model_cache.h"

namespace ciarlotto {

bool ModelCache::Holds(const LoadedText& loaded, PreparationOptions options) const {
    // Compared by owner, not address: a freed text's address may be reused by the next load.
    return working_ && !loaded_.expired() && options_ == options &&
           !loaded_.owner_before(loaded.InTesto) && !loaded.InTesto.owner_before(loaded_);
}

SharedBytes ModelCache::KeptWorking(const LoadedText& loaded, PreparationOptions options) const {
    return Holds(loaded, options) ? working_ : nullptr;
}

std::optional<GramEstimate> ModelCache::KeptEstimate(int depth) const {
    // No text is compared here, so the caller must first know that the kept one is current.
    if (!working_ || estimatedDepth_ != depth) return std::nullopt;
    return estimate_;
}

void ModelCache::KeepEstimate(int depth, GramEstimate estimate) {
    estimatedDepth_ = depth;
    estimate_ = estimate;
}

std::shared_ptr<SuccessorModel> ModelCache::KeptModel(const LoadedText& loaded,
                                                      PreparationOptions options, int depth,
                                                      const ModelPlan& plan) const {
    std::shared_ptr<SuccessorModel> model = KeptModel(loaded, options, depth);
    return model && Serves(model->Plan(), plan) ? model : nullptr;
}

std::shared_ptr<SuccessorModel> ModelCache::KeptModel(const LoadedText& loaded,
                                                      PreparationOptions options, int depth) const {
    if (!Holds(loaded, options) || !model_ || model_->Depth() != depth) return nullptr;
    return model_;
}

void ModelCache::KeepWorking(const LoadedText& loaded, PreparationOptions options,
                             SharedBytes working) {
    // Done first, since the old model and estimate describe the old working text.
    Clear();
    loaded_ = loaded.InTesto;
    options_ = options;
    working_ = std::move(working);
}

void ModelCache::KeepModel(std::shared_ptr<SuccessorModel> model) {
    model_ = std::move(model);
}

void ModelCache::Clear() {
    model_.reset();
    working_.reset();
    loaded_.reset();
    // Voids the estimate: left at 3, it would answer KeptEstimate(3) with the old text's figures
    // once a new working text is kept.
    estimatedDepth_ = -1;
}

}  // namespace ciarlotto
