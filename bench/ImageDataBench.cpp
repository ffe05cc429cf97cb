// Reading a texture image from a package through the persist reader and cloning it, as the
// item preview does, against reading the same record's bytes into one buffer: a 1024 x
// 1024 ARGB32 image and a DXT1 one, each with its whole mip chain stored in the record.
// The package is made once in a private temporary folder and removed at exit.
#include "BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Level 0 alone takes 1024 * 1024 * 4 = 4,194,304 bytes as ARGB32, and 524,288 as DXT1, which
// packs 4 x 4 pixels into 8 bytes.
constexpr uint32_t kSide = 1024;
// The two keys differ only in their third argument, which is what separates the two records in the
// package.
const cKRResKey kARGBKey(cImageData::kCLSID, 0x7f000001, 1, 0);
const cKRResKey kDXT1Key(cImageData::kCLSID, 0x7f000001, 2, 0);

// Returns an owning reference. In a call such as Factory()->ReadResource(...) the temporary lives
// to the end of the full expression, so the factory stays held during the call.
cKRAutoRef<cKRSceneGraphResourceFactory> Factory() {
    cKRAutoRef<cKRSceneGraphResourceFactory> factory;
    factory.Adopt(cKRSceneGraphResourceFactory::Get());
    return factory;
}

// Owns the temporary folder and the open package. The constructor writes both records, closes the
// file and opens it again for the benchmarks; a failed step aborts the process, since no
// measurement makes sense without the records.
class Package {
public:
    Package() {
        // The framework and its COM must be in place before the directors are added, and the
        // directors before any image is written or read.
        KRSetFrameWork(mFrameWork);
        mFrameWork->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/image_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        mFolder = pattern;
        const cKRString path(platform::ProgramPathFromHostPath(mFolder + "/bench.package"));
        auto* writing = KRDBSegmentPackedFileOpen(path, true, true);
        if (!writing) std::abort();
        // Set before either record is written, so that it applies to both.
        writing->SetCompressAll(false);
        Write(writing->GetSegment(), kARGBKey, kSGImageARGB32);
        Write(writing->GetSegment(), kDXT1Key, kSGImageDXT1);
        if (!KRDBSegmentPackedFileClose(writing)) std::abort();
        // The benchmarks read through this second opening, after the writer has finished the file.
        mSegment = KRDBSegmentPackedFileOpen(path, true, false);
        if (!mSegment) std::abort();
    }
    ~Package() {
        // The package is closed before its folder is deleted.
        KRDBSegmentPackedFileClose(mSegment);
        std::filesystem::remove_all(mFolder);
    }

    // The pointer is borrowed and is good only while the Package lives.
    cIKRDBSegment* Segment() const { return mSegment->GetSegment(); }

private:
    static void Write(cIKRDBSegment* segment, const cKRResKey& key, uint32_t format) {
        cKRAutoRef<cImageData> image(new cImageData);
        if (!image->Init(kSide, kSide, 32, format, 1.0f, 1)) std::abort();
        // Seeding with the format gives each image its own bytes, the same in each run. Every byte
        // of every level is drawn separately, so the content is noise.
        std::mt19937 random(format);
        for (uint32_t level = 0; level < image->GetLevelCount(); ++level)
            for (uint32_t i = 0; i < image->GetLevelByteSize(level); ++i) image->GetLevelPixels(level)[i] = uint8_t(random());
        cKRAutoRef<cIKRDBRecord> record;
        // The resource is written only if the record was created.
        if (!segment->CreateRecord(key, record.Receive()) || !Factory()->WriteResource(image.Get(), record))
            std::abort();
        segment->CloseRecord(record);
    }

    // Initialized before the constructor body runs, which passes it on at once.
    cKRFrameWork* mFrameWork = new cKRFrameWork;  // lives for the process
    std::string mFolder;
    cKRDBSegmentPackedFile* mSegment = nullptr;
};

// Built on first use. Both readers call this ahead of their timed loop, so making the package
// isn't measured; the destructor runs at normal exit.
Package& ThePackage() {
    static Package package;
    return package;
}

void ReadAndClone(benchmark::State& state, const cKRResKey& key) {
    cIKRDBSegment* segment = ThePackage().Segment();
    for (auto _ : state) {
        cKRAutoRef<cIKRDBRecord> record;
        if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead)) std::abort();
        cKRAutoRef<cImageData> image(new cImageData);
        if (!Factory()->ReadResource(image.Get(), record)) std::abort();
        // The record is closed before cloning, so the copy is made from the image object alone.
        // Both images are released at the end of the iteration, which puts their freeing in the
        // measured time too.
        segment->CloseRecord(record);
        cKRAutoRef<cIImageData> copy;
        image->Clone(copy.Receive());
        benchmark::DoNotOptimize(copy->GetLevelPixels(0));
    }
}

void ReadBytes(benchmark::State& state, const cKRResKey& key) {
    cIKRDBSegment* segment = ThePackage().Segment();
    for (auto _ : state) {
        cKRAutoRef<cIKRDBRecord> record;
        if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead)) std::abort();
        // A new vector on each pass, so the reference also pays for allocating, zero-filling and
        // freeing its buffer, not just for the read.
        std::vector<uint8_t> bytes(record->GetSize());
        if (!record->Read(bytes.data(), uint32_t(bytes.size()))) std::abort();
        segment->CloseRecord(record);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// One function per key, because the macro takes the benchmark's name from the function and main
// pairs them by these names.
void BM_ImageReadCloneARGB32(benchmark::State& state) { ReadAndClone(state, kARGBKey); }
void BM_RecordBytesARGB32(benchmark::State& state) { ReadBytes(state, kARGBKey); }
void BM_ImageReadCloneDXT1(benchmark::State& state) { ReadAndClone(state, kDXT1Key); }
void BM_RecordBytesDXT1(benchmark::State& state) { ReadBytes(state, kDXT1Key); }

BENCHMARK(BM_ImageReadCloneARGB32);
BENCHMARK(BM_RecordBytesARGB32);
BENCHMARK(BM_ImageReadCloneDXT1);
BENCHMARK(BM_RecordBytesDXT1);

}  // namespace

int main(int argc, char** argv) {
    // The image path comes first in each pair, the plain read of the same record second.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_ImageReadCloneARGB32", "BM_RecordBytesARGB32"},
                                      {"BM_ImageReadCloneDXT1", "BM_RecordBytesDXT1"}});
}
