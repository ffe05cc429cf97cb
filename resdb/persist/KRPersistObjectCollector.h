#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRNullStream.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <unordered_map>
#include <vector>

// Collects the local objects and the dependencies of a graph before it is written: the
// root is object 0, then every object a local reference reaches, in first-seen order;
// every other resource a reference reaches is a dependency, once, in first-seen order.
// Each entry holds a reference.
class cKRPersistObjectCollector final : public cKRUnknownOfMT<cIKRPersistObjectCollector> {
public:
    static constexpr uint32_t kCLSID = 0xbb194c78;

    cKRPersistObjectCollector() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // Collect: empties the lists, then lets every local object, the root first and those
    // found on the way after it, write itself into this collector. The stream is kept
    // only after the walk, so objects that write straight to it write nothing meanwhile.
    bool WriteGraph(cIKRPersistObject* root, cIKROStream* stream, cIKRDBSegment* segment) override;
    bool WriteBool(bool) override { return true; }
    bool WriteSint8(int8_t) override { return true; }
    bool WriteUint8(uint8_t) override { return true; }
    bool WriteSint16(int16_t) override { return true; }
    bool WriteUint16(uint16_t) override { return true; }
    bool WriteSint32(int32_t) override { return true; }
    bool WriteUint32(uint32_t) override { return true; }
    bool WriteFloat32(float) override { return true; }
    bool WriteFloat64(double) override { return true; }
    bool WriteBoolArray(const bool*, uint32_t) override { return true; }
    bool WriteSint8Array(const int8_t*, uint32_t) override { return true; }
    bool WriteUint8Array(const uint8_t*, uint32_t) override { return true; }
    bool WriteSint16Array(const int16_t*, uint32_t) override { return true; }
    bool WriteUint16Array(const uint16_t*, uint32_t) override { return true; }
    bool WriteSint32Array(const int32_t*, uint32_t) override { return true; }
    bool WriteUint32Array(const uint32_t*, uint32_t) override { return true; }
    bool WriteFloat32Array(const float*, uint32_t) override { return true; }
    bool WriteFloat64Array(const double*, uint32_t) override { return true; }
    bool WriteBytes(const void*, uint32_t) override { return true; }
    bool WriteCString(const char*) override { return true; }
    bool WriteString(const cKRString&) override { return true; }
    // Walks the embedded object at once, so its references are collected too.
    bool WriteEmbeddedObject(cIKRSerializable* object) override;
    bool WriteObjectRef(cIKRUnknown* object) override;
    // Records the referenced object (null is ignored): a local object when its identity
    // is the root, else its identity as a dependency.
    bool WriteRef(cIKRPersistObject* object) override;
    bool WriteClassHeader(const cKRSerialClassInfo&) override { return true; }
    // The stream given to the walk once it ended; a do-nothing stream before.
    cIKROStream* GetStream() override;
    uint32_t GetGroupValue() override { return 0; }

    cIKRPersistObject* GetRoot() override { return mRoot; }
    uint32_t GetObjectCount() override { return static_cast<uint32_t>(mObjects.size()); }
    cIKRPersistObject* GetObject(uint32_t index) override;
    int32_t GetObjectIndex(cIKRPersistObject* object) override;
    uint32_t GetDependencyCount() override { return static_cast<uint32_t>(mDependencies.size()); }
    cIKRPersistObject* GetDependency(uint32_t index) override;
    int32_t GetDependencyIndex(cIKRPersistObject* dependency) override;

    // Drops both lists, the root and the stream.
    void Clear();

private:
    ~cKRPersistObjectCollector() override { Clear(); }

    // Appends to list and its index unless already there.
    static void AddOnce(cIKRPersistObject* object, std::vector<cKRAutoRef<cIKRPersistObject>>& list,
                        std::unordered_map<cIKRPersistObject*, int32_t>& index);

    cIKRPersistObject* mRoot = nullptr;
    cKRAutoRef<cIKROStream> mStream;
    cKRNullOStream mNullStream;
    std::vector<cKRAutoRef<cIKRPersistObject>> mObjects;
    std::unordered_map<cIKRPersistObject*, int32_t> mObjectIndex;
    std::vector<cKRAutoRef<cIKRPersistObject>> mDependencies;
    std::unordered_map<cIKRPersistObject*, int32_t> mDependencyIndex;
};
