#pragma once
#include "resdb/tests/FoldersApp.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRStringRefResource.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Registers the string reference class with the component system (the persistence
// module's director, which registers it in the program, is not linked in these tests).
inline bool LinkStringRefClass() {
    static cKRCOMDirector module(0x7e570425);
    static const bool linked = [] {
        module.AddClass(cKRStringRefResource::kCLSID, cKRStringRefResource::Create);
        KRGetCOMDirector()->AddDirector(&module);
        return true;
    }();
    return linked;
}

struct sTestRecord {
    cKRResKey key;
    std::vector<uint8_t> bytes;
};

// A record as the game's object records are laid out: a 64-byte name, then the body.
inline std::vector<uint8_t> NamedRecord(const std::string& name, std::vector<uint8_t> body = {1, 2, 3}) {
    std::vector<uint8_t> bytes(64 + body.size(), 0);
    std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), 64));
    std::copy(body.begin(), body.end(), bytes.begin() + 64);
    return bytes;
}

// Writes a package with the project's own packed-file writer; keys are stored as given.
inline bool WritePackage(const std::string& programPath, const std::vector<sTestRecord>& records) {
    auto* segment = new cKRDBSegmentPackedFile;
    segment->AddRef();
    bool ok = segment->Init() && segment->SetPath(cKRString(programPath)) && segment->Open(true, true);
    for (const auto& record : records)
        ok = ok && segment->WriteRecord(record.key, record.bytes.data(), uint32_t(record.bytes.size()));
    ok = ok && segment->Close();
    segment->Shutdown();
    segment->Release();
    return ok;
}

// A framework with the game resource manager running as its service, over an application
// whose folders lie in a temporary folder.
class GameManagerTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_FALSE(mRoot.Host().empty());
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        mApp = new FoldersApp;
        KRSetApp(mApp);
    }
    // Starts the manager once the test has given the application its folders.
    void StartManager() {
        mManager.Adopt(cNQPersistSystem::Make());
        ASSERT_TRUE(mManager->Init());
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
    }
    void StopManager() {
        if (!mManager) return;
        mManager->Shutdown();
        mFrameWork->RemoveSystemService(mManager);
        mManager.Reset();
    }
    void TearDown() override {
        StopManager();
        KRSetApp(nullptr);
        FrameWorkFixture::TearDown();
    }
    // Creates the host folder and answers its program path.
    std::string Folder(const std::string& name) {
        std::string host = name;
        std::replace(host.begin(), host.end(), '\\', '/');
        std::filesystem::create_directories(mRoot.HostPath(host));
        return mRoot.Program(name);
    }
    std::string Program(const std::string& name) const { return mRoot.Program(name); }
    std::string Host(const std::string& name) const { return mRoot.HostPath(name); }

    TempFolder mRoot;
    FoldersApp* mApp = nullptr;
    cKRAutoRef<cNQPersistSystem> mManager;
};
