// Compacting a package against copying the same file with read() and write() (synced, as
// the compaction syncs its new file); and opening packages from the index cache against
// reading their index from each file. The files are made once in a private temporary
// folder and removed at exit. KR_COMPACT_BENCH_MB sets the package size (default 500).
#include "bench/BenchRatio.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// 24,576 bytes, a multiple of 8, so a buffer of 3,072 random 64-bit words fills a record exactly.
constexpr uint32_t kRecordBytes = 24 * 1024;
constexpr uint32_t kCachedPackages = 1000;
constexpr uint32_t kRecordsPerSmallPackage = 100;

cKRString ProgramPath(const std::string& host) { return cKRString(platform::ProgramPathFromHostPath(host)); }

class Folder {
public:
    Folder() {
        // mkdtemp() writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/compact_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        mPath = pattern;
    }
    ~Folder() { std::filesystem::remove_all(mPath); }
    std::string Path(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Built on the first call and destroyed after main() returns. Its destructor deletes the folder
// with all the packages in it, so paths handed out earlier are good for the whole run.
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// A package of plain records with every sixth one deleted: about a sixth of it is holes.
const std::string& HoledPackage() {
    // The lambda runs on the first call alone. Both benchmarks that ask for the path therefore
    // work from one and the same file, and building it stays outside their timed loops.
    static const std::string path = [] {
        const char* megabytes = std::getenv("KR_COMPACT_BENCH_MB");
        // Decimal megabytes, widened to 64 bits before the multiplication so that sizes above 4 GB
        // do not overflow. With the default, 500,000,000 / 24,576 gives 20,345 records. Text that
        // atoi() cannot read counts as 0 and gives a package without records.
        const uint64_t target = uint64_t(megabytes ? std::atoi(megabytes) : 500) * 1000 * 1000;
        const std::string host = TheFolder().Path("holed.package");
        auto* segment = KRDBSegmentPackedFileOpen(ProgramPath(host), true, true);
        if (!segment) std::abort();
        segment->SetCompressAll(false);
        // The holes made below must still be in the file when the timed Compact() opens its copy,
        // so the option to compact automatically is masked out of the defaults.
        segment->SetOptions(kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact);
        // A fixed seed writes the same contents on every run, which keeps results comparable
        // between runs.
        std::mt19937_64 random(7);
        std::vector<uint64_t> bytes(kRecordBytes / 8);
        const uint32_t count = uint32_t(target / kRecordBytes);
        for (uint32_t i = 0; i < count; ++i) {
            for (auto& word : bytes) word = random();
            if (!segment->GetSegment()->WriteRecord(cKRResKey(0x1000, 0, i, 0), bytes.data(), kRecordBytes)) std::abort();
        }
        // Flushed ahead of the deletes, so that they apply to records that have already been
        // through a flush and not to pending ones.
        if (!segment->Flush()) std::abort();
        // Deletes records 0, 6, 12 and so on up to 20,340 at the default size: 3,391 of 20,345.
        // The keys must be built exactly as in the writing loop.
        for (uint32_t i = 0; i < count; i += 6) segment->GetSegment()->DeleteRecord(cKRResKey(0x1000, 0, i, 0));
        if (!KRDBSegmentPackedFileClose(segment)) std::abort();
        return host;
    }();
    return path;
}

// Copies in pieces of up to 1 MiB until read() returns 0. A write that takes fewer bytes than it
// was given aborts the run, so a partial copy is never timed as a full one.
void CopyWithSync(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) std::abort();
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;) {
        if (write(out, buffer.data(), size_t(n)) != n) std::abort();
    }
    // Without this the copy could end with its data still in the page cache, and would be compared
    // with a compaction that waits for the disk.
    fsync(out);
    close(in);
    close(out);
}

