#pragma once
#include "scenegraph/nodes/SGNodeVisitor.h"
#include "scenegraph/debug/ISGNodeClassVisitor.h"

#include <cstdint>
#include <type_traits>

// The base of the node-class visitors: the node visitor's default forwarding and walk,
// answering 1 and the node-class visitor's id (not the plain visitor's). tInterface is
// the node-class visitor interface, or one derived from it whose four operations the
// derived class gives. Counted from 0.
template <class tInterface = cISGNodeClassVisitor>
class cSGNodeClassVisitor : public cSGNodeVisitorOf<tInterface> {
    static_assert(std::is_base_of_v<cISGNodeClassVisitor, tInterface>, "a node-class visitor interface");

public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cISGNodeClassVisitor::kIID)) return false;
        *out = static_cast<cISGNodeClassVisitor*>(this);
        this->AddRef();
        return true;
    }

protected:
    cSGNodeClassVisitor() = default;
    ~cSGNodeClassVisitor() override = default;
};
