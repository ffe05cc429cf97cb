// The file object's buffering against plain read(), and directory listings against
// std::filesystem. Each reference runs in the same process on the same files.
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 4 << 20;
constexpr int kListedFiles = 10000;

// Fixture folder made once per run and removed at exit.
struct Fixture {
    std::string host;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "krfilesbench-XXXXXX").string();
        host = mkdtemp(pattern.data()) ? pattern : std::string();
        std::string bytes(kFileSize, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
        std::ofstream(host + "/data.bin", std::ios::binary) << bytes;
        fs::create_directory(host + "/many");
        for (int i = 0; i < kListedFiles; ++i) std::ofstream(host + "/many/file" + std::to_string(i) + ".package");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(host, ec);
    }
    std::string Program(const std::string& leaf) const { return platform::ProgramPathFromHostPath(host + "/" + leaf); }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

void BM_SmallReadsThroughFile(benchmark::State& state) {
    const uint32_t chunk = uint32_t(state.range(0));
    std::string path = Files().Program("data.bin");
    char buffer[256];
    for (auto _ : state) {
        cKRFile file(path.c_str());
        file.SetBufferSizes(4096, 0);
        if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) state.SkipWithError("open");
        uint64_t total = 0;
        while (file.Read(buffer, chunk)) total += chunk;
        benchmark::DoNotOptimize(total);
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_SmallReadsThroughFile)->Arg(16)->Arg(64);

void BM_SmallReadsPlainRead(benchmark::State& state) {
    const size_t chunk = size_t(state.range(0));
    std::string path = Files().host + "/data.bin";
    char buffer[256];
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) state.SkipWithError("open");
        uint64_t total = 0;
        ssize_t n;
        while ((n = read(fd, buffer, chunk)) > 0) total += uint64_t(n);
        benchmark::DoNotOptimize(total);
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_SmallReadsPlainRead)->Arg(16)->Arg(64);

void BM_SmallReadsStdio(benchmark::State& state) {
    const size_t chunk = size_t(state.range(0));
    std::string path = Files().host + "/data.bin";
    char buffer[256];
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) state.SkipWithError("open");
        uint64_t total = 0;
        while (fread(buffer, 1, chunk, f) == chunk) total += chunk;
        benchmark::DoNotOptimize(total);
        fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_SmallReadsStdio)->Arg(16)->Arg(64);

void BM_ListDirectoryList(benchmark::State& state) {
    cKRString folder(Files().Program("many").c_str());
    for (auto _ : state) {
        cKRDirectoryList list(folder, true);
        if (list.GetEntryCount() != uint32_t(kListedFiles)) state.SkipWithError("count");
        benchmark::DoNotOptimize(list.GetEntryCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListedFiles);
}
BENCHMARK(BM_ListDirectoryList)->Unit(benchmark::kMillisecond);

void BM_ListFindFirst(benchmark::State& state) {
    cKRString pattern((Files().Program("many") + "\\*.PACKAGE").c_str());
    for (auto _ : state) {
        int count = 0;
        if (sKRFindData* find = KRFindFirst(pattern)) {
            do {
                count += find->isDirectory ? 0 : 1;
            } while (KRFindNext(find));
            KRFindClose(find);
        }
        if (count != kListedFiles) state.SkipWithError("count");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListedFiles);
}
BENCHMARK(BM_ListFindFirst)->Unit(benchmark::kMillisecond);

void BM_ListStdFilesystem(benchmark::State& state) {
    std::string folder = Files().host + "/many";
    for (auto _ : state) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            count += entry.is_directory() ? 0 : 1;
            benchmark::DoNotOptimize(name);
        }
        if (count != kListedFiles) state.SkipWithError("count");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListedFiles);
}
BENCHMARK(BM_ListStdFilesystem)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
