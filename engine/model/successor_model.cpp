#include "engine/model/successor_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "engine/model/context_graph.h"
#include "engine/model/gram_counts.h"
#include "engine/model/gram_estimate.h"
#include "engine/model/packed_text.h"
#include "engine/model/successor_index.h"
#include "engine/model/whole_graph.h"
#include "engine/support/available_cores.h"
#include "engine/support/physical_memory.h"

namespace ciarlotto {

namespace {

using Link = ContextGraph::Link;
static_assert(kNoModelNode == ContextGraph::kNoNode);

// From this many positions on, a text's contexts at depths up to kMaxGramDepth are few beside
// its length, and making all their nodes at once takes less than the index and its first
// searches.
constexpr std::size_t kAllNodesAtOnce = std::size_t{1} << 22;

// Deeper than this, a run on a text large enough for all nodes at once takes a whole graph,
// unless the text is this large.
constexpr int kAllNodesBeforeWholeGraph = 3;
constexpr std::size_t kAllNodesAgainFrom = std::size_t{256} << 20;

// Up to this depth a walk meets few contexts of one successor, and keeps to the links of nodes
// best when they have nodes too. Deeper, a walk comes back to few of the contexts of one
// successor it meets, but to most of those of several: the frequent ones.
constexpr int kNodesForAll = 4;

// The nodes made as walks go take at most this, or an eighth of the text if that is more.
constexpr std::size_t kNodeBytes = std::size_t{32} << 20;

// The tables a whole graph's build counts the grams in may take six times the text: the index
// that a run falls back on when they would take more holds 5-6 times the text at depths 5-10
// anyway, and takes 6 times as long on a text of varied words (1,000,000 characters at depth 6
// on 100 MB: 17.1 s against 2.7 s, 620 MB against 750 MB at peak). The graph of a text of
// repeated words, as the corpus, takes less than the text (with the text, a run there stays
// within three times the text). Never more than a quarter of the machine's memory; on a text of
// a few MB, 64 MB, which holds the graph of 1 MB of the corpus at every depth (42 MB at depth 10).
constexpr std::size_t kWholeGraphBudgetFloor = std::size_t{64} << 20;
constexpr std::size_t kWholeGraphBudgetPerByte = 6;

// From this size a whole graph is built for a run of any length: the index's scattered stores
// grow dearer a position as the text grows, and its positions take 4 bytes each (the first 500
// characters at depth 6 on 2 GB of the corpus: 57 s and 10.3 GB through the index, 12.3 s and
// 2.4 GB through a whole graph; on 100 MB of it, at depths 5-10, 0.75-0.85 s and 1.7-2.1 times
// the text against 0.8-1.4 s and 5 times; on 64 MB as long, half the memory; on 32 MB the index
// is quicker, 0.26 s against 0.37 s). Its tables then take at most the text's size: on a text
// too varied for them (100 MB of shuffled words from depth 5 on), an estimate from a sample
// tells so in some 30 ms, and the index is built.
constexpr std::size_t kWholeGraphForAnyRun = std::size_t{64} << 20;

// Sorting every bucket of an index: 200 ns a byte of text on one thread (20 s of CPU for 100 MB
// of varied words at depth 8), on a text large enough to have split buckets.
constexpr double kSortAheadNsPerByte = 200;
constexpr std::size_t kSortAheadLeastText = std::size_t{4} << 20;

// The most a whole graph's tables may take on `size` bytes, for a run whose length repays the
// build (`forLongRun`) or for any run.
std::size_t WholeGraphBudget(std::size_t size, bool forLongRun) {
    std::size_t budget = forLongRun ? kWholeGraphBudgetPerByte * size : size;
    if (const std::size_t memory = PhysicalMemory(); memory > 0) {
        budget = std::min(budget, memory / 4);
    }
    return std::max(kWholeGraphBudgetFloor, budget);
}

// A cold step of the other layouts, on average over a run of up to some 30,000 characters: most
// steps meet a context for the first time, and search a bucket of the index that grows with the
// text and make its node, on the window's thread. Measured at depths 2-10 on 1 MB and 100 MB of
// the corpus: 1.6-3.3 us and 150-200 us a step; at least that of a step in cache.
constexpr double kColdStepNsPerMB = 1500;
constexpr double kColdStepLeastNs = 200;

// The whole graph's build at depth 5-7: 86 ns a byte of text a thread, 260 ns more a byte of the
// first 256 KB, where most grams are new and its tables grow and fault their pages in, and
// 0.2 ms however small the text (one thread: 0.5 ms on 1 KB, 5 ms on 10 KB, 30-40 ms on 100 KB;
// 15 cores: 64 ms on 1 MB, 172 ms on 10 MB, 689 ms on 100 MB of the corpus).
constexpr double kWholeBuildNsPerByte = 86;
constexpr double kWholeBuildFirstNsPerByte = 260;
constexpr std::size_t kWholeBuildFirstBytes = std::size_t{256} << 10;
constexpr double kWholeBuildLeastNs = 200'000;

// Shallower, its grams are fewer (26 ms on 1 MB at depth 4); deeper than 7, each gram is a
// reference into the text, slower to compare (123 ms on 1 MB, 1273 ms on 100 MB at depth 10).
double WholeBuildFactor(int depth) {
    return depth <= 4 ? 0.4 : depth <= 7 ? 1.0 : 1.9;
}

// Below this a text's model is built on the window's thread, as it takes less than a frame in the
// other layouts, and a walk of any length soon comes back to the contexts it met: a whole graph
// would hold the window up about as long as it gains (1,000,000 characters on 200 KB of the
// corpus: 70 ms at depth 4 and 60 ms at depth 8, against 60 and 90 ms through a whole graph).
// From here it gains (on 600 KB: 100 and 160 ms against 140 and 260 ms).
constexpr std::size_t kWholeGraphLeastText = std::size_t{1} << 19;

// A cold step on a text of `size` bytes, in nanoseconds.
double ColdStepNs(std::size_t size) {
    return std::max(kColdStepLeastNs, kColdStepNsPerMB * static_cast<double>(size) / (1 << 20));
}

// Whether `count` cold steps take longer than the whole graph's build on `size` bytes at `depth`.
bool WholeGraphPays(std::size_t size, int depth, std::int64_t count) {
    if (size < kWholeGraphLeastText) return false;
    const auto bytes = static_cast<double>(size);
    const double threads =
        std::clamp(static_cast<double>(size >> 16), 1.0, static_cast<double>(AvailableCores()));
    const double build =
        kWholeBuildLeastNs +
        WholeBuildFactor(depth) * (kWholeBuildNsPerByte * bytes / threads +
                                   kWholeBuildFirstNsPerByte *
                                       static_cast<double>(std::min(size, kWholeBuildFirstBytes)));
    return static_cast<double>(count) * ColdStepNs(size) > build;
}

// A whole graph's tables take 32-50 bytes a distinct (d+1)-gram at their largest (measured at
// depths 4-10 on 100 MB of shuffled words). A build whose tables would pass its budget by this
// lower figure is not begun: before, it counted a part of the text before giving up (0.5-0.9 s
// and 150 MB at the peak, at depths 8 and 10 on 100 MB of shuffled words).
constexpr std::size_t kWholeGraphLeastBytesPerGram = 32;

// The grams of so many positions spread over the text tell, in a few tens of milliseconds, that
// the whole text holds too many for the tables a build may take; a text of that size or less is
// estimated whole.
constexpr std::size_t kGramSample = std::size_t{64} << 20;

// Whether the text surely holds more than `most` distinct (d+1)-grams: more than its positions
// can hold, or an estimate from a sample of it says so. A pass over up to kGramSample positions
// the first time the positions are not few, kept in `estimate` for a second question.
bool SurelyMoreGrams(std::string_view w, int depth, std::size_t most,
                     std::optional<std::size_t>& estimate, const CancelFlag* cancel) {
    const auto length = static_cast<std::size_t>(depth) + 1;
    if (w.size() < length || w.size() - length + 1 <= most) return false;
    if (!estimate) estimate = EstimateDistinctGrams(w, length, kGramSample, cancel);
    // Its error is some 2%.
    return *estimate > most + most / 32;
}

// What an index laid out as on a large text takes as a huge bucket.
constexpr std::uint32_t kSmallHugeBucket = 16;

// A gram's characters are taken apart as a little-endian number: the first in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// The `depth` characters packed in the low bytes of `packed`, as text.
std::string_view Unpacked(std::uint64_t packed, std::size_t depth, char (&bytes)[8]) {
    std::memcpy(bytes, &packed, sizeof bytes);
    return {bytes, depth};
}

// The entries of the index where a place that has no node is.
SuccessorRange RangeOf(const ContextPlace& place) {
    return {.First = place.first,
            .T = place.T,
            .Successor = place.successor,
            .Occurrence = place.occurrence};
}

// Calls visit(code, count, from) for each run of one successor in `range`, in ascending code
// order, `from` being the run's first entry. O(k log T) for k runs; no read for a range that
// carries its one successor.
template <typename Visit>
void ForEachSuccessorRun(const SuccessorIndex& index, const SuccessorRange& range, Visit visit) {
    const Position end = range.First + range.T;
    for (Position from = range.First; from < end;) {
        const Position runEnd = range.Successor >= 0 ? end : index.EndOfSuccessorRun(range, from);
        visit(index.SuccessorAt(range, from - range.First + 1), runEnd - from, from);
        from = runEnd;
    }
}

}  // namespace

bool SortsAhead(std::size_t size, std::int64_t count) {
    // Each first meeting of a context sorts its bucket on the walk's thread: 20 s of 22 for
    // 1,000,000 characters at depth 8 on 100 MB of varied words. Sorted on the other cores, every
    // bucket is ready sooner than a run of some 10,000 characters would have sorted its own, and
    // the walk sorts those it meets first as it would have. A smaller text's buckets are small.
    if (size < kSortAheadLeastText) return false;
    const double threads = std::max(1, AvailableCores() - 1);
    const double ahead = kSortAheadNsPerByte * static_cast<double>(size) / threads;
    const double met = static_cast<double>(count) * ColdStepNs(size);
    return met > ahead;
}

ModelLayout ChooseLayout(std::size_t size, int depth, std::int64_t count) {
    // All nodes at once is a whole graph already, made from the counts of its grams faster than
    // the index (1,000,000 characters at depth 4 on 100 MB of the corpus: 1.28 s against 1.57 s).
    // At depth 4 the grams are many enough that the whole graph's build, each shard's counted on
    // a thread of its own, takes less than counting them a stretch at a time and making every
    // node on one thread (the first 500 characters on 100 MB of shuffled words: 0.75 s against
    // 1.3 s, on 10 MB of the corpus 0.18 s against 0.29 s; at depth 3, 0.77 s against 0.54 s).
    // On a far larger text each thread's table of its stretch holds most of the grams of a
    // text of repeated words, and counting them so takes less (2 GB of the corpus: 6-8.5 s
    // against 8.5 s).
    if (depth <= kMaxGramDepth && size >= kAllNodesAtOnce + static_cast<std::size_t>(depth)) {
        const bool whole =
            count > 0 && depth > kAllNodesBeforeWholeGraph && size < kAllNodesAgainFrom;
        return whole ? ModelLayout::kWholeGraph : ModelLayout::kAllNodes;
    }
    if (count > 0 && (WholeGraphPays(size, depth, count) || size >= kWholeGraphForAnyRun)) {
        return ModelLayout::kWholeGraph;
    }
    return depth > kNodesForAll ? ModelLayout::kIndexAndMarks : ModelLayout::kIndexAndNodes;
}

SuccessorModel::SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel,
                               const ModelOptions& options)
    : text_(std::move(text)),
      depth_(depth),
      chosen_(options.Layout.value_or(ChooseLayout(text_->size(), depth, options.Count))),
      layout_(chosen_) {
    // Asked for by a whole graph that would not fit, then perhaps by all nodes at once.
    std::optional<std::size_t> estimatedGrams;
    if (layout_ == ModelLayout::kWholeGraph) {
        // Within its budget unless asked for.
        const std::size_t budget =
            options.Layout ? 0
                           : WholeGraphBudget(text_->size(),
                                              WholeGraphPays(text_->size(), depth, options.Count));
        if (budget == 0 || !SurelyMoreGrams(*text_, depth, budget / kWholeGraphLeastBytesPerGram,
                                            estimatedGrams, cancel)) {
            try {
                whole_ =
                    std::make_unique<WholeGraph>(text_, depth, cancel, 0, budget, options.Share);
                return;
            } catch (const std::bad_alloc&) {
                // Too many distinct grams: all the build took is freed by now, and the model is
                // built as though the run were short.
            }
        }
        layout_ = ChooseLayout(text_->size(), depth);
    }
    if (layout_ == ModelLayout::kAllNodes) {
        // However many grams there are, if this layout was asked for.
        const bool sparse = !options.Layout;
        // Counting reads the text; the nodes are made from the grams, far fewer.
        SharePart counting(
            options.Share, ShareFrom(options.Share), 900,
            text_->size() - std::min(text_->size(), static_cast<std::size_t>(depth)));
        const bool tooMany =
            sparse && SurelyMoreGrams(*text_, depth, SparsestGrams(text_->size(), depth),
                                      estimatedGrams, cancel);
        auto grams = depth <= kMaxGramDepth && !tooMany
                         ? CountGrams(*text_, depth, cancel, sparse, &counting)
                         : std::nullopt;
        if (grams) {
            BuildAllNodes(*grams);
            return;
        }
        layout_ = ModelLayout::kIndexAndNodes;
    }
    IndexOptions indexOptions{.Marked = Marked(), .Share = options.Share};
    if (options.IndexAsLarge) {
        indexOptions.Split = true;
        indexOptions.HugeBucket = kSmallHugeBucket;
    }
    index_ = std::make_unique<SuccessorIndex>(text_, depth, cancel, indexOptions);
    if (options.SortAhead.value_or(SortsAhead(text_->size(), options.Count))) {
        // One core is the walk's.
        index_->SortAhead(std::max(1, AvailableCores() - 1));
    }
    const std::size_t nodeBytes =
        options.NodeBytes != 0 ? options.NodeBytes : std::max(kNodeBytes, text_->size() / 8);
    graph_ = std::make_unique<ContextGraph>(*text_, depth, nodeBytes, Marked());
}