void BM_CompactPackage(benchmark::State& state) {
    const std::string& original = HoledPackage();
    const std::string work = TheFolder().Path("work.package");
    for (auto _ : state) {
        // Compacting changes the file, so each iteration needs a fresh copy that still has its
        // holes. Making that copy is kept off the clock; opening, compacting and closing are on
        // it.
        state.PauseTiming();
        std::filesystem::copy_file(original, work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto* segment = KRDBSegmentPackedFileOpen(ProgramPath(work), true, true);
        if (!segment || !segment->Compact()) std::abort();
        KRDBSegmentPackedFileClose(segment);
    }
    // The rate is based on the size of the holed original, as in the copy benchmark, so the two
    // rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(original)));
}
// A fixed iteration count becomes part of the reported name, which is why main() looks for
// "BM_CompactPackage/iterations:3". Change the count in both places.
BENCHMARK(BM_CompactPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyPackageFile(benchmark::State& state) {
    const std::string& original = HoledPackage();
    const std::string copy = TheFolder().Path("copy.package");
    for (auto _ : state) CopyWithSync(original, copy);
    state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(original)));
}
BENCHMARK(BM_CopyPackageFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// kCachedPackages small packages and one cache package that holds their indexes.
struct SmallPackages {
    std::vector<cKRString> paths;
    cKRDBSegmentPackedFile* cache = nullptr;
};

// Opens and closes the packages one after the other and returns the sum of their record counts,
// 1,000 x 100 = 100,000 when all are complete. The sum gives the caller a result that depends on
// every opening.
uint64_t OpenAllOnce(SmallPackages& packages, bool cached) {
    uint64_t keys = 0;
    for (const cKRString& path : packages.paths) {
        auto* segment = new cKRDBSegmentPackedFile();
        segment->AddRef();
        segment->Init();
        segment->SetPath(path);
        // The one difference between the two measured variants. It has to come before Open(),
        // which is where the index is read.
        if (cached) segment->SetCacheSegment(packages.cache->GetSegment());
        if (!segment->Open(true, false)) std::abort();
        keys += segment->GetSegment()->GetRecordCount(nullptr);
        KRDBSegmentPackedFileClose(segment);
    }
    return keys;
}

// Writes the small packages, then leaves the cache package open, because later passes with the
// cache hand its segment to every package they open.
SmallPackages& ThePackages() {
    static SmallPackages packages = [] {
        SmallPackages made;
        made.cache = KRDBSegmentPackedFileOpen(ProgramPath(TheFolder().Path("index.cache")), true, true);
        if (!made.cache) std::abort();
        std::vector<uint8_t> bytes(400, 0x5a);
        for (uint32_t p = 0; p < kCachedPackages; ++p) {
            made.paths.push_back(ProgramPath(TheFolder().Path("small" + std::to_string(p) + ".package")));
            auto* segment = KRDBSegmentPackedFileOpen(made.paths.back(), true, true);
            if (!segment) std::abort();
            segment->SetCompressAll(false);
            for (uint32_t i = 0; i < kRecordsPerSmallPackage; ++i) {
                // The third number, i, already keeps the keys apart within a package, and p keeps
                // them apart between packages. The first one cycles through seven values, 0x2000
                // to 0x2006.
                segment->GetSegment()->WriteRecord(cKRResKey(0x2000 + i % 7, p, i, 0), bytes.data(), 400);
            }
            KRDBSegmentPackedFileClose(segment);
        }
        OpenAllOnce(made, true);  // fills the cache before anything is timed
        return made;
    }();
    return packages;
}

void OpenAll(benchmark::State& state, bool cached) {
    // Fetched before the loop, so that writing the packages and filling the cache are not timed.
    SmallPackages& packages = ThePackages();
    uint64_t keys = 0;
    for (auto _ : state) keys += OpenAllOnce(packages, cached);
    benchmark::DoNotOptimize(keys);
}

void BM_OpenFromIndexCache(benchmark::State& state) { OpenAll(state, true); }
BENCHMARK(BM_OpenFromIndexCache)->Unit(benchmark::kMillisecond);

void BM_OpenFromFile(benchmark::State& state) { OpenAll(state, false); }
BENCHMARK(BM_OpenFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names the measured benchmark first and its reference second, spelled as the
    // library reports them.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_CompactPackage/iterations:3", "BM_CopyPackageFile/iterations:3"},
                                      {"BM_OpenFromIndexCache", "BM_OpenFromFile"}});
}
