// Reads arbitrary bytes as the user-data folder's groups cache (each package's group lists,
// kept between runs) while the game resource manager registers the folder's packages:
// whatever the cache holds, every package is registered, and a cache that cannot be
// trusted only costs the lists being computed again.
//
// Input: the cache record's bytes.
#include "FuzzOptions.h"
#include "FuzzScratch.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/tests/FoldersApp.h"

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr cKRResKey kGroupsCacheKey{0x54535053, 1, 1, 0};  // 'SPST'
constexpr uint32_t kObjectType = 0x4f424a44;               // 'OBJD'
constexpr uint32_t kLocalGroup = 0xffffffff;
constexpr const char* kPackages[] = {"Chair.package", "Lamp.package"};
constexpr uint32_t kPackageCount = sizeof kPackages / sizeof kPackages[0];
// The packages' modification time, fixed so that a seed's cache entries can match it.
constexpr time_t kPackageTime = 1700000000;

const std::string& Folder() {
    static const cKRFuzzScratch folder("groups_cache_fuzz_", "/");
    return folder.Path();
}

cKRString ProgramPath(const std::string& name) {
    return cKRString(std::string_view(platform::ProgramPathFromHostPath(Folder() + name)));
}

bool WriteRecord(const std::string& name, const cKRResKey& key, const void* data, size_t size) {
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    segment->Init();
    segment->SetPath(ProgramPath(name));
    if (!segment->Open(true, true)) return false;
    bool written = segment->WriteRecord(key, data, uint32_t(size));
    written &= segment->Close();
    segment->Shutdown();
    return written;
}

// A framework over an application whose user-data folder holds two small packages.
cKRFrameWork* FrameWork() {
    static cKRFrameWork* framework = [] {
        mkdir(Folder().c_str(), 0700);
        for (uint32_t i = 0; i < kPackageCount; ++i) {
            const char byte = char('a' + i);
            if (!WriteRecord(kPackages[i], {kObjectType, kLocalGroup, i + 1, 0}, &byte, 1)) abort();
            const utimbuf times{kPackageTime, kPackageTime};
            if (utime((Folder() + kPackages[i]).c_str(), &times) != 0) abort();
        }
        auto* made = new cKRFrameWork;
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        auto* app = new FoldersApp;
        app->Set(kNQDirUserData, {platform::ProgramPathFromHostPath(Folder())});
        KRSetApp(app);
        return made;
    }();
    return framework;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 12); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRFrameWork* framework = FrameWork();
    const std::string cache = Folder() + "Groups.cache";
    unlink(cache.c_str());
    if (!WriteRecord("Groups.cache", kGroupsCacheKey, data, size)) abort();
    cKRAutoRef<cNQPersistSystem> manager;
    manager.Adopt(cNQPersistSystem::Make());
    if (!manager->Init() || !framework->AddSystemService(manager)) abort();
    if (!manager->OpenResources(kNQCategoryUserData)) abort();
    if (manager->GetRegisteredSegments().size() != kPackageCount) abort();
    if (manager->GetGroupListsReused() + manager->GetGroupListsComputed() != kPackageCount) abort();
    manager->Shutdown();
    framework->RemoveSystemService(manager);
    return 0;
}
