#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/model/open_table.h"
#include "engine/model/successor_counts.h"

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
    /// Not a node: a link not filled in yet, a context with no node.
    static constexpr Node kNoNode = 0xFFFFFFFF;
    /// The node of every context without a successor: T is 0.
    static constexpr Node kDeadEndNode = 0;
    /// Set in a link that leads past contexts of one successor: to the node of the first context
    /// of several that the context after the edge leads to through contexts of one successor.
    /// Nodes are kept below it.
    static constexpr Node kAhead = Node{1} << 31;
    /// Not a position of the text.
    static constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;

    /// An empty graph for contexts of `depth` characters of `text`, taking at most `byteLimit`
    /// bytes, whose edges keep where the context they lead to occurs when `placed`. O(1).
    ContextGraph(std::string_view text, int depth, std::size_t byteLimit, bool placed);

    /// Adds the node of a context met at `position` (for telling contexts of more than 8
    /// characters apart), with `k` successors in ascending code order, how often each follows
    /// and, if the graph is placed, for each a position where the context it leads to occurs;
    /// kNoNode when the graph is full. O(k), amortised.
    Node Add(std::string_view context, std::uint32_t position, const unsigned char* codes,
             const std::uint32_t* counts, const std::uint32_t* next, std::size_t k);

    /// The node of `context`, or kNoNode. One probe of the table, most often; for a context of
    /// more than 8 characters, a comparison with the text where the node's context was met.
    Node Find(std::string_view context) const;

    /// The total count of a node.
    std::uint32_t T(Node node) const { return words_[node]; }

    /// Where the link of the successor the cumulative walk reaches at R (1 <= R <= T) is kept,
    /// and that successor's code. O(k) for k up to 16 successors, else O(log k).
    struct Edge {
        std::size_t linkSlot;
        unsigned char code;
    };
    Edge EdgeAt(Node node, std::uint32_t R) const;

    /// Where the context that the link at `linkSlot` of `node` leads to occurs, or kNoPosition in
    /// a graph that is not placed. One read.
    std::uint32_t NextPosition(Node node, std::size_t linkSlot) const {
        if (!placed_) return kNoPosition;
        const std::uint32_t k = Successors(node);
        return words_[linkSlot + k + (k + 3) / 4];
    }

    /// How many successors a node has, and where the link of its e-th is kept.
    std::uint32_t Successors(Node node) const { return words_[node + 1]; }
    std::size_t LinkSlot(Node node, std::uint32_t e) const {
        return node + kHeader + Successors(node) + e;
    }

    /// The node a link leads to (with kAhead, perhaps), or kNoNode; filling a link in.
    Node Link(std::size_t slot) const { return words_[slot]; }
    void SetLink(std::size_t slot, Node to) { words_[slot] = to; }

    /// The successor counts of a node. O(k).
    SuccessorCounts Counts(Node node) const;

    /// Bytes taken by the nodes and the table.
    std::size_t Bytes() const;

  private:
    // A node's words: T, k, k cumulative counts, k links, the k codes four to a word, then in a
    // placed graph k positions, read only when a link does not lead to a node of the next
    // context.
    static constexpr std::size_t kHeader = 2;

    // A node's entry in the table: its context's hash and where the context was met.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t value = kNoNode;  // a node, or kNoNode: empty
        std::uint32_t position = 0;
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
