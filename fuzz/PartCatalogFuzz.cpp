// Indexes a game skin package made of arbitrary bytes as the part catalog's first search
// does, then runs its searches: nothing may run out of bounds, the catalog holds no more
// items than the package has records, and the package is left exactly as it was (the
// catalog only reads the game's packages).
#include "FuzzOptions.h"
#include "FuzzScratch.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/Drives.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/tests/FoldersApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// No index form stores a record's entry in fewer bytes than this.
constexpr size_t kIndexEntryBytes = 8;

const std::string& Folder() {
    static const cKRFuzzScratch folder("part_catalog_fuzz_", "/");
    return folder.Path();
}

std::string PackagePath() { return Folder() + "Skins.package"; }

struct sWorld {
    cKRAutoRef<cNQPersistSystem> manager;
    cKRAutoRef<cNQPartCatalog> catalog;
};

// A framework with the game resource manager over an application whose skins folder is
// the fuzz folder, and the catalog started on it.
sWorld& World() {
    static sWorld world = [] {
        sWorld made;
        mkdir(Folder().c_str(), 0700);
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        auto* app = new FoldersApp;
        app->Set(cNQPartCatalog::kSkinsDirectory, {platform::ProgramPathFromHostPath(Folder())});
        KRSetApp(app);
        made.manager.Adopt(cNQPersistSystem::Make());
        if (!made.manager->Init() || !framework->AddSystemService(made.manager)) abort();
        made.catalog.Adopt(static_cast<cNQPartCatalog*>(static_cast<cIKRSystemService*>(cNQPartCatalog::Create())));
        made.catalog->AddRef();
        made.catalog->SetIdSource([](uint32_t* out) {
            *out = 0x1000;
            return true;
        });
        if (!made.catalog->Init()) abort();
        return made;
    }();
    return world;
}

// Forgets the package, so that the next input is opened afresh.
void ForgetPackage(sWorld& world) {
    world.catalog->Reset();
    std::vector<cKRAutoRef<cIKRDBSegment>> opened;
    for (uint32_t i = 0, count = world.manager->GetSegmentCount(); i < count; ++i)
        if (cIKRDBSegment* segment = world.manager->GetSegmentByIndex(i)) opened.emplace_back(segment);
    for (auto& segment : opened) {
        world.manager->RemoveSegment(segment);
        segment->Close();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sWorld& world = World();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(PackagePath(), std::ios::binary | std::ios::trunc) << bytes;
    world.catalog->Reindex();
    if (world.catalog->GetItemCount() > size / kIndexEntryBytes) abort();
    std::vector<cINQPartSkin*> skins;
    world.catalog->FindSkins(skins, 0x7f, 0x03, nullptr, nullptr, 0, 0, 0, nullptr);
    world.catalog->FindSkins(skins, 0x08, 0x02, nullptr, nullptr, 1, 0x02, 0x81, nullptr);
    std::vector<cINQPartItem*> overlays;
    world.catalog->FindOverlays(overlays, 0x7f, 0x03, 0, nullptr, nullptr, nullptr, 0);
    std::vector<cINQPartSkinTone*> tones;
    world.catalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    std::vector<cINQPartFaceModifier*> modifiers;
    world.catalog->FindFaceModifiers(modifiers, 0x7f, 0x03, 0);
    if (skins.size() + overlays.size() + tones.size() + modifiers.size() > world.catalog->GetItemCount()) abort();
    ForgetPackage(world);
    std::ifstream in(PackagePath(), std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != bytes) abort();
    return 0;
}
