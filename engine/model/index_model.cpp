#include "engine/model/index_model.h"

#include <algorithm>

#include "engine/model/node_draw.h"
#include "engine/support/available_cores.h"

namespace ciarlotto {

namespace {

using Link = ContextGraph::Link;

// What an index laid out as on a large text takes as a huge bucket.
constexpr std::uint32_t kSmallHugeBucket = 16;

IndexOptions OptionsOf(const ModelPlan& plan, bool marked, WorkShare* share) {
    IndexOptions options{.Marked = marked, .Share = share};
    if (plan.IndexAsLarge) {
        options.Split = true;
        options.HugeBucket = kSmallHugeBucket;
    }
    return options;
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

template <bool kMarked>
IndexModel<kMarked>::IndexModel(SharedBytes text, int depth, const ModelPlan& plan,
                                const CancelFlag* cancel, WorkShare* share)
    : SuccessorModel(std::move(text), depth, plan),
      index_(text_, depth, cancel, OptionsOf(plan, kMarked, share)),
      graph_(*text_, depth, plan.NodeBytes, kMarked) {
    // One core is the walk's; on a machine of one, the walk sorts the buckets it meets alone.
    if (const int spare = AvailableCores() - 1; plan.SortAhead && spare > 0) {
        index_.SortAhead(spare);
    }
}

template <bool kMarked>
ContextPlace IndexModel<kMarked>::PlaceOf(ContextGraph::Node node) const {
    return {.T = graph_.T(node), .node = node};
}

template <bool kMarked>
ContextPlace IndexModel<kMarked>::Locate(std::string_view context) {
    // A dead end: T is 0, and a link may lead to it.
    if (context.size() != static_cast<std::size_t>(depth_)) {
        return PlaceOf(ContextGraph::kDeadEndNode);
    }
    const ContextGraph::Node node = graph_.Find(context);
    if (node != ContextGraph::kNoNode) return PlaceOf(node);
    const SuccessorRange range = index_.Find(context);
    if (range.T == 0) return PlaceOf(ContextGraph::kDeadEndNode);
    const ContextPlace place{.T = range.T,
                             .first = range.First,
                             .successor = range.Successor,
                             .occurrence = range.Occurrence};
    if (kMarked && range.Successor >= 0) return place;
    const ContextGraph::Node made = MakeNode(context, place);
    return made == ContextGraph::kNoNode ? place : PlaceOf(made);
}

template <bool kMarked>
ContextGraph::Node IndexModel<kMarked>::MakeNode(std::string_view context,
                                                 const ContextPlace& place) {
    // Its successors, one run of equal ones at a time, each leading to a context that occurs
    // just after the first of its run.
    unsigned char codes[256];
    std::uint32_t counts[256];
    Position next[256];
    std::size_t k = 0;
    ForEachSuccessorRun(index_, RangeOf(place),
                        [&](unsigned char code, std::uint32_t count, Position from) {
                            codes[k] = code;
                            counts[k] = count;
                            if (kMarked) next[k] = index_.PositionAt(from) + 1;
                            ++k;
                        });
    return graph_.Add(context, place.occurrence, codes, counts, next, k);
}

template <bool kMarked>
unsigned char IndexModel<kMarked>::SuccessorAt(const ContextPlace& place, std::uint32_t R) const {
    if (place.node != ContextGraph::kNoNode) return graph_.EdgeAt(place.node, R).code;
    return index_.SuccessorAt(RangeOf(place), R);
}

template <bool kMarked>
int IndexModel<kMarked>::DrawFromText(Position at, ModelCursor& cursor) const {
    // The context occurs at `at` with a successor, so the next one occurs one further on.
    cursor.position = at + 1;
    return static_cast<unsigned char>((*text_)[at + static_cast<std::size_t>(depth_)]);
}

template <bool kMarked>
int IndexModel<kMarked>::Draw(std::string_view context, ModelCursor& cursor, RandomSource& random) {
    if (cursor.node != ContextGraph::kNoNode) {
        const auto R = static_cast<std::uint32_t>(random.NextPosition(graph_.T(cursor.node)));
        if (cursor.node == ContextGraph::kDeadEndNode) {
            cursor = {};
            return kDeadEnd;
        }
        return DrawFromNode(graph_, cursor.node, R, cursor);
    }
    // The context occurs at `position`; when the index knows it to have one successor, that is
    // the character after it there. An occurrence that ends the text has no bit set: it is
    // looked up, and found a dead end unless the context occurs elsewhere.
    const Position position = cursor.position;
    const bool followed =
        position != kNoPosition && position + static_cast<std::size_t>(depth_) < text_->size();
    if (kMarked && followed && index_.HasOneSuccessor(position)) {
        random.Next53();
        cursor.pastOneSuccessor = true;
        return DrawFromText(position, cursor);
    }
    return DrawElsewhere(context, cursor, random, followed);
}

template <bool kMarked>
int IndexModel<kMarked>::DrawElsewhere(std::string_view context, ModelCursor& cursor,
                                       RandomSource& random, bool followed) {
    const Position position = cursor.position;
    // Past the contexts of one successor that the last link leads through, all of them known to
    // the index by then, the first that is not is the one whose node the link leads to.
    if (cursor.ahead != ContextGraph::kNoNode && followed) {
        const ContextGraph::Node node = cursor.ahead;
        return DrawFromNode(
            graph_, node, static_cast<std::uint32_t>(random.NextPosition(graph_.T(node))), cursor);
    }
    const ContextPlace place = Locate(context);
    if (cursor.linkSlot != kNoModelNode && place.node != ContextGraph::kNoNode &&
        !(cursor.pastOneSuccessor && place.node == ContextGraph::kDeadEndNode)) {
        graph_.SetLink(cursor.linkSlot,
                       cursor.pastOneSuccessor ? Link::Ahead(place.node) : Link::To(place.node));
    }
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    if (place.node != ContextGraph::kNoNode) return DrawFromNode(graph_, place.node, R, cursor);
    // From the index. A context of one successor leaves the way to the next node as it was,
    // and the walk where it reads the text already, unless that is the text's end.
    if (kMarked && place.successor >= 0) {
        cursor.pastOneSuccessor = true;
        return DrawFromText(followed ? position : place.occurrence, cursor);
    }
    cursor = {};
    return DrawFromText(index_.PositionAt(place.first + R - 1), cursor);
}

template <bool kMarked>
SuccessorCounts IndexModel<kMarked>::Counts(const ContextPlace& place) const {
    if (place.node != ContextGraph::kNoNode) return graph_.Counts(place.node);
    SuccessorCounts counts;
    counts.T = place.T;
    ForEachSuccessorRun(
        index_, RangeOf(place),
        [&](unsigned char code, std::uint32_t count, Position) { counts.Counter[code] = count; });
    return counts;
}

template class IndexModel<false>;
template class IndexModel<true>;

}  // namespace ciarlotto
