#pragma once

// The yardstick for the program's model: a fixed-depth transition graph, built whole before the
// first draw with one thread a core. Every distinct (d+1)-gram of the text is an edge with its
// cumulative count and the node of the context it leads to. Each thread scans the whole text for
// the contexts of its own shard (by a hash of the context) and counts their grams in an
// open-addressing table of 16-byte slots, the gram's characters packed beside its count; then each
// shard sorts its grams, numbers its contexts and links every edge to its next context from the
// packed gram alone, never reading the text again. A step is one draw, a short search in a node and
// one link read. Draws as the program's model does, so that a run through it writes the same text.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/ciarlotto.h"
#include "engine/support/huge_pages.h"
#include "engine/support/random_source.h"

namespace bench_support {

class TransitionGraph {
  public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // a context with no successor
    static constexpr int kMaxDepth = 11;                // a gram and its count fit in 16 bytes

    /// How long each part of the build took, in milliseconds, and what it made.
    struct Figures {
        int threads = 0;
        double countMs = 0;  // scanning the text and counting each shard's grams
        double groupMs = 0;  // sorting them and numbering the contexts
        double linkMs = 0;   // finding each edge's next context
        std::size_t nodes = 0;
        std::size_t edges = 0;
    };

    /// The graph of `text` for `depth` (0 to kMaxDepth) with `threads` threads (0: one for each
    /// core this process may use, fewer on a small text). O(N) a thread for the scans, O(E log E)
    /// shared out for the grams.
    TransitionGraph(std::string_view text, int depth, int threads = 0);
    ~TransitionGraph();

    /// The node of `context`, or kNone. One probe.
    std::uint32_t NodeOf(std::string_view context) const;

    /// One draw from `node` (kNone: a dead end, the draw still taken): the code, and `node` moved
    /// on to the context it leads to; or kDeadEnd.
    int Draw(std::uint32_t& node, ciarlotto::RandomSource& random) const;

    /// Bytes taken, the text aside.
    std::size_t Bytes() const;

    const Figures& BuildFigures() const { return figures_; }

  private:
    struct Contexts;

    template <typename Key>
    void Build(std::string_view text, int threads);

    std::size_t depth_;
    std::unique_ptr<Contexts> contexts_;  // each shard's table of contexts
    Figures figures_;
    // Node n's edges are first_[n] .. first_[n + 1] - 1.
    template <typename T>
    using Array = std::vector<T, ciarlotto::LargeArrayAllocator<T>>;
    Array<std::uint32_t> first_;
    Array<std::uint32_t> cumulative_;
    Array<std::uint32_t> link_;
    Array<unsigned char> code_;
};

}  // namespace bench_support
