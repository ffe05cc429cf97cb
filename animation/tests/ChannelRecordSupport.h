#pragma once
// Records of animation objects for the tests and the fuzz target: a holder resource whose
// block embeds one object, and a framework with the persist, scene-graph and animation
// classes and a resource manager over one memory segment.
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/tests/ChannelHolderResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"
#include "scenegraph/tests/SegmentRoundTrip.h"

#include <gtest/gtest.h>

#include <string>

namespace animtest {

using sgtest::Bytes;
using sgtest::FromHex;

// Links the directors once into the process's component system.
inline void LinkAnimationDirectors() {
    static cKRCOMDirector module(0x7e5a0a02);
    static bool linked = false;
    if (linked) return;
    module.AddClass(kHolderType, HolderResource::Create);
    KRGetCOMDirector()->AddDirector(&module);
    KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
    KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
    KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
    KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    linked = true;
}

class ChannelRecordFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkAnimationDirectors();
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment;
        mManager->AddSegment(mSegment);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kHolderType, nullptr);
    }
    void TearDown() override {
        mFrameWork->StopServices(1);
        mSegment.Reset();
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }

    // The encoder's record of a holder named "x" with that object.
    static Bytes Encoded(const std::string& object, const std::string& bad = "") {
        std::vector<std::string> arguments{"anim", "x", object};
        if (!bad.empty()) arguments.push_back("bad=" + bad);
        return FromHex(RunTestScript("sgrecord.py", arguments));
    }
    // The record of a holder named "x" holding object.
    Bytes Save(cIKRSerializable* object) {
        cKRAutoRef<HolderResource> holder(new HolderResource);
        holder->object = object;
        return sgtest::SaveToSegment(mManager, mSegment, holder, "x", kHolderType);
    }
    // The object the record holds, asked for Interface; null when the read failed.
    template <class Interface>
    cKRAutoRef<Interface> Load(const Bytes& record) {
        cKRAutoRef<HolderResource> holder =
            sgtest::LoadFromSegment<HolderResource, cISGResource>(mManager, mSegment, "x", kHolderType, record);
        cKRAutoRef<Interface> object;
        if (holder && holder->object) holder->object->QueryInterface(Interface::kIID, object.ReceiveVoid());
        return object;
    }

    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
};

}  // namespace animtest