SuccessorModel::~SuccessorModel() = default;

void SuccessorModel::BuildAllNodes(std::vector<GramCount>& grams) {
    // By context, then by successor: the gram's last character is its successor, in its top byte.
    const auto d = static_cast<std::size_t>(depth_);
    const std::uint64_t contextMask = FirstBytesMask(d);
    const auto sortKey = [&](const GramCount& g) {
        return (g.gram & contextMask) << 8 | g.gram >> (8 * d);
    };
    std::sort(grams.begin(), grams.end(),
              [&](const GramCount& a, const GramCount& b) { return sortKey(a) < sortKey(b); });
    // No limit: there are only as many nodes as CountGrams let through.
    graph_ = std::make_unique<ContextGraph>(*text_, depth_, std::numeric_limits<std::size_t>::max(),
                                            false);
    struct Made {
        std::uint64_t context;
        ContextGraph::Node node;
        std::size_t first;  // its first gram
    };
    std::vector<Made> made;
    unsigned char codes[256];
    std::uint32_t counts[256];
    char bytes[8];
    for (std::size_t g = 0; g < grams.size();) {
        const std::uint64_t context = grams[g].gram & contextMask;
        std::size_t k = 0;
        const std::size_t first = g;
        for (; g < grams.size() && (grams[g].gram & contextMask) == context; ++g, ++k) {
            codes[k] = static_cast<unsigned char>(grams[g].gram >> (8 * d));
            counts[k] = static_cast<std::uint32_t>(grams[g].count);
        }
        const ContextGraph::Node node =
            graph_->Add(Unpacked(context, d, bytes), 0, codes, counts, nullptr, k);
        made.push_back({context, node, first});
    }
    // Each successor leads to the context of the last d - 1 characters and itself.
    for (const Made& m : made) {
        const std::uint32_t k = graph_->Successors(m.node);
        for (std::uint32_t e = 0; e < k; ++e) {
            const std::uint64_t code = grams[m.first + e].gram >> (8 * d);
            const std::uint64_t next = d == 0 ? 0 : (m.context >> 8 | code << (8 * (d - 1)));
            const ContextGraph::Node to = graph_->Find(Unpacked(next, d, bytes));
            graph_->SetLink(
                graph_->LinkSlot(m.node, e),
                Link::To(to == ContextGraph::kNoNode ? ContextGraph::kDeadEndNode : to));
        }
    }
}

