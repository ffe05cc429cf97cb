#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/ISGResource.h"

#include <atomic>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

// A persisted object for graph tests: a resource when it has no owner, an object of its
// owner's graph otherwise. Its block is its class header, a value and a list of
// references.
inline constexpr uint32_t kGraphNodeClass = 0x7e570600;
inline constexpr char kGraphNodeName[] = "cGraphNode";
// More references than this in a block are damaged data.
inline constexpr uint32_t kGraphNodeMaxRefs = 64;

class GraphNode final : public cKRPersistResource, public cISGResource {
public:
    explicit GraphNode(GraphNode* owner = nullptr) : mOwner(owner) {
        ++sLive;
        std::lock_guard<std::mutex> hold(Registry().lock);
        Registry().nodes.insert(this);
    }

    // Nodes of a record may refer to each other (or to themselves), so dropping the root
    // does not free them: whoever reads graphs of these nodes lets every node release its
    // references afterwards, which frees the nodes nothing else holds.
    static void ReleaseAllReferences() {
        std::vector<cKRAutoRef<GraphNode>> live;
        {
            std::lock_guard<std::mutex> hold(Registry().lock);
            for (GraphNode* node : Registry().nodes) live.emplace_back(node);
        }
        for (GraphNode* node : live) node->refs.clear();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
            iid == cISGResource::kPersistResource2IID)
            return KRAnswerInterface<cISGResource>(this, out);
        return cKRPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo info;
        if (!serializer->ReadClassHeader(&info)) return false;
        seenGroupValue = serializer->GetGroupValue();
        value = serializer->ReadUint32();
        const uint32_t count = serializer->ReadUint32();
        refs.clear();
        if (count > kGraphNodeMaxRefs) return false;
        for (uint32_t i = 0; i < count; ++i) {
            cKRAutoRef<cIKRPersistObject> ref;
            serializer->ReadRef(cIKRPersistObject::kIID, ref.ReceiveVoid());
            refs.push_back(ref);
        }
        if (onRead) onRead(serializer);
        return true;
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kGraphNodeName;
        out->mTag = kGraphNodeClass;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo info;
        GetClassInfo(&info);
        bool ok = serializer->WriteClassHeader(info) && serializer->WriteUint32(value) &&
                  serializer->WriteUint32(uint32_t(refs.size()));
        for (cIKRPersistObject* ref : refs) ok = ok && serializer->WriteRef(ref);
        return ok;
    }
    cIKRPersistObject* GetIdentity() override { return mOwner ? mOwner->GetIdentity() : this; }

    cIKRPersistResource* GetPersistResource() override { return this; }
    bool FlushModified() override {
        ++flushes;
        return true;
    }
    const char* GetName() override { return "node"; }
    // The rest of the resource interface is not used by graph tests.
    cISGResource* GetResourceInterface(bool flag) override { return flag ? nullptr : this; }
    int32_t Compare(cIKRUnknown*) override { return -1; }
    bool SetName(const char*, cIKRDBSegment*) override { return false; }
    bool SetGroupAndInstance(uint32_t, uint32_t) override { return false; }
    bool SetNameAndGroup(const char*, uint32_t, cIKRDBSegment*) override { return false; }
    bool SetDBSegment(cIKRDBSegment*) override { return true; }
    void SetModified(bool) override {}
    const char* GetNameSuffix() override { return ""; }
    const char* GetTypeCode() override { return ""; }
    cIKRDBSegment* GetDBSegment() override { return nullptr; }
    bool IsRegistered() override { return false; }
    cKRResKey* GetResourceKey(cKRResKey* out) override { return GetKey(out); }
    bool IsModified() override { return false; }
    int32_t GetStoredSize() override { return -1; }

    uint32_t value = 0;
    std::vector<cKRAutoRef<cIKRPersistObject>> refs;
    uint32_t seenGroupValue = 0;
    int flushes = 0;
    void (*onRead)(cIKRPersistInputSerializer*) = nullptr;
    static inline std::atomic<int> sLive{0};

private:
    struct LiveNodes {
        std::mutex lock;
        std::unordered_set<GraphNode*> nodes;
    };
    static LiveNodes& Registry() {
        static LiveNodes registry;
        return registry;
    }
    ~GraphNode() override {
        --sLive;
        std::lock_guard<std::mutex> hold(Registry().lock);
        Registry().nodes.erase(this);
    }
    GraphNode* mOwner;
};

inline cIKRUnknown* CreateGraphNode() { return static_cast<cKRPersistResource*>(new GraphNode); }

// Little-endian record bytes, built by hand.
struct GraphBytes {
    std::vector<uint8_t> data;
    GraphBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    GraphBytes& U8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // A graph node's block with its references as {external, index} (index -1: null).
    GraphBytes& Node(uint32_t value, std::vector<std::pair<int, int>> refs = {}) {
        U8(uint8_t(sizeof kGraphNodeName - 1));
        data.insert(data.end(), kGraphNodeName, kGraphNodeName + sizeof kGraphNodeName - 1);
        U32(kGraphNodeClass).U32(1).U32(value).U32(uint32_t(refs.size()));
        for (auto [external, index] : refs) {
            if (index < 0) {
                U8(0);
                continue;
            }
            U8(1).U8(uint8_t(external)).U32(uint32_t(index));
        }
        return *this;
    }
};
