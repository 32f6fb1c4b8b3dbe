#pragma once

// The successor model of one working text for one depth as a whole transition graph, built
// before the first draw with one thread a core: a node for every context that has a successor,
// holding its successors in ascending code order with their cumulative counts and, on each, the
// node of the context it leads to. A step reads one node and never the text, so a long walk costs
// the same on any text; the build costs one pass over the text a thread and memory for every
// distinct (d+1)-gram, which a walk of a few thousand steps on a large text never repays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/model/successor_counts.h"
#include "engine/support/cancellation.h"
#include "engine/support/huge_pages.h"
#include "engine/support/random_source.h"
#include "engine/support/work_share.h"
#include "engine/text/shared_bytes.h"

namespace ciarlotto {

class WholeGraph {
  public:
    /// A node: where its record starts. kNoNode for a context without a successor.
    using Node = std::uint32_t;
    static constexpr Node kNoNode = 0xFFFFFFFF;

    /// How the build went: its threads and time, and what each part takes.
    struct BuildFigures {
        int threads = 0;
        double milliseconds = 0;
        std::size_t nodes = 0;
        std::size_t edges = 0;
        int shards = 0;
        std::size_t peakTableBytes = 0;  // every shard's tables at their largest, summed
    };

    /// How the graph is built beyond its text and depth.
    struct Shape {
        /// The shards its contexts fall in, each counted, grouped and laid out as one item of
        /// work (0: as WholeGraphShards gives for the text's size). With the text alone they fix
        /// the graph and the memory its build takes, whatever the threads.
        int Shards = 0;
        /// The distinct (d+1)-grams the tables are first sized for (0: they grow from small).
        std::size_t ExpectedGrams = 0;
        /// The most the tables may take while the grams are counted, LimitPassed thrown past it,
        /// the same way whatever the threads (0: no limit).
        std::size_t ByteLimit = 0;
        /// Whether grams and contexts of 9 to 16 characters are kept as the characters
        /// themselves (slots of 24 bytes, and no read of the text where two hashes agree) rather
        /// than as a hash and a place in the text (16 bytes).
        bool PackedKeys = false;
        /// The threads that carry it out (0: one for each core this process may use, fewer on
        /// a small text, never more than the shards).
        int Threads = 0;
    };

    /// The graph of `text` (at most 2^31 - 1 bytes) for `depth`. O(N) in all, shared out among
    /// the threads: a stretch of the text at a time, its positions sorted by the shard of their
    /// context, then each shard's (d+1)-grams counted; then O(1) an edge. Throws Cancelled
    /// within a millisecond of work on each thread once `cancel` is set, LimitPassed where the
    /// tables would pass shape.ByteLimit (all they took freed by then), and std::bad_alloc only
    /// when the machine has no more memory. Keeps 9 bytes a node and an edge and the table of
    /// contexts (16 bytes a slot, 35-70% full); while building, also a slot of 16 bytes and 16
    /// bytes more for each distinct (d+1)-gram, and the positions of one stretch (a quarter of
    /// the text, or 4 MB a shard at most). The text is shared. Raises `share`, when given, as it
    /// goes.
    WholeGraph(SharedBytes text, int depth, const Shape& shape, const CancelFlag* cancel = nullptr,
               WorkShare* share = nullptr);
    ~WholeGraph();
    WholeGraph(const WholeGraph&) = delete;
    WholeGraph& operator=(const WholeGraph&) = delete;

    std::string_view Text() const { return *text_; }
    int Depth() const { return depth_; }

    /// The node of a context of `Depth()` characters, or kNoNode when it has no successor (it
    /// occurs nowhere, or only as the end of the text). One probe of the table of contexts, O(d).
    Node NodeOf(std::string_view context) const;

    /// One step: R = floor(T * r) + 1 for the T of `node`, the code the cumulative walk over its
    /// successors in ascending code order reaches at R, and `node` moved on to the context that
    /// code leads to; kDeadEnd for kNoNode. One draw either way. O(1) for up to 8 successors,
    /// O(log k) above.
    int Draw(Node& node, RandomSource& random) const {
        if (node == kNoNode) {
            random.NextPosition(0);
            return kDeadEnd;
        }
        const Entry* head = entries_.data() + node;
        const auto R = static_cast<std::uint32_t>(random.NextPosition(head->cumulative));
        const Entry* edge = head + 1;
        if (head->link <= 8) {
            while (edge->cumulative < R) ++edge;
        } else {
            edge =
                std::lower_bound(edge, edge + head->link, R,
                                 [](const Entry& e, std::uint32_t r) { return e.cumulative < r; });
        }
        node = edge->link;
        return edge->code;
    }

    /// The total T of `node`, 0 for kNoNode. O(1).
    std::uint32_t T(Node node) const { return node == kNoNode ? 0 : entries_[node].cumulative; }

    /// The code the cumulative walk over the successors of `node` reaches at R (1 <= R <= T). O(k).
    unsigned char SuccessorAt(Node node, std::uint32_t R) const;

    /// The successor counts of `node`, zero for kNoNode. O(k).
    SuccessorCounts Counts(Node node) const;

    /// How the build went. O(1).
    const BuildFigures& Figures() const { return figures_; }

    /// Bytes taken now, the text aside. O(1).
    std::size_t Bytes() const;

    // One entry of a node's record: first a head holding the total T and the number of edges k,
    // then k edges, each with its code, the running sum of counts up to it and the node it leads
    // to. Packed, so that a node of a few successors is one or two cache lines.
#pragma pack(push, 1)
    struct Entry {
        std::uint32_t cumulative;  // in a head: T
        std::uint32_t link;        // in a head: k
        unsigned char code;
    };
#pragma pack(pop)

    struct Contexts;  // the table of contexts, by key width

  private:
    SharedBytes text_;
    int depth_;
    std::vector<Entry, LargeArrayAllocator<Entry>> entries_;  // on huge pages, for the walk
    std::unique_ptr<Contexts> contexts_;
    BuildFigures figures_;
};

}  // namespace ciarlotto