ContextPlace SuccessorModel::PlaceOf(ContextGraph::Node node) const {
    return {.T = graph_->T(node), .node = node};
}

ContextPlace SuccessorModel::Locate(std::string_view context) {
    // A dead end: T is 0, and a link may lead to it.
    const bool sized = context.size() == static_cast<std::size_t>(depth_);
    if (whole_) {
        const WholeGraph::Node node = sized ? whole_->NodeOf(context) : WholeGraph::kNoNode;
        return {.T = whole_->T(node), .node = node};
    }
    const ContextPlace deadEnd = PlaceOf(ContextGraph::kDeadEndNode);
    if (!sized) return deadEnd;
    const ContextGraph::Node node = graph_->Find(context);
    if (node != ContextGraph::kNoNode) return PlaceOf(node);
    // With every node made, a context without one has no successor.
    if (layout_ == ModelLayout::kAllNodes) return deadEnd;
    const SuccessorRange range = index_->Find(context);
    if (range.T == 0) return deadEnd;
    const ContextPlace place{.T = range.T,
                             .first = range.First,
                             .successor = range.Successor,
                             .occurrence = range.Occurrence};
    if (range.Successor >= 0 && Marked()) return place;
    const ContextGraph::Node made = MakeNode(context, place);
    return made == ContextGraph::kNoNode ? place : PlaceOf(made);
}

