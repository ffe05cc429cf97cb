#pragma once
// A framework for the node and extension tests: the component system with the persist
// and scene-graph classes and the test node resource, a resource manager with one memory
// segment, and the scene-graph system started.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/tests/NodeResource.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"
#include "scenegraph/tests/SegmentRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodetest {

using sgtest::Bytes;
using sgtest::FromHex;

class NodeFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        static cKRCOMDirector module(0x7e5a0601);
        static bool linked = false;
        if (!linked) {
            module.AddClass(kTestNodeClass, TestNode::Create);
            module.AddClass(kNodeResourceType, NodeResource::Create);
            KRAddPersistableClass(kTestNodeClass);
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            linked = true;
        }
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment;
        mManager->AddSegment(mSegment);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kNodeResourceType, nullptr);
    }
    void TearDown() override {
        mFrameWork->StopServices(1);
        mSegment.Reset();
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }

    cKRResKey KeyOf(const char* name) { return sgtest::ResourceKey(name, kNodeResourceType); }
    // Writes the resource under its name into the segment; the record's bytes.
    Bytes Save(NodeResource* resource, const char* name) {
        return sgtest::SaveToSegment(mManager, mSegment, resource, name, kNodeResourceType);
    }
    // Reads the record under the name; null when the read failed.
    cKRAutoRef<NodeResource> Load(const char* name, const Bytes& record) {
        return sgtest::LoadFromSegment<NodeResource, cISGResource>(mManager, mSegment, name, kNodeResourceType, record);
    }

    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
};

}  // namespace nodetest
