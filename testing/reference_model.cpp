/*
 * Generates text step by step from a source text w. Run copies a seed, then for each step cuts the
 * context from the end of its output, has CountSuccessors tally what follows it in w, and lets
 * PickSuccessor draw a code through WalkTo. Seeding, picks and restarts share one RandomSource, so
 * the order of draws matters.
 */
#include "testing/reference_model.h"

namespace reference {

using ciarlotto::RandomSource;
using ciarlotto::SuccessorCounts;

SuccessorCounts CountSuccessors(std::string_view w, int d, std::string_view context) {
    SuccessorCounts counts;
    // Signed, so a text shorter than d gives no pass. For "abcab" and context "ab" the scan ends
    // at i = 3: 'c' is counted, the last "ab" has no successor.
    const auto n = static_cast<std::int64_t>(w.size());
    // Positions are 1-based as written: W[i] is w[i - 1].
    for (std::int64_t i = 1; i <= n - d; ++i) {
        bool agree = true;
        for (int m = 1; m <= d; ++m) {
            if (w[static_cast<std::size_t>(i + m - 2)] !=
                context[static_cast<std::size_t>(m - 1)]) {
                agree = false;
                break;
            }
        }
        if (agree) {
            ++counts.T;
            ++counts.Counter[static_cast<unsigned char>(w[static_cast<std::size_t>(i + d - 1)])];
        }
    }
    return counts;
}

int PickSuccessor(const SuccessorCounts& counts, RandomSource& random) {
    return WalkTo(counts, random.NextPosition(counts.T));
}

int WalkTo(const SuccessorCounts& counts, std::int64_t r) {
    int c = -1;
    while (r > 0) {
        c = c + 1;
        // The counters add up to less than r, as when all are zero. With 2 for 'a' and 1 for 'b',
        // r = 3 drops to 1, then 0, and gives 'b'.
        if (c > 255) return ciarlotto::kDeadEnd;
        r = r - counts.Counter[static_cast<std::size_t>(c)];
    }
    return c;
}

std::int64_t ChooseSeedStart(std::string_view w, int d, RandomSource& random) {
    const auto n = static_cast<std::int64_t>(w.size());
    bool found = false;
    std::int64_t p = 0;
    while (!found) {
        p = random.NextPosition(n);
        // A space found at p returns p + 1, at most n - d, so d characters and a successor fit
        // from there.
        while (p < n - d && !found) {
            if (w[static_cast<std::size_t>(p - 1)] == ' ') found = true;
            p = p + 1;
        }
    }
    return p;
}

RunOutcome Run(std::string_view w, int d, std::int64_t targetCount, bool foldCase,
               std::uint64_t randomSeed) {
    RunOutcome out;
    RandomSource random(randomSeed);
    out.ProgressCount = d;
    const std::int64_t s = ciarlotto::ChooseSeedStart(w, d, random);
    for (int j = 0; j < d; ++j) {
        const char ch = w[static_cast<std::size_t>(s - 1 + j)];
        // Contexts are cut from OutText, so it keeps the raw case; only Shown gets the capital.
        out.OutText += ch;
        out.Shown +=
            (j == 0 && ch >= 'a' && ch <= 'z' && !foldCase) ? static_cast<char>(ch - 32) : ch;
    }
    // Counts steps, not characters: a restart adds d + 1 in one step, so the output can pass
    // targetCount.
    for (std::int64_t p = d + 1; p <= targetCount; ++p) {
        const std::string context =
            out.OutText.substr(out.OutText.size() - static_cast<std::size_t>(d));
        const SuccessorCounts counts = reference::CountSuccessors(w, d, context);
        int successor = reference::PickSuccessor(counts, random);
        if (successor == ciarlotto::kDeadEnd) {
            const std::int64_t k = ciarlotto::ChooseSeedStart(w, d, random);
            for (int j = 0; j < d; ++j) {
                out.OutText += w[static_cast<std::size_t>(k - 1 + j)];
                out.Shown += w[static_cast<std::size_t>(k - 1 + j)];
                ++out.ProgressCount;
            }
            successor = static_cast<unsigned char>(w[static_cast<std::size_t>(k - 1 + d)]);
            ++out.Restarts;
        }
        out.OutText += static_cast<char>(successor);
        out.Shown += static_cast<char>(successor);
        ++out.ProgressCount;
    }
    return out;
}

}  // namespace reference