ContextGraph::Node SuccessorModel::MakeNode(std::string_view context, const ContextPlace& place) {
    // Its successors, one run of equal ones at a time, each leading to a context that occurs
    // just after the first of its run.
    unsigned char codes[256];
    std::uint32_t counts[256];
    Position next[256];
    std::size_t k = 0;
    ForEachSuccessorRun(*index_, RangeOf(place),
                        [&](unsigned char code, std::uint32_t count, Position from) {
                            codes[k] = code;
                            counts[k] = count;
                            if (Marked()) next[k] = index_->PositionAt(from) + 1;
                            ++k;
                        });
    return graph_->Add(context, place.occurrence, codes, counts, next, k);
}

unsigned char SuccessorModel::SuccessorAt(const ContextPlace& place, std::uint32_t R) const {
    if (whole_) return whole_->SuccessorAt(place.node, R);
    if (place.node != ContextGraph::kNoNode) return graph_->EdgeAt(place.node, R).code;
    return index_->SuccessorAt(RangeOf(place), R);
}

int SuccessorModel::DrawFromNode(ContextGraph::Node node, std::uint32_t R,
                                 ModelCursor& cursor) const {
    const ContextGraph::Edge edge = graph_->EdgeAt(node, R);
    const Link link = graph_->LinkAt(edge.linkSlot);
    if (link.IsNext()) {
        cursor = {.node = link.Target()};
        return edge.code;
    }
    const Position next = graph_->NextPosition(node, edge.linkSlot);
    if (link.IsNone()) {
        cursor = {.linkSlot = edge.linkSlot, .position = next};
    } else {
        cursor = {.ahead = link.Target(), .position = next};
    }
    return edge.code;
}

