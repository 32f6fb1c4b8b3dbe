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

std::shared_ptr<SuccessorModel> ModelCache::KeptModel(const LoadedText& loaded,
                                                      PreparationOptions options, int depth,
                                                      std::int64_t count) const {
    if (!Holds(loaded, options) || !model_ || model_->Depth() != depth) return nullptr;
    // A whole graph tried already and over its budget is not tried again.
    const bool whole = model_->Chosen() == ModelLayout::kWholeGraph;
    if (!whole && ChooseLayout(working_->size(), depth, count) == ModelLayout::kWholeGraph) {
        return nullptr;
    }
    return model_;
}

void ModelCache::KeepWorking(const LoadedText& loaded, PreparationOptions options,
                             SharedBytes working) {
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
}

}  // namespace ciarlotto
