// The part catalog's first search over 2,000 part records in 20 game skin packages (the
// index build: the packages opened, every record loaded as its item with its key list
// and indexed, then the search) against reading the same records' property sets alone
// from the same packages, in one run. Goal: the index adds at most half.
#include "properties/KRPropertySetSerializer.h"
#include "bench/BenchRatio.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/parts/NQPartItem.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/parts/NQPartKeyFilter.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRPropertySet.h"
#include "platform/tests/TempFolder.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/tests/FoldersApp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Together with the next constant this makes 2,000 records, the number both benchmarks check for
// at the end.
constexpr int kPackages = 20;
constexpr int kRecordsPerPackage = 100;
constexpr uint32_t kGroup = 0x2c17b74a;

// What both benchmarks share: the folders on disk, the manager that opens packages and the catalog
// that searches them. World() fills it in once.
struct sWorld {
    TempFolder root;
    // They end in a backslash, so a file name can be appended directly.
    std::vector<std::string> folders;  // program paths, one package each
    cKRAutoRef<cNQPersistSystem> manager;
    cKRAutoRef<cNQPartCatalog> catalog;
};

// Marked as not returning, so that set-up code can go on after a check without an else branch.
[[noreturn]] void Fail(const char* what, const std::string& where) {
    std::fprintf(stderr, "%s: %s\n", what, where.c_str());
    std::abort();
}

// Removes every segment from the manager, so that the next build opens the packages afresh.
void ForgetPackages(sWorld& world) {
    // Collected first and removed afterwards, because removing segments while walking them by
    // index would shift the indexes. The references in the list are what the second loop uses to
    // close a segment after the manager has let it go.
    std::vector<cKRAutoRef<cIKRDBSegment>> opened;
    for (uint32_t i = 0, count = world.manager->GetSegmentCount(); i < count; ++i)
        if (cIKRDBSegment* segment = world.manager->GetSegmentByIndex(i)) opened.emplace_back(segment);
    for (auto& segment : opened) {
        world.manager->RemoveSegment(segment);
        segment->Close();
    }
}

// Every kind in turn, for adult women, with a name and the outfit and tones a package's
// items carry.
void WritePackage(sWorld& world, const std::string& folder, int package) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!world.manager->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), 1, cKRString(folder),
                                    cKRString("Skins"), 1, true))
        Fail("the package does not open", folder);
    cIKRDBSegment* segment = mapper->GetSegment();
    const auto& types = cNQPartItemFactory::Types();
    for (int i = 0; i < kRecordsPerPackage; ++i) {
        // Numbers the records through all packages: record 7 of package 3 is 307 and gets the
        // instance 0x1000 + 307 = 0x1133. No two packages share a key.
        const int n = package * kRecordsPerPackage + i;
        // Cycles through the factory's types by the running number, so the sequence carries on
        // from one package into the next.
        const uint32_t type = types[size_t(n) % types.size()];
        cKRAutoRef<cINQPartItem> item(cNQPartItemFactory::MakePartItem(type));
        auto* part = static_cast<cNQPartItem*>(item.Get());
        // FindSkins() is called with the same 0x08 and 0x02 in the search benchmark. Change them
        // together, or the search looks for parts that were not written.
        part->SetAge(0x08);
        part->SetGender(0x02);
        part->SetSpecies(1);
        part->SetName(("part " + std::to_string(n)).c_str());
        const cKRResKey key(type, kGroup, 0x1000 + uint32_t(n), 0);
        item->SetKey(key);
        if (!world.manager->SaveResource(item, key, segment)) Fail("a record is not saved", folder);
    }
    // World() closes these segments through ForgetPackages() once all are written, so the records
    // are put into the file here.
    segment->Flush();
}

