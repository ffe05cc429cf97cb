/*
 * Looks in a character model for the shape subset named "face" and reports the material bound to
 * it. Both public functions share one walk, which goes from the model to its shape reference, then
 * through the shapes to their bindings, and calls a visitor on a match. The visitor's answer
 * decides whether the walk stops.
 */
#include "characters/builder/NQCharacterModelFaces.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kFaceSubset[] = "face";

// Visits the face subsets of the model's shapes in shape order until visit answers true.
template <class Visit>
bool VisitFaceSubsets(cICompositionTreeNode* model, Visit visit) {
    if (!model) return false;
    cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(FindShapeRefNode(model));
    if (!refs) return false;
    std::vector<cIKRUnknown*> shapes;
    refs->GetShapes(&shapes);
    for (cIKRUnknown* each : shapes) {
        cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(each);
        if (!shape) continue;
        std::vector<sShapeBinding> bindings;
        shape->EnumerateBindings(&bindings, nullptr);
        for (const sShapeBinding& binding : bindings) {
            if (!binding.partName || std::strcmp(binding.partName, kFaceSubset) != 0) continue;
            // An unbound subset is passed as "" so visitors can read the text without a null test.
            const char* bound = shape->GetBoundMaterialName(kFaceSubset);
            if (visit(bound ? bound : "")) return true;
        }
    }
    return false;
}

}  // namespace

bool NQModelHasFaceSubset(cICompositionTreeNode* model, std::string* material) {
    return VisitFaceSubsets(model, [&](const char* bound) {
        if (material) *material = bound;
        return true;
    });
}

bool NQModelFaceMaterial(cICompositionTreeNode* model, std::string& material) {
    return VisitFaceSubsets(model, [&](const char* bound) {
        // Answering false sends the walk on to later face subsets; material stays untouched unless
        // one has a binding.
        if (!*bound) return false;
        material = bound;
        return true;
    });
}
