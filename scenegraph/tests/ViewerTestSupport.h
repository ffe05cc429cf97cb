#pragma once
// A viewer reference node for the tests and the fuzz targets: the viewer reference base
// with nothing of its own, registered and persisted under a test class id; its Render
// draws nothing.
#include "scenegraph/nodes/ViewerRefNodeBase.h"

namespace viewertest {

inline constexpr uint32_t kTestViewerClass = 0x7e5a0013;

class TestViewerNode final : public cViewerRefNodeBaseT<cIViewerRefNode> {
public:
    static cIKRUnknown* Create() { return static_cast<cIViewerRefNode*>(new TestViewerNode); }
    static cKRAutoRef<TestViewerNode> Make() { return cKRAutoRef<TestViewerNode>(new TestViewerNode); }

    bool Render(void*, char) override { return false; }

    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cTestViewerNode";
        out->mTag = kTestViewerClass;
        out->mVersion = 1;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && ReadViewerRefPart(serializer);
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && WriteViewerRefPart(serializer);
    }

protected:
    cICompositionTreeNode* NewOfClass() override {
        cICompositionTreeNode* node = new TestViewerNode;
        node->AddRef();
        return node;
    }

private:
    TestViewerNode() = default;
    ~TestViewerNode() override = default;
};

}  // namespace viewertest