int SuccessorModel::DrawFromText(Position at, ModelCursor& cursor) const {
    // The context occurs at `at` with a successor, so the next one occurs one further on.
    cursor.position = at + 1;
    return static_cast<unsigned char>((*text_)[at + static_cast<std::size_t>(depth_)]);
}

int SuccessorModel::Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) {
    if (whole_) {
        // A context without a successor has no node, and is looked up (a dead end) each time.
        WholeGraph::Node node = cursor.node != kNoModelNode ? cursor.node : Locate(context).node;
        const int code = whole_->Draw(node, random);
        cursor = {.node = node};
        return code;
    }
    if (cursor.node != ContextGraph::kNoNode) {
        const auto R = static_cast<std::uint32_t>(random.NextPosition(graph_->T(cursor.node)));
        if (cursor.node == ContextGraph::kDeadEndNode) {
            cursor = {};
            return kDeadEnd;
        }
        return DrawFromNode(cursor.node, R, cursor);
    }
    // The context occurs at `position`; when the index knows it to have one successor, that is
    // the character after it there. An occurrence that ends the text has no bit set: it is
    // looked up, and found a dead end unless the context occurs elsewhere.
    const Position position = cursor.position;
    const bool followed =
        position != kNoPosition && position + static_cast<std::size_t>(depth_) < text_->size();
    if (Marked() && followed && index_->HasOneSuccessor(position)) {
        random.Next53();
        cursor.pastOneSuccessor = true;
        return DrawFromText(position, cursor);
    }
    return DrawElsewhere(context, cursor, random, followed);
}

