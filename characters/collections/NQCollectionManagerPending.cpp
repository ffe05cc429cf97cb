/*
 * Builds characters in small steps, so that the work can be spread over many calls. AddPending
 * records a character under a key with a packed state word; StepPending does one piece of work and
 * stores the next state. The stages handle slots 1, 2 and 4, then 16 with 8, then 32, and end by
 * loading the shapes the model shows. TakePending and GetPending hand the character out and, with
 * finish set, run the remaining steps at once. The key alone ties the character and model in
 * mPendingCharacters to the progress in mPendingBuilds.
 */
#include "characters/collections/NQCollectionManager.h"

#include "characters/builder/INQCharacterBuilder.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/resources/IShape.h"

namespace {

// Stages of a pending build.
constexpr uint32_t kStageBaseNode = 0;
constexpr uint32_t kStagePreloadBoth = 10;
constexpr uint32_t kStagePollBoth = 11;
constexpr uint32_t kStageAssembleBoth = 12;
constexpr uint32_t kStageCollectShapes = 16;
constexpr uint32_t kStageLoadShapes = 17;
constexpr uint32_t kStageFinished = 18;
// Slot bits assembled together in stages 10 to 12.
constexpr int32_t kBothFirstSlot = 16;
constexpr int32_t kBothSecondSlot = 8;

uint32_t PendingStage(uint32_t state) { return state & 0xff; }
uint32_t PendingPartSet(uint32_t state) { return (state >> 8) & 0xffff; }
uint32_t PendingSteps(uint32_t state) { return state >> 24; }
// Stage in bits 0-7, part set in bits 8-23, step count in bits 24-31: stage 2, part set 5 and 3
// steps give 0x03000502. A step count of 256 wraps to 0, so a wait can only time out while the
// budget is below 255.
uint32_t PendingState(uint32_t stage, uint32_t partSet, uint32_t steps) {
    return (stage & 0xff) | ((partSet & 0xffff) << 8) | ((steps & 0xff) << 24);
}

// The slot bit a stage of the single-slot groups works on (1-3, 4-6, 7-9, 13-15); 0 for none.
int32_t PendingSlotOfStage(uint32_t stage) {
    if (stage >= 1 && stage <= 3) return 1;
    if (stage >= 4 && stage <= 6) return 2;
    if (stage >= 7 && stage <= 9) return 4;
    if (stage >= 13 && stage <= 15) return 32;
    return 0;
}

// Depth first over the node, the shapes every shape-reference node shows.
void CollectPendingShapes(cICompositionTreeNode* root, std::vector<cKRAutoRef<cIShape>>& out) {
    // The stack holds plain pointers, so the tree must not change during the walk. A shape shown
    // by two nodes is listed twice.
    std::vector<cICompositionTreeNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        cICompositionTreeNode* node = stack.back();
        stack.pop_back();
        cKRAutoRef<cIShapeRefNode> shapes;
        if (KRQueryInterface(node, shapes.Receive()) && shapes) {
            std::vector<cIKRUnknown*> listed;
            shapes->GetShapes(&listed);
            for (cIKRUnknown* shape : listed) {
                cKRAutoRef<cIShape> typed;
                if (KRQueryInterface(shape, typed.Receive()) && typed) out.push_back(typed);
            }
        }
        // Children pushed last first, so that the first child is visited first.
        std::vector<cICompositionTreeNode*> children;
        for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace

cNQCollectionManager::sPendingBuild* cNQCollectionManager::FindPendingBuild(uint32_t key) {
    for (sPendingBuild& build : mPendingBuilds)
        if (build.key == key) return &build;
    return nullptr;
}

void cNQCollectionManager::RemovePendingBuild(uint32_t key) {
    std::erase_if(mPendingBuilds, [&](const sPendingBuild& build) { return build.key == key; });
}

void cNQCollectionManager::ClearPending() {
    mPendingBuilds.clear();
    mPendingCharacters.clear();
}

// Adding the same character again changes nothing, not even the part set, and its build keeps its
// progress. Another character under the key drops the old build and starts at stage 0.
void cNQCollectionManager::AddPending(uint32_t key, cINQCharacterBuilder* character, uint32_t partSet) {
    auto known = mPendingCharacters.find(key);
    if (known != mPendingCharacters.end()) {
        if (known->second.character.Get() == character) return;
        RemovePendingBuild(key);
    }
    sPendingCharacter& pending = mPendingCharacters[key];
    pending = sPendingCharacter{};
    pending.character = character;
    mPendingBuilds.push_back({key, PendingState(kStageBaseNode, partSet, 0)});
}

// Without a build the key counts as done while its character is held, as after GetPending has
// removed the build; an unknown key answers false.
bool cNQCollectionManager::IsPendingDone(uint32_t key) {
    if (const sPendingBuild* build = FindPendingBuild(key)) return build->state == kPendingDone;
    return mPendingCharacters.count(key) != 0;
}

uint32_t cNQCollectionManager::StepPending(sPendingBuild& build) {
    auto pending = mPendingCharacters.find(build.key);
    // A build whose character is gone cannot go on and is closed as done.
    if (build.state == kPendingDone || pending == mPendingCharacters.end()) return build.state = kPendingDone;
    sPendingCharacter& work = pending->second;
    cINQCharacterBuilder* character = work.character;
    const uint32_t stage = PendingStage(build.state);
    const uint32_t partSet = PendingPartSet(build.state);
    const uint32_t steps = PendingSteps(build.state);
    const int32_t category = int32_t(partSet);
    // Entering a stage sets the step count back to 0, so each stage has the whole budget to
    // itself.
    auto next = [&](uint32_t nextStage) { return build.state = PendingState(nextStage, partSet, 0); };
    auto wait = [&]() { return build.state = PendingState(stage, partSet, steps + 1); };
    // A waiting stage moves on when ready, or once it has waited past the budget.
    auto poll = [&](bool ready) { return ready || steps > sStepBudget ? next(stage + 1) : wait(); };

    if (stage == kStageBaseNode) {
        work.model.Reset();
        character->BuildBaseNode(work.model.Receive());
        character->SetModelObject(work.model);
        return next(1);
    }
    if (const int32_t slot = PendingSlotOfStage(stage)) {
        // Each group has three stages: preload, poll the textures, assemble. Stage 13 gives 12 % 3
        // = 0 and preloads, stage 15 gives 2 and assembles.
        switch ((stage - 1) % 3) {
            case 0: character->PreloadParts(category, slot); return next(stage + 1);
            case 1: return poll(character->PreloadPartTextures(partSet, uint32_t(slot)));
            default:
                // Assembly waits out the budget even when the textures were ready: with a budget
                // of 0 the first call raises the count to 1 and the second assembles.
                if (steps <= sStepBudget) return wait();
                character->AssembleParts(work.model, category, slot, true, false);
                return next(stage + 1);
        }
    }
    switch (stage) {
        case kStagePreloadBoth:
            character->PreloadParts(category, kBothFirstSlot);
            character->PreloadParts(category, kBothSecondSlot);
            return next(kStagePollBoth);
        case kStagePollBoth:
            return poll(character->PreloadPartTextures(partSet, kBothFirstSlot) &&
                        character->PreloadPartTextures(partSet, kBothSecondSlot));
        case kStageAssembleBoth:
            if (steps <= sStepBudget) return wait();
            character->AssembleParts(work.model, category, kBothFirstSlot, true, false);
            character->AssembleParts(work.model, category, kBothSecondSlot, true, false);
            return next(stage + 1);
        case kStageCollectShapes:
            work.shapes.clear();
            work.shapeIndex = 0;
            CollectPendingShapes(work.model, work.shapes);
            return next(kStageLoadShapes);
        case kStageLoadShapes:
            // The shape index lives beside the state word: a model may show more shapes
            // than its eight-bit step count could number.
            if (work.shapeIndex < work.shapes.size()) {
                // One shape a call. The state word stays the same, so the index alone marks the
                // progress here.
                work.shapes[work.shapeIndex++]->LoadAllLevels();
                return build.state;
            }
            work.shapes.clear();
            return next(kStageFinished);
        default: return build.state = kPendingDone;
    }
}

void cNQCollectionManager::FinishPending(uint32_t key) {
    while (sPendingBuild* build = FindPendingBuild(key)) {
        if (build->state == kPendingDone || StepPending(*build) == kPendingDone) return;
    }
}

// Hands out the character with an added reference and forgets it under the key. An unfinished
// build answers false, yet the caller still has that reference to release.
bool cNQCollectionManager::TakePending(uint32_t key, cINQCharacterBuilder** out, bool finish) {
    if (!out) return false;
    *out = nullptr;
    auto pending = mPendingCharacters.find(key);
    if (pending == mPendingCharacters.end()) return false;
    *out = pending->second.character;
    (*out)->AddRef();
    bool result = true;
    sPendingBuild* build = FindPendingBuild(key);
    if (build && build->state != kPendingDone) {
        if (finish) {
            // With a budget of 0 a waiting stage takes at most two steps, so textures that are not
            // ready cannot hold up the loop.
            sStepBudget = 0;
            FinishPending(key);
            sStepBudget = kDefaultStepBudget;
        }
        build = FindPendingBuild(key);
        result = build && build->state == kPendingDone;
        RemovePendingBuild(key);
    }
    mPendingCharacters.erase(key);
    return result;
}

// Unlike TakePending, keeps the character under the key. An unfinished build without finish
// answers false and stays in place, but out still carries a reference to release.
bool cNQCollectionManager::GetPending(uint32_t key, cINQCharacterBuilder** out, bool finish) {
    if (!out) return false;
    *out = nullptr;
    auto pending = mPendingCharacters.find(key);
    if (pending == mPendingCharacters.end()) return false;
    *out = pending->second.character;
    (*out)->AddRef();
    sPendingBuild* build = FindPendingBuild(key);
    if (!build) return true;
    if (build->state != kPendingDone && !finish) return false;
    FinishPending(key);
    RemovePendingBuild(key);
    return true;
}
