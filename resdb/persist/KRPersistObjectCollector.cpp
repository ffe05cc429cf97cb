/*
 * Finds what a graph consists of by letting its objects write themselves into a serializer that
 * discards values and notes references. WriteGraph seeds the object list with the root and walks
 * it, while WriteRef, called back from the objects' Write, extends that list or the dependency
 * list. The lookups then describe the last walk until Clear or another WriteGraph.
 */
#include "resdb/persist/KRPersistObjectCollector.h"

cIKRUnknown* cKRPersistObjectCollector::Create() {
    return static_cast<cIKRPersistObjectCollector*>(new cKRPersistObjectCollector);
}

bool cKRPersistObjectCollector::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistOutputSerializer::kIID || iid == cIKRPersistObjectCollector::kIID)
        return KRAnswerInterface<cIKRPersistObjectCollector>(this, out);
    return false;
}

void cKRPersistObjectCollector::Clear() {
    mObjects.clear();
    mObjectIndex.clear();
    mDependencies.clear();
    mDependencyIndex.clear();
    mRoot = nullptr;
    mStream.Reset();
}

bool cKRPersistObjectCollector::WriteGraph(cIKRPersistObject* root, cIKROStream* stream, cIKRDBSegment*) {
    Clear();
    // Tested after Clear, so a null root also leaves the collector empty.
    if (!root) return false;
    mRoot = root;
    AddOnce(root, mObjects, mObjectIndex);
    bool result = true;
    // Objects found by the walk are appended while it runs.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        // Holds its own reference instead of one into the vector: Write may append to mObjects,
        // and a vector that grows moves its elements. A failed Write does not stop the walk, so
        // the lists still cover the remaining objects.
        cKRAutoRef<cIKRPersistObject> object(mObjects[i].Get());
        if (!object->Write(this)) result = false;
    }
    mStream = stream;
    return result;
}

bool cKRPersistObjectCollector::WriteEmbeddedObject(cIKRSerializable* object) {
    return !object || object->Write(this);
}

bool cKRPersistObjectCollector::WriteObjectRef(cIKRUnknown* object) {
    cKRAutoRef<cIKRPersistObject> persist;
    if (object) object->QueryInterface(cIKRPersistObject::kIID, persist.ReceiveVoid());
    return WriteRef(persist);
}

bool cKRPersistObjectCollector::WriteRef(cIKRPersistObject* object) {
    if (!object) return true;
    cIKRPersistObject* identity = object->GetIdentity();
    if (!identity) return true;  // held by no resource: written as a null reference
    // Say root R refers to A, whose identity is R, and to B and C, whose identity is D: the
    // objects become R at 0 and A at 1, and D is listed once, as dependency 0.
    if (identity == mRoot)
        AddOnce(object, mObjects, mObjectIndex);
    else
        AddOnce(identity, mDependencies, mDependencyIndex);
    return true;
}

cIKROStream* cKRPersistObjectCollector::GetStream() {
    if (mStream) return mStream.Get();
    return &mNullStream;
}

cIKRPersistObject* cKRPersistObjectCollector::GetObject(uint32_t index) {
    return index < mObjects.size() ? mObjects[index].Get() : nullptr;
}

int32_t cKRPersistObjectCollector::GetObjectIndex(cIKRPersistObject* object) {
    auto it = mObjectIndex.find(object);
    return it == mObjectIndex.end() ? -1 : it->second;
}

cIKRPersistObject* cKRPersistObjectCollector::GetDependency(uint32_t index) {
    return index < mDependencies.size() ? mDependencies[index].Get() : nullptr;
}

int32_t cKRPersistObjectCollector::GetDependencyIndex(cIKRPersistObject* dependency) {
    auto it = mDependencyIndex.find(dependency);
    return it == mDependencyIndex.end() ? -1 : it->second;
}

void cKRPersistObjectCollector::AddOnce(cIKRPersistObject* object, std::vector<cKRAutoRef<cIKRPersistObject>>& list,
                                        std::unordered_map<cIKRPersistObject*, int32_t>& index) {
    // This check also ends cycles: a reference back to an object already listed adds nothing to
    // the walk.
    if (index.count(object)) return;
    index.emplace(object, static_cast<int32_t>(list.size()));
    list.emplace_back(object);
}
