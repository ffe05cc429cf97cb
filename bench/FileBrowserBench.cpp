// The file browser's listing of a 10,000-file folder (the entries it collects and sorts by
// its settings) against readdir() and std::sort of the same names, in the same run.
#include "bench/BenchRatio.h"
#include "controls/KRWinFileBrowser.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times the browser's collect and sort calls, and a plain opendir, readdir and std::sort loop,
// over one temporary folder. Folder creates it on first use and the fixture's destructor removes
// it when the process exits. The browser is given a program path ending in a backslash and the
// reference the host path, both for the same folder.
constexpr int kFiles = 10000;
constexpr int kFolders = 50;

// The folder, made once per run and removed at exit: files of mixed case and extensions,
// and a few sub-folders.
struct Fixture {
    std::string host;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "krbrowserbench-XXXXXX").string();
        host = mkdtemp(pattern.data()) ? pattern : std::string();
        static const char* const kExtensions[] = {".txt", ".TXT", ".package", ".Png", ".doc"};
        // As 7,919 and 10,000 share no factor, the product's remainder takes each number once, so
        // the names are all different and are created out of order: i = 1 makes file7919.TXT and i
        // = 2 makes file5838.package. The largest product, 79,182,081, fits an int.
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(host + "/" + (i % 3 ? "file" : "File") + std::to_string((i * 7919) % kFiles) +
                          kExtensions[i % 5]);
        for (int i = 0; i < kFolders; ++i) fs::create_directory(host + "/folder" + std::to_string(i));
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(host, ec);
    }
};

Fixture& Folder() {
    static Fixture fixture;
    return fixture;
}

void BM_FileBrowserListAndSort(benchmark::State& state) {
    const cKRString directory((platform::ProgramPathFromHostPath(Folder().host) + "\\").c_str());
    const sKRFileBrowserListing listing;
    std::vector<sKRFileBrowserEntry> entries;
    for (auto _ : state) {
        KRFileBrowserCollectEntries(directory, listing, entries);
        KRFileBrowserSortEntries(entries, cIKRWinFileBrowser::kSortNameAscending,
                                 cIKRWinFileBrowser::kSortExtensionAscending,
                                 cIKRWinFileBrowser::kDirectoriesTopAscending);
        benchmark::DoNotOptimize(entries.data());
    }
    // The vector is reused across iterations, so the count also shows that collecting replaces the
    // previous entries instead of adding to them.
    if (entries.size() != size_t(kFiles + kFolders + 1)) state.SkipWithError("wrong entry count");
}
BENCHMARK(BM_FileBrowserListAndSort)->Unit(benchmark::kMillisecond);

// readdir() also returns "." and "..", so each pass sorts 10,052 names.
void BM_ReaddirAndSort(benchmark::State& state) {
    std::vector<std::string> names;
    for (auto _ : state) {
        names.clear();
        DIR* dir = opendir(Folder().host.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr) names.emplace_back(e->d_name);
        if (dir) closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_ReaddirAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_FileBrowserListAndSort", "BM_ReaddirAndSort"}});
}
