// Discovery of a user-data folder of 500 packages (20 records each, written by the
// project's own packed-file writer) through the game resource manager: a cold scan reads
// every package's index and writes "Groups.cache"; a warm scan takes the group lists from
// that cache. The reference reads every byte of the same files.
#include "bench/BenchRatio.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "console/NQDirectoryManager.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPackages = 500;
constexpr uint32_t kRecordsPerPackage = 20;

// An application whose directory manager knows the user-data folder the benchmark made.
class BenchApp final : public cKRApp, public cNQDirectoryManager {
public:
    BenchApp() : cKRApp(0x7e570900, "bench") {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQDirectoryManager::kIID) return cNQDirectoryManager::QueryInterface(iid, out);
        return cKRApp::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }
    bool RegisterRoots() override { return true; }
};

class Setup {
public:
    Setup() {
        char pattern[] = "/tmp/package_discovery_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        std::vector<uint8_t> bytes(512);
        for (uint32_t p = 0; p < kPackages; ++p) {
            const std::string host = folder + "/Sets" + std::to_string(p % 10) + "/set" + std::to_string(p) + ".package";
            std::filesystem::create_directories(std::filesystem::path(host).parent_path());
            files.push_back(host);
            auto* writer = KRDBSegmentPackedFileOpen(cKRString(platform::ProgramPathFromHostPath(host)), true, true);
            if (!writer) std::abort();
            for (uint32_t r = 0; r < kRecordsPerPackage; ++r) {
                for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = uint8_t(p * 31 + r * 7 + b);
                const cKRResKey key(0x4f424a44, 0xffffffff, r + 1, 0);
                if (!writer->GetSegment()->WriteRecord(key, bytes.data(), uint32_t(bytes.size()))) std::abort();
            }
            if (!KRDBSegmentPackedFileClose(writer)) std::abort();
        }
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        auto* app = new BenchApp;
        app->RegisterDirectory(kNQDirUserData, 0, (platform::ProgramPathFromHostPath(folder) + "/").c_str(), false,
                               kNQAllProducts);
        KRSetApp(app);
    }
    ~Setup() { std::filesystem::remove_all(folder); }

    // One whole scan by a new manager, as a start of the program makes it.
    void Scan() {
        cKRAutoRef<cNQPersistSystem> manager;
        manager.Adopt(cNQPersistSystem::Make());
        manager->Init();
        manager->OpenResources(kNQCategoryUserData);
        if (manager->GetRegisteredSegments().size() != kPackages) std::abort();
        manager->Shutdown();
    }
    void ForgetGroupsCache() { std::filesystem::remove(folder + "/Groups.cache"); }

    std::string folder;
    std::vector<std::string> files;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ColdScan(benchmark::State& state) {
    Setup& setup = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        setup.ForgetGroupsCache();
        state.ResumeTiming();
        setup.Scan();
    }
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond);

void BM_WarmScan(benchmark::State& state) {
    Setup& setup = TheSetup();
    setup.Scan();  // leaves the cache behind
    for (auto _ : state) setup.Scan();
}
BENCHMARK(BM_WarmScan)->Unit(benchmark::kMillisecond);

// Reference: every byte of the same files, read with the C library.
void BM_ReadSameBytes(benchmark::State& state) {
    Setup& setup = TheSetup();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& path : setup.files) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) std::abort();
            for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) total += n;
            std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_ColdScan", "BM_ReadSameBytes"}, {"BM_WarmScan", "BM_ReadSameBytes"}});
}
