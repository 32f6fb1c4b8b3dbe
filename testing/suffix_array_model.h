#pragma once

// A second oracle beside the word-for-word scan: the suffix array of the working text. The
// suffixes that start with a context form one range of it, sorted by the character that follows,
// so the R-th suffix of the range holds the code a cumulative walk over the counts reaches at R.
// O(N log N) to build (libdivsufsort), O(d log N) a search; serves every depth.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ciarlotto.h"

namespace reference {

class SuffixArrayModel {
  public:
    struct Range {
        std::int64_t First = 0;
        std::uint32_t T = 0;
    };

    explicit SuffixArrayModel(ciarlotto::SharedBytes text);

    std::string_view Text() const { return *text_; }

    /// The suffixes that start with `context` and have a character after it.
    Range Find(std::string_view context) const;

    /// The character after the context in the R-th suffix of `range` (1 <= R <= T).
    unsigned char SuccessorAt(const Range& range, std::size_t depth, std::uint32_t R) const;

    /// The successor counts of `context`, one run of equal successors at a time.
    ciarlotto::SuccessorCounts Counts(std::string_view context) const;

  private:
    ciarlotto::SharedBytes text_;
    std::vector<std::int32_t> suffixes_;
};

}  // namespace reference
