/*
 * Builds the fixture for tests that open the application's layouts: on top of the control fixture
 * it adds the services that layouts need and keeps a reference to each. Setup links the class
 * directors and then adds the services one by one. Teardown gets rid of the windows first, then
 * shuts the services down in reverse order and releases them. A test stores its layout script in
 * the memory segment through PutLayout and so makes it available to the resource manager under a
 * key.
 */
#pragma once
#include "properties/KPPropertyService.h"
#include "app/ui/NQLayoutLoader.h"
#include "console/NQCheatSystem.h"
#include "controls/tests/ControlTestSupport.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/threads/KRMessageServer2.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemorySegment.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <string>

namespace uitest {

// The control fixture with what the application's layouts need: the layout reader, a
// resource manager over one segment in memory, the application's property service, the
// cheat system and message server 2.
class UiFixture : public ctrltest::ControlFixture {
protected:
    void SetUp() override {
        ctrltest::ControlFixture::SetUp();
        LinkDirectors({KRGetMarkupReaderCOMDirector(), GetKRWinScriptCOMDirector()});
        reader = AddService<cKRWinScriptReader>(cKRWinScriptReader::Create());
        resources = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(resources.Get())));
        segment = new MemorySegment(1);
        resources->AddSegment(segment);
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(properties.Get())));
        cheats = AddService<cNQCheatSystem>(cNQCheatSystem::Create());
        messages2 = AddService<cIKRSystemService>(cKRMessageServer2::Create());
        // Forgotten here and again in teardown, so that no screen size is carried from one test to
        // the next.
        NQForgetScreenSize();
    }
    void TearDown() override {
        keep.clear();
        // The windows go while the services still run, and the flush carries out the deletions
        // that were put off.
        root->DeleteAllChildren();
        manager->FlushDeletions();
        for (cIKRSystemService* service : {static_cast<cIKRSystemService*>(messages2.Get()),
                                           static_cast<cIKRSystemService*>(cheats.Get()),
                                           static_cast<cIKRSystemService*>(properties.Get()),
                                           static_cast<cIKRSystemService*>(resources.Get()),
                                           static_cast<cIKRSystemService*>(reader.Get())})
            if (service) service->Shutdown();
        messages2.Reset();
        cheats.Reset();
        properties.Reset();
        segment.Reset();
        resources.Reset();
        reader.Reset();
        NQForgetScreenSize();
        ctrltest::ControlFixture::TearDown();
    }

    // A layout script stored under the layout id in the group.
    void PutLayout(uint32_t layoutId, const std::string& script, uint32_t group = kNQLayoutGroup) {
        // The key's first part is 0; the group and the layout id must be the ones the layout is
        // later asked for with.
        segment->Put(cKRResKey(0, group, layoutId), std::vector<uint8_t>(script.begin(), script.end()));
    }

    template <class T>
    cKRAutoRef<T> AddService(cIKRUnknown* made) {
        cKRAutoRef<T> service;
        // The casts go by way of cIKRSystemService and are not checked at run time, so the object
        // made must really be a T.
        service.Adopt(static_cast<T*>(static_cast<cIKRSystemService*>(made)));
        service->AddRef();
        EXPECT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(service.Get())));
        EXPECT_TRUE(static_cast<cIKRSystemService*>(service.Get())->Init());
        return service;
    }

    cKRAutoRef<cKRWinScriptReader> reader;
    cKRAutoRef<cKRPersistResourceManager> resources;
    cKRAutoRef<MemorySegment> segment;
    cKRAutoRef<cKPPropertyService> properties;
    cKRAutoRef<cNQCheatSystem> cheats;
    cKRAutoRef<cIKRSystemService> messages2;
};

}  // namespace uitest
