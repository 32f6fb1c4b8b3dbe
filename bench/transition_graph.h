#pragma once

// The yardstick for the program's model: a fixed-depth transition graph, built whole before the
// first draw. Every distinct (d+1)-gram of the text is an edge with its cumulative count and a
// link to the node of the context it leads to; a context is found by a plain hash of its
// characters. A step is one draw, a short search in a node and one link read. Draws as the
// program's model does, so that a run through it writes the same text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ciarlotto.h"

namespace bench_support {

class TransitionGraph {
  public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // a context with no successor

    /// The graph of `text` for `depth`, in one pass over the text and one over the edges.
    TransitionGraph(std::string_view text, int depth);
    ~TransitionGraph();

    /// The node of `context`, or kNone.
    std::uint32_t NodeOf(std::string_view context) const;

    /// One draw from `node` (kNone: a dead end, the draw still taken): the code, and `node` moved
    /// on to the context it leads to; or kDeadEnd.
    int Draw(std::uint32_t& node, ciarlotto::RandomSource& random) const;

    /// Bytes taken, the text aside.
    std::size_t Bytes() const;

  private:
    struct Contexts;

    std::string_view text_;
    std::size_t depth_;
    std::unique_ptr<Contexts> contexts_;  // a context's node, plus one
    // Node n's edges are first_[n] .. first_[n + 1] - 1.
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> cumulative_;
    std::vector<std::uint32_t> link_;
    std::vector<unsigned char> code_;
};

}  // namespace bench_support
