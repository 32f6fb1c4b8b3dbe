/*
 * Serves the prepared text and its index from one kept entry: a changed text or options discards
 * both, while a depth the index does not serve replaces the index alone.
 */
#include "engine/model_cache.h"

namespace ciarlotto {

bool ModelCache::Holds(const LoadedText& loaded, PreparationOptions options) const {
    // Compared by owner, not address: a freed text's address may be reused by the next load.
    return working_ && !loaded_.expired() && options_ == options &&
           !loaded_.owner_before(loaded.InTesto) && !loaded.InTesto.owner_before(loaded_);
}

SharedBytes ModelCache::Working(const LoadedText& loaded, PreparationOptions options) {
    if (!Holds(loaded, options)) {
        // If PrepareText throws after this, the entry stays empty and the next call misses.
        Clear();
        working_ = PrepareText(loaded, options);
        loaded_ = loaded.InTesto;
        options_ = options;
    }
    return working_;
}

std::shared_ptr<const SuccessorIndex> ModelCache::Index(const LoadedText& loaded,
                                                        PreparationOptions options, int depth) {
    // Comes first because a miss here also drops index_, so an index still present below was built
    // from this working text.
    const SharedBytes working = Working(loaded, options);
    if (!index_ || !index_->Serves(depth)) {
        index_.reset();
        index_ = std::make_shared<const SuccessorIndex>(working, depth);
    }
    return index_;
}

void ModelCache::Clear() {
    index_.reset();
    working_.reset();
    loaded_.reset();
}

}  // namespace ciarlotto
