#pragma once
#include "resdb/INQDirectoryManager.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "resdb/KRDBSegmentPackedFile.h"
#include "resdb/NQPersistSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An application whose directory manager answers the folders the test gives it: the
// first path of an id is its path, all of them its list.
class FoldersApp final : public cKRApp, public cINQDirectoryManager {
public:
    FoldersApp() : cKRApp(0x7e570600, "test") {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQDirectoryManager::kIID) return KRAnswerInterface<cINQDirectoryManager>(this, out);
        return cKRApp::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }
    void Set(uint32_t id, std::vector<std::string> paths, uint32_t mask = kNQAllProducts) {
        for (auto& path : paths) mFolders[id].push_back({cKRString(path), mask});
    }
    bool GetDirectoryPathList(uint32_t id, tNQPathList* out, bool, bool, uint32_t mask) override {
        out->clear();
        for (const auto& [path, products] : mFolders[id])
            if ((products & mask) != 0) out->push_back(path);
        return !out->empty();
    }
    bool GetDirectoryPath(uint32_t id, cIKRString* out, bool, bool, uint32_t) override {
        auto it = mFolders.find(id);
        if (it == mFolders.end() || it->second.empty()) return false;
        *out = it->second.front().first;
        return true;
    }
    void RegisterDirectory(uint32_t, uint32_t, const char*, bool, uint32_t) override {}
    bool HasOverride(uint32_t) override { return false; }
    bool IsPathOutsideOverrides(const cIKRString&) override { return true; }
    bool IsDirectoryOutsideOverrides(uint32_t) override { return true; }
    void Reserved(uintptr_t) override {}
    bool ResolvePath(uint32_t, cIKRString&, bool, bool, uint32_t) override { return false; }
    bool ResolvePathList(uint32_t, tNQPathList&, bool, bool, uint32_t) override { return false; }
    bool RegisterRoots() override { return true; }
    bool RegisterGameRoots() override { return true; }
    bool RegisterDefaultDirectories() override { return true; }

private:
    std::map<uint32_t, std::vector<std::pair<cKRString, uint32_t>>> mFolders;
};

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
