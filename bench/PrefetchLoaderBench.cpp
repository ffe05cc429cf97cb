// Prefetching every record of a real package through the background prefetch loader (worker-thread
// reads, main-thread decompression and resource building) against loading the same
// records one by one through the resource manager. The package (2,000 records of
// 1-8 KB, half of them compressed) is made once in a private temporary folder.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/packagesets/NQPersistSpecLoaderThread.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRecords = 2000;
constexpr uint32_t kType = 0x7e570800;
constexpr uint32_t kFactoryClass = 0x7e570801;

// A resource holding its record's bytes.
class BlobResource final : public cKRPersistResource {
public:
    std::vector<uint8_t> bytes;
};

class BlobFactory final : public cKRPersistResourceFactory {
public:
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        cKRAutoRef<BlobResource> blob(new BlobResource);
        return blob->QueryInterface(iid, out);
    }
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override {
        auto* blob = static_cast<BlobResource*>(resource);
        blob->bytes.resize(stream->GetSize());
        return stream->ReadBytes(blob->bytes.data(), uint32_t(blob->bytes.size()));
    }
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }
};

class Setup {
public:
    Setup() {
        char pattern[] = "/tmp/spec_loader_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        mFolder = pattern;
        const cKRString path(platform::ProgramPathFromHostPath(mFolder + "/bench.package"));
        auto* writer = KRDBSegmentPackedFileOpen(path, true, true);
        if (!writer) std::abort();
        writer->SetCompressAll(true);
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(8192);
        for (uint32_t i = 0; i < kRecords; ++i) {
            const uint32_t size = 1024 + random() % 7168;
            // Even records repeat short runs (they compress), odd ones are noise.
            for (uint32_t b = 0; b < size; ++b) bytes[b] = uint8_t(i % 2 ? random() : (b / 16) % 7);
            keys.push_back(cKRResKey(kType, 0x7f000001, i, 0));
            if (!writer->GetSegment()->WriteRecord(keys.back(), bytes.data(), size)) std::abort();
        }
        if (!KRDBSegmentPackedFileClose(writer)) std::abort();

        framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        manager = new cKRPersistResourceManager;
        framework->AddSystemService(manager);
        manager->RegisterFactory(kFactoryClass, kType, new BlobFactory);
        segment = KRDBSegmentPackedFileOpen(path, true, false);
        if (!segment) std::abort();
        manager->AddSegment(segment->GetSegment());
        manager->SetCachesEnabled(false);
        loader = new cNQPersistSpecLoaderThread;
        if (!loader->Start()) std::abort();
    }
    ~Setup() {
        loader->Stop();
        std::filesystem::remove_all(mFolder);
    }

    cKRFrameWork* framework = nullptr;
    cKRAutoRef<cKRPersistResourceManager> manager;
    cKRDBSegmentPackedFile* segment = nullptr;
    cKRAutoRef<cNQPersistSpecLoaderThread> loader;
    std::vector<cKRResKey> keys;

private:
    std::string mFolder;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_PrefetchPackageRecords(benchmark::State& state) {
    Setup& setup = TheSetup();
    for (auto _ : state) {
        for (const cKRResKey& key : setup.keys) setup.loader->Request(key, true, false, 0, 0, 1);
        while (setup.loader->GetHeldCount() < setup.keys.size()) setup.loader->Serve(0, 1000);
        setup.loader->Clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * setup.keys.size()));
}
BENCHMARK(BM_PrefetchPackageRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same records loaded one by one on the calling thread.
void BM_LoadPackageRecordsDirectly(benchmark::State& state) {
    Setup& setup = TheSetup();
    for (auto _ : state) {
        for (const cKRResKey& key : setup.keys) {
            cKRAutoRef<cIKRPersistResource> resource;
            if (!setup.manager->LoadResourceUncached(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0))
                std::abort();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * setup.keys.size()));
}
BENCHMARK(BM_LoadPackageRecordsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second reference: the same direct loads keeping every resource until all are
// loaded, as the prefetch holds every result for Get. Holding 2,000 results costs fresh
// memory whichever way they were loaded.
void BM_LoadPackageRecordsDirectlyKept(benchmark::State& state) {
    Setup& setup = TheSetup();
    std::vector<cKRAutoRef<cIKRPersistResource>> kept(setup.keys.size());
    for (auto _ : state) {
        for (size_t i = 0; i < setup.keys.size(); ++i) {
            if (!setup.manager->LoadResourceUncached(setup.keys[i], cIKRPersistResource::kIID, kept[i].ReceiveVoid(),
                                                     0, 0))
                std::abort();
        }
        for (cKRAutoRef<cIKRPersistResource>& resource : kept) resource.Reset();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * setup.keys.size()));
}
BENCHMARK(BM_LoadPackageRecordsDirectlyKept)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(
        argc, argv,
        {{"BM_PrefetchPackageRecords/real_time", "BM_LoadPackageRecordsDirectly/real_time"},
         {"BM_PrefetchPackageRecords/real_time", "BM_LoadPackageRecordsDirectlyKept/real_time"}});
}
