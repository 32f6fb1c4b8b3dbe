/*
 * Turns a plan into a successor model and forwards queries to it. The counting overload of
 * BuildModel makes the plan, the other builds it and retries with the plan's fallback when a limit
 * is passed, and the two free functions at the end only call the model's own methods.
 */
#include "engine/model/successor_model.h"

#include <stdexcept>

#include "engine/ciarlotto.h"
#include "engine/model/all_nodes_model.h"
#include "engine/model/index_model.h"
#include "engine/model/whole_graph_model.h"

namespace ciarlotto {

namespace {

std::unique_ptr<SuccessorModel> BuildLayout(const SharedBytes& text, int depth,
                                            const ModelPlan& plan, const CancelFlag* cancel,
                                            WorkShare* share) {
    // No default case: a value outside the four layouts falls out of the switch to the throw
    // below.
    switch (plan.Layout) {
        case ModelLayout::kAllNodes:
            return std::make_unique<AllNodesModel>(text, depth, plan, cancel, share);
        case ModelLayout::kIndexAndNodes:
            return std::make_unique<IndexAndNodesModel>(text, depth, plan, cancel, share);
        case ModelLayout::kIndexAndMarks:
            return std::make_unique<IndexAndMarksModel>(text, depth, plan, cancel, share);
        case ModelLayout::kWholeGraph:
            return std::make_unique<WholeGraphModel>(text, depth, plan, cancel, share);
    }
    throw std::invalid_argument("no such layout");
}

}  // namespace

std::unique_ptr<SuccessorModel> BuildModel(SharedBytes text, int depth, const ModelPlan& plan,
                                           const CancelFlag* cancel, WorkShare* share) {
    try {
        // The text is lent by reference, not moved, so it is still whole if this attempt throws
        // and the fallback needs it.
        return BuildLayout(text, depth, plan, cancel, share);
    } catch (const LimitPassed&) {
        // A limit is set only where the plan names what follows; the share goes on from where
        // the first build left it.
        if (!plan.Fallback) throw;
    }
    // Recursion lets a fallback have a fallback of its own; a plan without one ends the chain by
    // rethrowing.
    return BuildModel(std::move(text), depth, *plan.Fallback, cancel, share);
}

std::unique_ptr<SuccessorModel> BuildModel(SharedBytes text, int depth, std::int64_t count,
                                           const CancelFlag* cancel, WorkShare* share) {
    // Planning reads the text, so it must come before the move.
    const ModelPlan plan = PlanModel(*text, depth, count, cancel);
    return BuildModel(std::move(text), depth, plan, cancel, share);
}

SuccessorCounts CountSuccessors(SuccessorModel& model, std::string_view context) {
    return model.Counts(model.Locate(context));
}

int PickSuccessor(SuccessorModel& model, std::string_view context, ModelCursor& cursor,
                  RandomSource& random) {
    return model.Draw(context, cursor, random);
}

}  // namespace ciarlotto