// The order matters: the framework and its COM system come first, then the directors that supply
// classes, the app with the folder list, the manager, and the catalog. The packages are written
// through the manager last and then forgotten, so that neither benchmark starts with them open.
sWorld& World() {
    static sWorld* world = [] {
        auto* made = new sWorld;
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        auto* app = new FoldersApp;
        for (int p = 0; p < kPackages; ++p) {
            const std::string name = "Pack" + std::to_string(p) + "/Skins";
            // The same folder in two notations: a host path with a slash to create it, and below
            // it the program path with backslashes that the app and the manager receive.
            std::filesystem::create_directories(made->root.HostPath(name));
            made->folders.push_back(made->root.Program("Pack" + std::to_string(p) + "\\Skins") + "\\");
        }
        app->Set(cNQPartCatalog::kSkinsDirectory, made->folders);
        KRSetApp(app);
        made->manager.Adopt(cNQPersistSystem::Make());
        if (!made->manager->Init() || !framework->AddSystemService(made->manager))
            Fail("the resource manager does not start", made->root.Host());
        made->catalog.Adopt(static_cast<cNQPartCatalog*>(static_cast<cIKRSystemService*>(cNQPartCatalog::Create())));
        made->catalog->AddRef();
        // The source hands out one constant id. It lies outside the instances of the written
        // records, which run from 0x1000 to 0x17cf.
        made->catalog->SetIdSource([](uint32_t* out) {
            *out = 0x100000;
            return true;
        });
        if (!made->catalog->Init()) Fail("the catalog does not start", made->root.Host());
        for (int p = 0; p < kPackages; ++p) WritePackage(*made, made->folders[size_t(p)], p);
        ForgetPackages(*made);
        return made;
    }();
    return *world;
}

// The baseline: for each package it opens the file, lists the keys that pass the part filter,
// reads each record and parses its property set. It goes straight to the segments, past the
// manager and the catalog, so the difference between the two times is what items, key lists and
// index add.
void BM_PropertySetsAlone(benchmark::State& state) {
    sWorld& world = World();
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    cKRAutoRef<cNQPartKeyFilter> filter(new cNQPartKeyFilter);
    std::vector<uint8_t> bytes;
    uint64_t records = 0;
    for (auto _ : state) {
        uint64_t count = 0;
        // Reset in each pass, so that the check after the loop sees the count of one pass and not
        // a sum that grows with the iterations.
        records = 0;
        for (const std::string& folder : world.folders) {
            // The file name comes from the name "Skins" under which WritePackage() opened the
            // package; the two must agree.
            cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
            if (!segment->Init() || !segment->SetPath(cKRString(folder + "Skins.package")) ||
                !segment->Open(true, false))
                std::abort();
            cKRResKeyList keys;
            segment->GetRecordKeys(&keys, filter);
            for (const cKRResKey& key : keys) {
                // One vector serves all records. It grows to the largest one and keeps that
                // capacity, so later resizes seldom allocate.
                bytes.resize(size_t(segment->GetRecordSize(key)));
                uint32_t size = uint32_t(bytes.size());
                segment->ReadRecord(key, bytes.data(), size);
                cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
                stream->WriteBytes(bytes.data(), size);
                cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
                serializer->GetBinary().Read(stream->GetIStream(), set.Get());
                count += set->Count();
                ++records;
            }
            segment->Close();
            segment->Shutdown();
        }
        benchmark::DoNotOptimize(count);
    }
    // A pass that missed records would look fast, so the result is reported as an error unless
    // exactly 2,000 were parsed.
    if (records != uint64_t(kPackages) * kRecordsPerPackage) state.SkipWithError("records missing");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackages * kRecordsPerPackage);
}
BENCHMARK(BM_PropertySetsAlone)->Unit(benchmark::kMillisecond);

void BM_PartCatalogFirstSearch(benchmark::State& state) {
    sWorld& world = World();
    std::vector<cINQPartSkin*> skins;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the catalog and the manager back to their state before a first search, with the
        // clock stopped. Without both calls later iterations would time a search over an index or
        // packages already at hand.
        world.catalog->Reset();
        ForgetPackages(world);
        state.ResumeTiming();
        // The search that sets off the index build, so this one call carries the opening, loading
        // and indexing as well.
        world.catalog->FindSkins(skins, 0x08, 0x02, nullptr, nullptr, 1, 0, 0, nullptr);
        benchmark::DoNotOptimize(skins.data());
    }
    // Shows that the last search indexed all 2,000 records; the number of skins found is a
    // separate figure, reported as a counter.
    if (world.catalog->GetItemCount() != uint32_t(kPackages * kRecordsPerPackage)) state.SkipWithError("items missing");
    state.counters["skins"] = double(skins.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackages * kRecordsPerPackage);
}
BENCHMARK(BM_PartCatalogFirstSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The ratio is the catalog's time against the property sets alone, which is the figure the
    // goal at the top speaks of.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_PartCatalogFirstSearch", "BM_PropertySetsAlone"}});
}
