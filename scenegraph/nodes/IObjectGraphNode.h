#pragma once
#include "framework/com/KRConnectable.h"

#include <cstdint>

class cIExtension;
class cIKRPersistObject;
class cSGCloneContext;
class cSGNameHandle;

// The first interface of every scene-graph node: its name and its extension list. The
// interfaces of the node chain extend each other in this order, each adding its
// operations after the ones before: cIObjectGraphNode, cICompositionTreeNode,
// cITransformNode, cIBoundedNode, cIRenderableNode.
class cIObjectGraphNode : public cIKRConnectable {
public:
    static constexpr uint32_t kIID = 0x5aef607b;

    // A copy of the node in the given mode, answered as iid (a new reference in out).
    virtual bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) = 0;
    // The persisted-object part, without a reference (two entries, one behaviour).
    virtual cIKRPersistObject* GetSerializable() = 0;
    virtual cIKRPersistObject* GetPersistObject() = 0;
    // Renames the node (adding a reference to the name); a tag extension on a node with
    // no name yet is dropped first.
    virtual void SetNameHandle(const cSGNameHandle& name) = 0;
    // Renames the node by text, case kept; null gives no name.
    virtual void SetName(const char* text) = 0;
    // The most recently added extension, without a reference; null when none.
    virtual const cIExtension* GetFirstExtension() const = 0;
    virtual cIExtension* GetFirstExtension() = 0;
    // Puts the extension first on the list. False (nothing changed) for null or for an
    // extension that is already on a list.
    virtual bool AddExtension(cIExtension* extension) = 0;
    // Takes the extension off the list (an extension held by nobody else dies here).
    // False (nothing changed) when it is not on this node's list.
    virtual bool RemoveExtension(cIExtension* extension) = 0;
    // The first extension from start (or from the first, when start is null) that answers
    // iid, answered as iid with a reference in out.
    virtual bool FindExtension(uint32_t iid, void** out, cIExtension* start) = 0;
    // Whether QueryInterface answers iid as an interface of the node (identity queries
    // are not interfaces).
    virtual bool IsSupportedInterface(uint32_t iid) = 0;
    // The name's text, or null for no name; a node with no name adopts a tag
    // extension's text first.
    virtual const char* GetName() = 0;
    virtual const cSGNameHandle& GetNameHandle() = 0;
    virtual bool HasExtension(const cIExtension* extension) = 0;
};
