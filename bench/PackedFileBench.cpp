// Opening a content file, listing its keys and reading every record, against reading the
// same file with read(). The package (200 MB, 20,000 plain records of 2-18 KB) is made
// once in a private temporary folder and removed at exit.
#include "bench/BenchRatio.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRecords = 20000;
// Divided by kRecords this gives the average record size, 10,000 bytes, from which the constructor
// derives its size range.
constexpr uint64_t kTargetBytes = 200ull * 1000 * 1000;

// Owns the folder and the file in it: the constructor writes the whole package, the destructor
// deletes the folder. The accessors give the same file as a program path for the segment code and
// as a host path for open().
class Package {
public:
    Package() {
        char pattern[] = "/tmp/packed_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        mFolder = pattern;
        mHostPath = mFolder + "/bench.package";
        mPath = cKRString(platform::ProgramPathFromHostPath(mHostPath));
        auto* segment = KRDBSegmentPackedFileOpen(mPath, true, true);
        if (!segment) std::abort();
        segment->SetCompressAll(false);
        std::mt19937_64 random(42);
        const uint32_t average = uint32_t(kTargetBytes / kRecords);
        // 10,000 * 2 / 8 + 1 = 2,501 words, or 20,008 bytes, enough for the largest record of
        // 17,999 bytes.
        std::vector<uint64_t> bytes(average * 2 / 8 + 1);
        for (uint32_t i = 0; i < kRecords; ++i) {
            // 2,000 plus a remainder of 0 to 15,999, so sizes run from 2,000 to 17,999 bytes and
            // average about 10,000. Over 20,000 records that comes to the 200 MB aimed at.
            const uint32_t size = average / 5 + uint32_t(random() % (average * 8 / 5));
            for (auto& word : bytes) word = random();
            // i alone makes the key unique; the first two numbers spread the records over 17 and 5
            // values.
            const cKRResKey key(0x1000 + i % 17, i % 5, i, 0);
            if (!segment->GetSegment()->WriteRecord(key, bytes.data(), size)) std::abort();
        }
        if (!KRDBSegmentPackedFileClose(segment)) std::abort();
        // Measured after the close, when the segment has finished writing, because both throughput
        // figures are computed from it.
        mSize = std::filesystem::file_size(mHostPath);
    }
    ~Package() { std::filesystem::remove_all(mFolder); }

    const cKRString& Path() const { return mPath; }
    const std::string& HostPath() const { return mHostPath; }
    uint64_t Size() const { return mSize; }

private:
    std::string mFolder, mHostPath;
    cKRString mPath;
    uint64_t mSize = 0;
};

// Made on the first call, which the benchmarks place ahead of their loops, and shared by all
// three.
Package& ThePackage() {
    static Package package;
    return package;
}

void BM_PackedOpenListReadAll(benchmark::State& state) {
    Package& package = ThePackage();
    // 1 MiB, far above the largest record, and allocated once so that its cost stays out of the
    // loop.
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t total = 0;
    for (auto _ : state) {
        auto* segment = KRDBSegmentPackedFileOpen(package.Path(), true, false);
        if (!segment) std::abort();
        cIKRDBSegment* base = segment->GetSegment();
        cKRResKeyList keys;
        base->GetRecordKeys(&keys, nullptr);
        for (const cKRResKey& key : keys) {
            // Set again for each key, so that every read is offered the whole buffer whatever the
            // call before it did with the variable.
            uint32_t size = uint32_t(buffer.size());
            total += uint32_t(base->ReadRecord(key, buffer.data(), size));
        }
        KRDBSegmentPackedFileClose(segment);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts the size of the file, not the record bytes in total, so that the rate has the same
    // base as the plain read() benchmark.
    state.SetBytesProcessed(int64_t(state.iterations() * package.Size()));
    state.counters["records"] = double(kRecords);
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PackedOpenListReadAll)->Unit(benchmark::kMillisecond);

// The part of the above that does not depend on the record sizes: open and list.
void BM_PackedOpenList(benchmark::State& state) {
    Package& package = ThePackage();
    for (auto _ : state) {
        auto* segment = KRDBSegmentPackedFileOpen(package.Path(), true, false);
        if (!segment) std::abort();
        cKRResKeyList keys;
        segment->GetSegment()->GetRecordKeys(&keys, nullptr);
        // Keeps the key list alive for the optimiser, as nothing else uses it here.
        benchmark::DoNotOptimize(keys.data());
        KRDBSegmentPackedFileClose(segment);
    }
}
BENCHMARK(BM_PackedOpenList)->Unit(benchmark::kMillisecond);

// The reference: the whole file through read() in 1 MiB pieces.
void BM_ReadFileWithRead(benchmark::State& state) {
    Package& package = ThePackage();
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        // Opening and closing are inside the timing, as they are for the package. The loop then
        // takes about 191 calls for 200 MB.
        const int fd = open(package.HostPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        ssize_t n = 0;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * package.Size()));
}
BENCHMARK(BM_ReadFileWithRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // BM_PackedOpenList is left out of the pairs: it shows how much of the first benchmark is
    // opening and listing, and has no reference of its own.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_PackedOpenListReadAll", "BM_ReadFileWithRead"},
    });
}
