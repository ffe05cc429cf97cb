#pragma once
// A fixture for the light tests: the spatial fixture (nodes, scenes, the recording display
// list) with the application's property set, lights made by class id, records read and
// written through the scene-graph factory, and a probe that counts what a light tells
// its users.
#include "framework/com/KRCOM.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/resources/ILight.h"
#include "scenegraph/tests/ImageTestSupport.h"
#include "scenegraph/tests/SpatialTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace lighttest {

// A user of a light that counts the messages it receives by id.
class MessageCounter final : public cCompositionTreeNodeT<cICompositionTreeNode> {
public:
    static cKRAutoRef<MessageCounter> Make() { return cKRAutoRef<MessageCounter>(new MessageCounter); }
    void HandleMessage(uint32_t messageId, uintptr_t, void*, cIKRConnectable*) override { ++counts[messageId]; }
    std::map<uint32_t, int> counts;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

class LightFixture : public spatialtest::SpatialFixture {
protected:
    void SetUp() override {
        SpatialFixture::SetUp();
        mProperties = new imagetest::TestProperties;
        ASSERT_TRUE(mFrameWork->AddSystemService(mProperties));
    }
    void TearDown() override {
        SpatialFixture::TearDown();
        mProperties.Reset();
    }

    // A new light of the class, made through the component system.
    template <class T>
    static cKRAutoRef<T> Make(uint32_t classId) {
        cKRAutoRef<cILight> light;
        EXPECT_TRUE(KRCreateInstance(classId, light.Receive()));
        return cKRAutoRef<T>(dynamic_cast<T*>(light.Get()));
    }

    static cKRResKey KeyOf(uint32_t type) { return cKRResKey{type, 0x7f000001, 5, 0}; }

    // Reads the record into the resource through the scene-graph factory.
    bool ReadRecord(cIKRPersistResource* resource, const sgtest::Bytes& record, uint32_t type) {
        const cKRResKey key = KeyOf(type);
        mSegment->Put(key, record);
        cKRAutoRef<cIKRDBRecord> opened;
        if (!mSegment->OpenRecord(key, opened.Receive(), kKRDBAccessRead) || !opened) return false;
        const bool ok = Factory()->ReadResource(resource, opened);
        mSegment->CloseRecord(opened);
        return ok;
    }
    // Writes the resource through the scene-graph factory; the record's bytes.
    sgtest::Bytes WriteRecord(cIKRPersistResource* resource, uint32_t type) {
        const cKRResKey key = KeyOf(type);
        cKRAutoRef<cIKRDBRecord> created;
        if (!mSegment->CreateRecord(key, created.Receive()) || !created) return {};
        EXPECT_TRUE(Factory()->WriteResource(resource, created));
        mSegment->CloseRecord(created);
        return mSegment->Get(key);
    }
    static cKRAutoRef<cKRSceneGraphResourceFactory> Factory() {
        cKRAutoRef<cKRSceneGraphResourceFactory> factory;
        factory.Adopt(cKRSceneGraphResourceFactory::Get());
        return factory;
    }
    static sgtest::Bytes Encode(const std::vector<std::string>& arguments) {
        return sgtest::FromHex(RunTestScript("sgrecord.py", arguments));
    }

    cKRAutoRef<imagetest::TestProperties> mProperties;
};

}  // namespace lighttest
