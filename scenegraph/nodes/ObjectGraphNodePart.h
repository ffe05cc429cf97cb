#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/persist/SGHandles.h"

#include <cstdint>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;
class cIObjectGraphNode;

// A node's name and extension list, and their persisted "cObjectGraphNode" part: the
// class header, the number of persistent extensions, a reference to each (list order),
// then the name (from version 4; older parts keep the name in a tag extension).
//
// The list is singly linked through the extensions: the part holds the first, each
// extension its next; the most recently added is first. Each extension on the list has
// this part's node as its owner, and no extension is on two lists.
class cObjectGraphNodePart {
public:
    static constexpr char kClassName[] = "cObjectGraphNode";
    static constexpr uint32_t kVersion = 4;
    // The first version that stores the name.
    static constexpr uint32_t kNameVersion = 4;

    explicit cObjectGraphNodePart(cIObjectGraphNode* node) : mNode(node) {}
    ~cObjectGraphNodePart() { RemoveAllExtensions(); }
    cObjectGraphNodePart(const cObjectGraphNodePart&) = delete;
    cObjectGraphNodePart& operator=(const cObjectGraphNodePart&) = delete;

    void SetNameHandle(const cSGNameHandle& name);
    void SetName(const char* text);
    cIExtension* GetFirstExtension() const { return mFirstExtension.Get(); }
    bool AddExtension(cIExtension* extension);
    bool RemoveExtension(cIExtension* extension);
    bool FindExtension(uint32_t iid, void** out, cIExtension* start);
    const char* GetName();
    const cSGNameHandle& GetNameHandle();
    bool HasExtension(const cIExtension* extension) const;
    // Removes the extensions one at a time, first to last.
    void RemoveAllExtensions();

    // The persisted part. Read links the extensions only when the whole part is sound
    // (no extension twice, none already on a list), so a damaged part links nothing.
    bool Read(cIKRPersistInputSerializer* serializer);
    bool Write(cIKRPersistOutputSerializer* serializer);
    // Gives target a clone of every extension (so in reverse order) and this name.
    void CloneInto(cIObjectGraphNode* target);

private:
    // Drops the first tag extension of a node with no name (before it is named).
    void DropTagOfUnnamed();
    // A node with no name takes the first tag extension's text and drops the tag.
    void AdoptTag();

    cIObjectGraphNode* mNode;
    cKRAutoRef<cIExtension> mFirstExtension;
    cSGNameHandle mName;
};
