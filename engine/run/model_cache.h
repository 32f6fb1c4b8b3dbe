#pragma once

#include <cstdint>
#include <memory>

#include "engine/ciarlotto.h"

namespace ciarlotto {

/// Keeps the working text and model of the last loaded text, options and depth, so that runs on
/// an unchanged text skip preparation and the model's build. One entry; it holds the loaded text
/// only weakly. Whoever builds a new entry drops the old one first, so that the two never take
/// memory at once, and keeps only what was built whole.
class ModelCache {
  public:
    /// The kept working text of `loaded` prepared with `options`, or null. O(1).
    SharedBytes KeptWorking(const LoadedText& loaded, PreparationOptions options) const;

    /// The kept model of that working text for `depth`, or null; null too when it was built for
    /// a shorter run than `count` characters, which a whole graph repays. O(1).
    std::shared_ptr<SuccessorModel> KeptModel(const LoadedText& loaded, PreparationOptions options,
                                              int depth, std::int64_t count = 0) const;

    /// Keeps `working` as `loaded` prepared with `options`, in place of everything kept.
    void KeepWorking(const LoadedText& loaded, PreparationOptions options, SharedBytes working);

    /// Keeps `model`, built on the kept working text, in place of the kept model.
    void KeepModel(std::shared_ptr<SuccessorModel> model);

    /// Drops the kept model, keeping the working text.
    void DropModel() { model_.reset(); }

    /// Drops everything kept.
    void Clear();

  private:
    bool Holds(const LoadedText& loaded, PreparationOptions options) const;

    std::weak_ptr<const std::string> loaded_;
    PreparationOptions options_;
    SharedBytes working_;
    std::shared_ptr<SuccessorModel> model_;
};

}  // namespace ciarlotto
