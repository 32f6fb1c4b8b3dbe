#pragma once

// The yardstick for the program's model: a fixed-depth transition graph, built whole before the
// first draw with one thread a core. Every distinct (d+1)-gram of the text is an edge with its
// cumulative count and the node of the context it leads to. The contexts fall in shards by a hash,
// each shard's grams counted in an open-addressing table of 16-byte slots, the gram's characters
// packed beside its count, which only one thread writes: the text is read a stretch at a time,
// each part of it once, its positions sorted by shard and passed on as 16-bit offsets, and each
// shard's thread reads its grams at them. Then each shard numbers its contexts, groups its grams
// by context with a counting sort and links every edge to its next context from the packed gram
// alone. A step is one draw and a short search in a node's record. Draws as the program's
// model does, so that a run through it writes the same text.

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
        int shards = 0;
        double countMs = 0;  // reading the text and counting each shard's grams
        double groupMs = 0;  // numbering the contexts and grouping the grams by context
        double linkMs = 0;   // finding each edge's next context, ordering each node's edges
        std::size_t nodes = 0;
        std::size_t edges = 0;
    };

    /// The graph of `text` for `depth` (0 to kMaxDepth) with `threads` threads (0: one for each
    /// core this process may use, fewer on a small text). O(N) shared out for the count, O(E) for
    /// the grams and O(k^2) for a node of k successors; while counting, 2 bytes a position of a
    /// stretch of 16M.
    TransitionGraph(std::string_view text, int depth, int threads = 0);
    ~TransitionGraph();

    /// The node of `context` (where its record starts), or kNone. One probe.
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
    // A node is its head, which holds its total count and its number of edges, followed by its
    // edges, each with the running sum of the node's counts up to it, the head of the node it
    // leads to and its code: a step reads one or two cache lines.
#pragma pack(push, 1)
    struct Record {
        std::uint32_t cumulative;  // in a head: the total
        std::uint32_t link;        // in a head: the edges
        unsigned char code;
    };
#pragma pack(pop)
    std::vector<Record, ciarlotto::LargeArrayAllocator<Record>> records_;
};

}  // namespace bench_support
