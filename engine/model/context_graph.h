#pragma once

// The nodes of the successor model: a context's successors with their cumulative counts and
// links to the nodes of the contexts they lead to, found by context through a hash table.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/open_table.h"
#include "engine/model/successor_counts.h"
#include "engine/model/text_position.h"

namespace ciarlotto {

/// The nodes of the contexts of one depth: for each, its successor codes in ascending order, their
/// cumulative counts and, for each successor, a link to the node of the context it leads to,
/// filled in as walks find it, and if asked for, where in the text that context occurs. A draw
/// from a node reads that node alone. Nodes are found by context through a hash table. Memory
/// stays under the limit given: once there, nodes are no longer added. Not for two threads at
/// once.
class ContextGraph {
  public:
    /// A node: where its words start.
    using Node = std::uint32_t;
    /// Not a node: a context with no node.
    static constexpr Node kNoNode = 0xFFFFFFFF;
    /// The node of every context without a successor: T is 0.
    static constexpr Node kDeadEndNode = 0;

    /// What the link of an edge holds: nothing yet; the node of the context the edge leads to;
    /// or, where that context has one successor, the node ahead: that of the first context of
    /// several that it leads to through contexts of one.
    class Link {
      public:
        static constexpr Link None() { return Link(kNoNode); }
        static constexpr Link To(Node node) { return Link(node); }
        static constexpr Link Ahead(Node node) { return Link(node | kAheadBit); }
        /// Filled in.
        constexpr bool IsNone() const { return word_ == kNoNode; }
        /// Leading to the node of the very context the edge leads to.
        constexpr bool IsNext() const { return (word_ & kAheadBit) == 0; }
        /// The node it leads to, next or ahead.
        constexpr Node Target() const { return word_ & ~kAheadBit; }

      private:
        friend class ContextGraph;
        // Nodes are kept below it; kNoNode has it set, so that no test for IsNext needs two.
        static constexpr std::uint32_t kAheadBit = std::uint32_t{1} << 31;
        explicit constexpr Link(std::uint32_t word) : word_(word) {}
        std::uint32_t word_;
    };

    /// An empty graph for contexts of `depth` characters of `text`, taking at most `byteLimit`
    /// bytes, whose edges keep where the context they lead to occurs when `placed`. O(1).
    ContextGraph(std::string_view text, int depth, std::size_t byteLimit, bool placed);

    /// Adds the node of a context met at `position` (for telling contexts of more than 8
    /// characters apart), with `k` successors in ascending code order, how often each follows
    /// and, if the graph is placed, for each a position where the context it leads to occurs;
    /// kNoNode when the graph is full. O(k), amortised.
    Node Add(std::string_view context, Position position, const unsigned char* codes,
             const std::uint32_t* counts, const Position* next, std::size_t k);

    /// The node of `context`, or kNoNode. One probe of the table, most often; for a context of
    /// more than 8 characters, a comparison with the text where the node's context was met.
    Node Find(std::string_view context) const;

    /// The total count of a node. One read.
    std::uint32_t T(Node node) const { return words_[node + NodeLayout::kTotal]; }

    /// Where the link of the successor the cumulative walk reaches at R (1 <= R <= T) is kept,
    /// and that successor's code. O(k) for k up to 16 successors, else O(log k).
    struct Edge {
        std::uint32_t linkSlot;
        unsigned char code;
    };
    Edge EdgeAt(Node node, std::uint32_t R) const;

    /// Where the context that the link at `linkSlot` of `node` leads to occurs, or kNoPosition in
    /// a graph that is not placed. One read.
    Position NextPosition(Node node, std::uint32_t linkSlot) const {
        if (!placed_) return kNoPosition;
        const NodeLayout layout = LayoutOf(node);
        return words_[linkSlot - layout.Links() + layout.Positions()];
    }

    /// How many successors a node has, and where the link of its e-th is kept. One read.
    std::uint32_t Successors(Node node) const { return words_[node + NodeLayout::kSuccessors]; }
    std::uint32_t LinkSlot(Node node, std::uint32_t e) const {
        return node + LayoutOf(node).Links() + e;
    }

    /// The link at `slot`, and filling it in. One word.
    Link LinkAt(std::uint32_t slot) const { return Link(words_[slot]); }
    void SetLink(std::uint32_t slot, Link link) { words_[slot] = link.word_; }

    /// The successor counts of a node. O(k).
    SuccessorCounts Counts(Node node) const;

    /// Bytes taken by the nodes and the table. O(1).
    std::size_t Bytes() const;

  private:
    // Where the parts of a node of k successors are, in words from its start: T, k, k cumulative
    // counts, k links, the k codes four to a word, then in a placed graph k positions, read only
    // when a link does not lead to a node of the next context.
    struct NodeLayout {
        static constexpr std::uint32_t kTotal = 0;
        static constexpr std::uint32_t kSuccessors = 1;
        std::uint32_t k;
        constexpr std::uint32_t Cumulative() const { return 2; }
        constexpr std::uint32_t Links() const { return Cumulative() + k; }
        constexpr std::uint32_t Codes() const { return Links() + k; }
        constexpr std::uint32_t Positions() const { return Codes() + (k + 3) / 4; }
        constexpr std::uint32_t Words(bool placed) const { return Positions() + (placed ? k : 0); }
    };
    NodeLayout LayoutOf(Node node) const { return {Successors(node)}; }

    // A node's entry in the table: its context's hash and where the context was met.
    struct Slot {
        std::uint64_t key = 0;
        Node value = kNoNode;  // kNoNode: empty
        Position position = 0;
        bool Empty() const { return value == kNoNode; }
        std::uint64_t Hash() const { return key; }
    };

    // Whether `slot` holds `context`, of hash `key`: contexts of up to 8 characters are their
    // own key; longer ones are compared with the text.
    bool Holds(const Slot& slot, std::string_view context, std::uint64_t key) const;
    // What counts against the limit: the words and slots in use, not the room to grow into.
    std::size_t UsedBytes() const;

    std::string_view text_;
    std::size_t depth_;
    std::size_t byteLimit_;
    bool placed_;
    std::vector<std::uint32_t> words_;
    OpenTable<Slot> slots_;
};

}  // namespace ciarlotto
