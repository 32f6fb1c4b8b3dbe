#pragma once

// The steps of a run through a graph that draws as the program's model does, for the bench
// programs that time such graphs as whole programs.

#include <string>
#include <string_view>

#include "engine/ciarlotto.h"
#include "engine/support/random_source.h"

namespace bench_support {

/// Steps d + 1 .. count of a run whose seed `out` holds (and `shown`, as displayed): one draw a
/// step from the node of the last d characters, a fresh seed at a dead end, appended to both.
/// The number of restarts. O(1) a step for a graph whose Draw is.
template <typename Graph>
long long WalkSteps(const Graph& graph, std::string_view w, int d, long long count,
                    ciarlotto::RandomSource& random, std::string& out, std::string& shown) {
    long long restarts = 0;
    auto node = graph.NodeOf(out);
    for (long long p = d + 1; p <= count; ++p) {
        const int drawn = graph.Draw(node, random);
        if (drawn == ciarlotto::kDeadEnd) {
            const auto restart = ciarlotto::RestartFromSeed(w, d, random);
            out.append(restart.Seed);
            out.push_back(static_cast<char>(restart.Successor));
            shown.append(restart.Seed);
            shown.push_back(static_cast<char>(restart.Successor));
            node = graph.NodeOf(
                std::string_view(out).substr(out.size() - static_cast<std::size_t>(d)));
            ++restarts;
        } else {
            out.push_back(static_cast<char>(drawn));
            shown.push_back(static_cast<char>(drawn));
        }
    }
    return restarts;
}

}  // namespace bench_support
