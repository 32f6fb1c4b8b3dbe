#include "engine/successor_model.h"

#include "engine/ciarlotto.h"
#include "engine/successor_index.h"

namespace ciarlotto {

SuccessorModel::SuccessorModel(SharedBytes text, int depth, const CancelFlag* cancel)
    : depth_(depth), index_(std::make_unique<SuccessorIndex>(std::move(text), depth, cancel)) {}

SuccessorModel::~SuccessorModel() = default;

std::string_view SuccessorModel::Text() const {
    return index_->Text();
}

ContextPlace SuccessorModel::Locate(std::string_view context, ModelCursor&) {
    const SuccessorRange range = index_->Find(context);
    return {range.T, range.First, range.Successor};
}

unsigned char SuccessorModel::SuccessorAt(const ContextPlace& place, std::uint32_t R,
                                          ModelCursor&) {
    return index_->SuccessorAt({place.first, place.T, place.successor}, R);
}

SuccessorCounts SuccessorModel::Counts(const ContextPlace& place) const {
    SuccessorCounts counts;
    const SuccessorRange range{place.first, place.T, place.successor};
    const std::int64_t end = range.First + range.T;
    for (std::int64_t from = range.First; from < end;) {
        const std::int64_t runEnd = index_->EndOfSuccessorRun(range, from);
        const auto R = static_cast<std::uint32_t>(from - range.First + 1);
        counts.Counter[index_->SuccessorAt(range, R)] = static_cast<std::uint32_t>(runEnd - from);
        from = runEnd;
    }
    counts.T = range.T;
    return counts;
}

SuccessorCounts CountSuccessors(SuccessorModel& model, std::string_view context) {
    ModelCursor fresh;
    return model.Counts(model.Locate(context, fresh));
}

int PickSuccessor(SuccessorModel& model, std::string_view context, ModelCursor& cursor,
                  RandomSource& random) {
    const ContextPlace place = model.Locate(context, cursor);
    const auto R = static_cast<std::uint32_t>(random.NextPosition(place.T));
    if (place.T == 0) {
        cursor = {};
        return kDeadEnd;
    }
    return model.SuccessorAt(place, R, cursor);
}

}  // namespace ciarlotto
