/*
 * Answers the base visitor's two interface ids with the same pointer, counted per request.
 */
#include "scenegraph/nodes/SGNodeVisitor.h"

bool cSGNodeVisitor::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != cISGNodeVisitor::kIID)) return false;
    *out = static_cast<cISGNodeVisitor*>(this);
    AddRef();
    return true;
}
