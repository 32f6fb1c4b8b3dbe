/*
 * Sorts the start offsets of all suffixes once, then answers each query by binary search. Find
 * narrows the array to the range for a context; SuccessorAt and Counts read the following
 * characters through that range. Ranges are indexes into suffixes_, whose entries are offsets into
 * text_, so a range has meaning only for the model that made it.
 */
#include "testing/suffix_array_model.h"

#include <divsufsort.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace reference {

SuffixArrayModel::SuffixArrayModel(ciarlotto::SharedBytes text) : text_(std::move(text)) {
    // Reads the member, since the parameter has been moved from.
    const std::string_view w = *text_;
    if (w.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("text too long to index");
    }
    suffixes_.resize(w.size());
    // An empty text skips the sort and leaves no suffixes, so Find gives T = 0.
    if (!w.empty() && divsufsort(reinterpret_cast<const sauchar_t*>(w.data()), suffixes_.data(),
                                 static_cast<std::int32_t>(w.size())) != 0) {
        throw std::runtime_error("suffix sorting failed");
    }
}

SuffixArrayModel::Range SuffixArrayModel::Find(std::string_view context) const {
    const std::string_view w = *text_;
    const std::size_t d = context.size();
    // The suffix at s against the context, on the context's length: a shorter suffix that agrees
    // as far as it goes sorts first.
    const auto compare = [&](std::int32_t s) {
        const std::size_t available = w.size() - static_cast<std::size_t>(s);
        // memcmp compares bytes as unsigned, the order the suffixes are sorted in; the searches
        // below depend on that.
        const int c = std::memcmp(w.data() + s, context.data(), std::min(available, d));
        return c != 0 ? c : (available < d ? -1 : 0);
    };
    const auto* base = suffixes_.data();
    const auto* end = base + suffixes_.size();
    const auto* first =
        std::partition_point(base, end, [&](std::int32_t s) { return compare(s) < 0; });
    const auto* last =
        std::partition_point(first, end, [&](std::int32_t s) { return compare(s) <= 0; });
    // The occurrence that ends the text is the shortest suffix of the range, so it sorts first.
    if (first < last && static_cast<std::size_t>(*first) + d == w.size()) ++first;
    // For "abcab" and context "ab" the matching suffixes start at 3 and 0; 3 ends the text and is
    // dropped, leaving First = 1, T = 1.
    return {first - base, static_cast<std::uint32_t>(last - first)};
}

unsigned char SuffixArrayModel::SuccessorAt(const Range& range, std::size_t depth,
                                            std::uint32_t R) const {
    // R counts from 1, hence the - 1. depth must be the length of the context that gave the range.
    const auto start =
        static_cast<std::size_t>(suffixes_[static_cast<std::size_t>(range.First + R - 1)]);
    return static_cast<unsigned char>((*text_)[start + depth]);
}

ciarlotto::SuccessorCounts SuffixArrayModel::Counts(std::string_view context) const {
    ciarlotto::SuccessorCounts counts;
    const Range range = Find(context);
    const auto* base = suffixes_.data();
    const auto* end = base + range.First + range.T;
    const auto next = [&](std::int32_t s) {
        return static_cast<unsigned char>((*text_)[static_cast<std::size_t>(s) + context.size()]);
    };
    for (const auto* from = base + range.First; from < end;) {
        const unsigned char code = next(*from);
        // Within the range successors ascend, so each search ends where the code changes. The
        // entry at from always passes, so every run has at least one entry and the loop advances.
        const auto* runEnd =
            std::partition_point(from, end, [&](std::int32_t s) { return next(s) <= code; });
        counts.Counter[code] = static_cast<std::uint32_t>(runEnd - from);
        from = runEnd;
    }
    counts.T = range.T;
    return counts;
}

}  // namespace reference
