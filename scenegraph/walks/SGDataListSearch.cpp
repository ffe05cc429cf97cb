/*
 * Finds and removes a node's data-list extensions by name, walking the node's linked extension
 * list. The search can resume after an earlier hit, and the removal uses this to go through all
 * matches.
 */
#include "scenegraph/walks/SGDataListSearch.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

// Both interfaces belong to one object: the list keeps it alive, so no reference is
// kept here.
template <class T>
T* Query(cIKRUnknown* object) {
    T* answer = nullptr;
    if (!object || !object->QueryInterface(T::kIID, reinterpret_cast<void**>(&answer))) return nullptr;
    answer->Release();
    return answer;
}

bool Matches(cIExtension* extension, const char* name) {
    if (!extension->IsSupportedInterface(cIDataListExtension::kIID)) return false;
    cIDataListExtension* list = Query<cIDataListExtension>(extension);
    const char* own = list ? list->GetName() : nullptr;
    // An empty own name is refused before the comparison, so searching for an empty name finds
    // nothing.
    return own && *own && SGEqualsNoCase(own, name);
}

}  // namespace

cIDataListExtension* FindDataListExtension(cIObjectGraphNode* node, const char* name, cIDataListExtension* previous) {
    if (!node || !name) return nullptr;
    cIExtension* extension = node->GetFirstExtension();
    if (previous) {
        cIExtension* before = Query<cIExtension>(previous);
        // An extension that belongs to another node would lead the search onto that node's list,
        // so it ends with null instead.
        if (!before || before->GetOwner() != node) return nullptr;
        extension = before->GetNext();
    }
    for (; extension; extension = extension->GetNext())
        if (Matches(extension, name)) return Query<cIDataListExtension>(extension);
    return nullptr;
}

void RemoveDataListExtensions(cIObjectGraphNode* node, const char* name) {
    cIDataListExtension* found = FindDataListExtension(node, name, nullptr);
    while (found) {
        // The next match is fetched before the removal, because the search resumes from found,
        // which must still be on the node's list and may not outlive its removal.
        cIDataListExtension* next = FindDataListExtension(node, name, found);
        node->RemoveExtension(Query<cIExtension>(found));
        found = next;
    }
}
