/*
 * Tallies the successors of a context run by run from the sorted index, then picks one with
 * probability proportional to its count, using a single draw.
 */
#include "engine/ciarlotto.h"

namespace ciarlotto {

SuccessorCounts CountSuccessors(const SuccessorIndex& index, std::string_view context) {
    SuccessorCounts counts;
    const SuccessorRange range = index.Find(context);
    const auto depth = static_cast<std::int64_t>(context.size());
    const std::int64_t end = range.First + range.T;
    for (std::int64_t from = range.First; from < end;) {
        // Equal successors lie together, so each code is one run and its counter is set once.
        const std::int64_t runEnd = index.EndOfSuccessorRun(range, depth, from);
        const unsigned char code =
            index.SuccessorAt(range, depth, static_cast<std::uint32_t>(from - range.First + 1));
        counts.Counter[code] = static_cast<std::uint32_t>(runEnd - from);
        from = runEnd;
    }
    counts.T = range.T;
    return counts;
}

int PickSuccessor(const SuccessorCounts& counts, RandomSource& random) {
    std::int64_t remainder = random.NextPosition(counts.T);
    int code = -1;
    // With counts of 2 for code 97 and 3 for code 98, a draw of 3 leaves 1, then -2, so 98 is
    // picked.
    while (remainder > 0) {
        ++code;
        if (code > 255) return kDeadEnd;
        remainder -= counts.Counter[static_cast<std::size_t>(code)];
    }
    return code;
}

}  // namespace ciarlotto