int SuccessorModel::DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                  RandomSource& random, bool followed) {
    const Position position = cursor.position;
    // Past the contexts of one successor that the last link leads through, all of them known to
    // the index by then, the first that is not is the one whose node the link leads to.
    if (cursor.ahead != ContextGraph::kNoNode && followed) {
        const ContextGraph::Node node = cursor.ahead;
        return DrawFromNode(node, static_cast<std::uint32_t>(random.NextPosition(graph_->T(node))),
                            cursor);
    }
    const ContextPlace place = Locate(context);
    if (cursor.linkSlot != kNoModelNode && place.node != ContextGraph::kNoNode &&
        !(cursor.pastOneSuccessor && place.node == ContextGraph::kDeadEndNode)) {
        graph_->SetLink(cursor.linkSlot,
                        cursor.pastOneSuccessor ? Link::Ahead(place.node) : Link::To(place.node));
    }
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    if (place.node != ContextGraph::kNoNode) return DrawFromNode(place.node, R, cursor);
    // From the index. A context of one successor leaves the way to the next node as it was,
    // and the walk where it reads the text already, unless that is the text's end.
    if (place.successor >= 0 && Marked()) {
        cursor.pastOneSuccessor = true;
        return DrawFromText(followed ? position : place.occurrence, cursor);
    }
    cursor = {};
    return DrawFromText(index_->PositionAt(place.first + R - 1), cursor);
}

SuccessorCounts SuccessorModel::Counts(const ContextPlace& place) const {
    if (whole_) return whole_->Counts(place.node);
    if (place.node != ContextGraph::kNoNode) return graph_->Counts(place.node);
    SuccessorCounts counts;
    counts.T = place.T;
    ForEachSuccessorRun(
        *index_, RangeOf(place),
        [&](unsigned char code, std::uint32_t count, Position) { counts.Counter[code] = count; });
    return counts;
}

std::size_t SuccessorModel::Bytes() const {
    if (whole_) return whole_->Bytes();
    return (index_ ? index_->Bytes() : 0) + graph_->Bytes();
}

}  // namespace ciarlotto
