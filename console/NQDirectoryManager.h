#pragma once
#include "resdb/packagesets/INQDirectoryManager.h"

#include <map>
#include <vector>

// The directory maps and their lookups. The application object derives from it and
// supplies reference counting and RegisterRoots. Everything runs on the main thread.
class cNQDirectoryManager : public cINQDirectoryManager {
public:
    // Answers kIID with itself.
    bool QueryInterface(uint32_t iid, void** out) override;

    void RegisterDirectory(uint32_t id, uint32_t parentId, const char* path, bool override,
                           uint32_t productMask) override;
    bool GetDirectoryPath(uint32_t id, cIKRString* out, bool passThrough, bool generalOnly,
                          uint32_t productMask) override;
    bool GetDirectoryPathList(uint32_t id, tNQPathList* out, bool passThrough, bool generalOnly,
                              uint32_t productMask) override;
    bool HasOverride(uint32_t id) override;
    bool IsPathOutsideOverrides(const cIKRString& path) override;
    bool IsDirectoryOutsideOverrides(uint32_t id) override;
    void Reserved(uintptr_t) override {}
    ~cNQDirectoryManager() override = default;
    bool ResolvePath(uint32_t id, cIKRString& out, bool passThrough, bool generalOnly, uint32_t mask) override;
    bool ResolvePathList(uint32_t id, tNQPathList& out, bool passThrough, bool generalOnly, uint32_t mask) override;
    bool RegisterGameRoots() override;
    bool RegisterDefaultDirectories() override;

private:
    struct sEntry {
        cKRString text;
        uint32_t mask;
    };
    struct sRecord {
        uint32_t parentId = 0;
        std::vector<sEntry> entries;  // in registration order
    };
    using tMap = std::map<uint32_t, sRecord>;

    const sRecord* FindRecord(uint32_t id, bool generalOnly) const;
    // The folder of product 0 or 1 for RegisterGameRoots.
    cKRString ProductFolder(uint32_t product, const cKRString& applicationFolder, const cKRString& installFolder);

    tMap mGeneral;
    tMap mOverrides;
};

// The folder above the last path component "out" of a build tree (".../out/Release/" gives
// "..."), or false when no component is exactly "out".
bool NQFolderAboveBuildOutput(const cIKRString& folder, cIKRString& out);
