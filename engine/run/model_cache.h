#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/ciarlotto.h"
#include "engine/model/successor_model.h"

namespace ciarlotto {

/// Keeps the working text and model of the last loaded text, options and depth, so that runs on
/// an unchanged text skip preparation and the model's build, and the estimate of its grams that
/// plans for that depth weigh. One entry; it holds the loaded text only weakly. Whoever builds a
/// new entry drops the old one first, so that the two never take memory at once, and keeps only
/// what was built whole.
class ModelCache {
  public:
    /// The kept working text of `loaded` prepared with `options`, or null. O(1).
    SharedBytes KeptWorking(const LoadedText& loaded, PreparationOptions options) const;

    /// The kept estimate of the kept working text's (depth + 1)-grams, or none. O(1).
    std::optional<GramEstimate> KeptEstimate(int depth) const;

    /// Keeps `estimate` of the kept working text's (depth + 1)-grams, in place of any other.
    void KeepEstimate(int depth, GramEstimate estimate);

    /// The kept model of that working text for `depth`, or null; null too where it does not serve
    /// a run planned as `plan` as well as a new one would. O(1).
    std::shared_ptr<SuccessorModel> KeptModel(const LoadedText& loaded, PreparationOptions options,
                                              int depth, const ModelPlan& plan) const;

    /// The kept model of that working text for `depth`, whatever its plan, or null. O(1).
    std::shared_ptr<SuccessorModel> KeptModel(const LoadedText& loaded, PreparationOptions options,
                                              int depth) const;

    /// The kept model, built on the kept working text, or null; nothing is kept any more. For a
    /// build that frees it off the window's thread, or takes it after all where the plan it waited
    /// for finds that it serves. O(1).
    std::shared_ptr<SuccessorModel> TakeModel() { return std::move(model_); }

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
    // The estimate of the working text's (d+1)-grams, for the depth it was made at.
    int estimatedDepth_ = -1;
    GramEstimate estimate_;
};

}  // namespace ciarlotto
