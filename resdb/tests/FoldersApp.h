#pragma once
#include "framework/com/KRApp.h"
#include "framework/com/KRCOM.h"
#include "resdb/packagesets/INQDirectoryManager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// An application whose directory manager answers the folders a test gives it, each with
// the products it belongs to: an id's path is its first one of the asked products, its
// list all of them. Nothing has an override.
class FoldersApp final : public cKRApp, public cINQDirectoryManager {
public:
    FoldersApp() : cKRApp(0x7e570600, "test") {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQDirectoryManager::kIID) return KRAnswerInterface<cINQDirectoryManager>(this, out);
        return cKRApp::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }

    void Set(uint32_t id, const std::vector<std::string>& paths, uint32_t mask = kNQAllProducts) {
        for (const auto& path : paths) mFolders[id].push_back({cKRString(path), mask});
    }
    void RegisterDirectory(uint32_t id, uint32_t, const char* path, bool, uint32_t mask) override {
        if (path)
            mFolders[id].push_back({cKRString(path), mask});
        else
            mFolders.erase(id);
    }
    bool GetDirectoryPath(uint32_t id, cIKRString* out, bool, bool, uint32_t mask) override {
        for (const auto& [path, products] : mFolders[id])
            if ((products & mask) != 0) {
                *out = path;
                return true;
            }
        out->AssignCString("");
        return false;
    }
    bool GetDirectoryPathList(uint32_t id, tNQPathList* out, bool, bool, uint32_t mask) override {
        out->clear();
        for (const auto& [path, products] : mFolders[id])
            if ((products & mask) != 0) out->push_back(path);
        return !out->empty();
    }
    bool HasOverride(uint32_t) override { return false; }
    bool IsPathOutsideOverrides(const cIKRString&) override { return true; }
    bool IsDirectoryOutsideOverrides(uint32_t) override { return true; }
    void Reserved(uintptr_t) override {}
    bool ResolvePath(uint32_t id, cIKRString& out, bool passThrough, bool generalOnly, uint32_t mask) override {
        return GetDirectoryPath(id, &out, passThrough, generalOnly, mask);
    }
    bool ResolvePathList(uint32_t id, tNQPathList& out, bool passThrough, bool generalOnly, uint32_t mask) override {
        return GetDirectoryPathList(id, &out, passThrough, generalOnly, mask);
    }
    bool RegisterRoots() override { return true; }
    bool RegisterGameRoots() override { return true; }
    bool RegisterDefaultDirectories() override { return true; }

private:
    ~FoldersApp() override = default;

    std::map<uint32_t, std::vector<std::pair<cKRString, uint32_t>>> mFolders;
};
