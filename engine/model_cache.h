#pragma once

#include <memory>

#include "engine/ciarlotto.h"

namespace ciarlotto {

/// Keeps the working text and index of the last loaded text and options, so that runs on an
/// unchanged text skip preparation and suffix sorting. One entry; it holds the loaded text only
/// weakly, and a miss frees the old entry before it builds the new one.
class ModelCache {
  public:
    /// PrepareText, or the kept result. O(N) on a miss, O(1) on a hit.
    SharedBytes Working(const LoadedText& loaded, PreparationOptions options);

    /// The one-depth index of Working(loaded, options) for `depth`. O(N) on a miss, O(1) on a hit.
    std::shared_ptr<const SuccessorIndex> Index(const LoadedText& loaded,
                                                PreparationOptions options, int depth);

    /// Drops what is kept.
    void Clear();

  private:
    bool Holds(const LoadedText& loaded, PreparationOptions options) const;

    std::weak_ptr<const std::string> loaded_;
    PreparationOptions options_;
    SharedBytes working_;
    std::shared_ptr<const SuccessorIndex> index_;
};

}  // namespace ciarlotto
