// The content scan's rate: 1,000 generated packages (object definitions, build-mode patterns,
// clothing parts with their key lists, each with a picture-sized record) read into their
// items, against reading the same files whole with read() and zlib's crc32 over their
// bytes, in one run. Goal: within 2x. The same packages with their records compressed, as
// most downloaded content stores them, make the second pair, which shows what decompressing
// costs against reading the smaller files (the goal is the first pair's).
#include "properties/KRPropertySetSerializer.h"
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"
#include "bench/BenchRatio.h"
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/patterns/INQPatternItem.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "content/NQObjectDefinition.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRPropertySet.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRResKeyListResource.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPackages = 1000;
constexpr uint32_t kGroup = 0x7f3c9a01;
constexpr uint32_t kPictureType = 0x1c4a276c;
constexpr uint32_t kKeyListType = 0xac506764;
constexpr uint32_t kPictureBytes = 4096;

// Copies the content out, so the result stays valid after the stream is released.
std::vector<uint8_t> Bytes(cKRMemoryStream& stream) {
    const auto* data = static_cast<const uint8_t*>(stream.GetData());
    return {data, data + stream.GetSize()};
}

// Serializes a property set into memory, giving the record body that Store writes for patterns and
// skins.
std::vector<uint8_t> SetBytes(cIKRPropertySet* set) {
    cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    serializer->Write(stream->GetOStream(), set, true);
    return Bytes(*stream);
}

void Store(cKRDBSegmentPackedFile* package, const cKRResKey& key, const std::vector<uint8_t>& bytes) {
    package->WriteRecord(key, bytes.data(), uint32_t(bytes.size()));
}

// Package n: an object, a floor pattern or a skin, with a picture record.
void WritePackage(const std::string& path, int n, bool compressed) {
    // The package is opened and its compression mode chosen before the first record goes in, so
    // the mode applies to all records of the file. The path arrives as a host path and is
    // converted to the program's form.
    cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
    package->Init();
    package->SetPath(cKRString(platform::ProgramPathFromHostPath(path)));
    package->Open(true, true);
    package->SetCompressAll(compressed);
    // Records of one package share group and instance and differ only in type, while the instance
    // differs from package to package.
    const uint32_t instance = 0x1000 + uint32_t(n);
    // Over 1,000 packages the remainder gives 334 objects, 333 floor patterns and 333 skins.
    if (n % 3 == 0) {
        cKRAutoRef<cNQObjectDefinition> object(new cNQObjectDefinition);
        object->SetField(9, 1);
        object->SetField(41, 0x81);
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        object->Write(stream->GetOStream());
        Store(package.Get(), {0x4f424a44, kGroup, instance, 0}, Bytes(*stream));
    } else if (n % 3 == 1) {
        cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
        set->SetProperty("name", AnyString(("Floor " + std::to_string(n)).c_str()));
        set->SetProperty("description", AnyString("Glazed tiles."));
        set->SetProperty("cost", AnyUint32(12));
        Store(package.Get(), {kNQPatternFloorWallType, kGroup, instance, 0}, SetBytes(set.Get()));
    } else {
        cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
        skin->SetOutfit(0x04);
        skin->SetCategory(0x21);
        // Names the picture record stored at the end of this function, which has the same type,
        // group and instance.
        skin->SetResourceKey({kPictureType, kGroup, instance});
        // Writing the skin fills the property set and this key list together, so the list record
        // can only be made after that call. It is stored under the skin's own group and instance.
        cKRResKeyList keys;
        cKRAutoRef<cKRPropertySetString> set(new cKRPropertySetString);
        skin->Write(*set, &keys);
        Store(package.Get(), {kNQPartSkinType, kGroup, instance, 0}, SetBytes(set.Get()));
        cKRAutoRef<cKRResKeyListResource> list(new cKRResKeyListResource);
        list->GetKeys() = keys;
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        list->Write(stream->GetOStream());
        Store(package.Get(), {kKeyListType, kGroup, instance, 0}, Bytes(*stream));
    }
    std::vector<uint8_t> picture(kPictureBytes);
    // The bytes step by 7 modulo 256, so the pattern repeats every 256 bytes, 16 times in a
    // picture, and compresses well. The package number shifts it: for n = 1, byte 40 is 281 - 256
    // = 25.
    for (uint32_t i = 0; i < kPictureBytes; ++i) picture[i] = uint8_t(i * 7 + uint32_t(n));
    Store(package.Get(), {kPictureType, kGroup, instance, 0}, picture);
    package->Close();
    package->Shutdown();
}

// The package paths, stored and compressed; the folders go when the program ends.
std::vector<std::string> gPackages[2];

// Deletes the folder of a set's first path, which relies on all files of the set lying in that one
// folder. A set that was never built is skipped.
void RemovePackages() {
    for (const auto& paths : gPackages)
        if (!paths.empty()) std::filesystem::remove_all(std::filesystem::path(paths.front()).parent_path());
}

const std::vector<std::string>& Packages(bool compressed) {
    // The flag picks the set: index 0 holds the stored packages, index 1 the compressed ones.
    std::vector<std::string>& paths = gPackages[compressed];
    if (!paths.empty()) return paths;
    // Only the first set to be built registers the cleanup, so it runs once and covers both. The
    // handler runs before gPackages is destroyed, because it is registered after that array was
    // constructed.
    if (gPackages[!compressed].empty()) std::atexit(RemovePackages);
    // The process id keeps simultaneous runs apart, and the suffix keeps the two sets in separate
    // folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("asset_info_bench_" + std::to_string(getpid()) + (compressed ? "_packed" : ""));
    std::filesystem::create_directories(folder);
    for (int n = 0; n < kPackages; ++n) {
        paths.push_back((folder / ("item" + std::to_string(n) + ".package")).string());
        WritePackage(paths.back(), n, compressed);
    }
    return paths;
}

void ReadAssetInfo(benchmark::State& state, bool compressed) {
    std::vector<std::string> programPaths;
    // Building the packages and converting their paths happens before the timed loop, as does
    // creating the reader, which is then reused for all files.
    for (const std::string& path : Packages(compressed)) programPaths.push_back(platform::ProgramPathFromHostPath(path));
    cKPItemLabelTokens labels(1);
    cKPAssetInfoReader reader(labels, nullptr, nullptr);
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& path : programPaths) {
            // A fresh record for each package, so nothing read from one file carries over into the
            // next.
            sKPItemRecord item;
            reader.ReadAssetInfo(path, item);
            // Adding up the text sizes makes the loop depend on what was read.
            bytes += item.description.size() + item.checksumText.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackages);
}

void ReadWholeAndCrc32(benchmark::State& state, bool compressed) {
    const auto& paths = Packages(compressed);
    // One 64 KiB buffer serves all files, so the reference does not pay for an allocation per
    // file.
    std::vector<uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        // Zero is the starting value for zlib's crc32. The checksum then runs on across all the
        // files, and the read loop ends at the end of a file or on an error.
        uLong crc = 0;
        for (const std::string& path : paths) {
            const int file = open(path.c_str(), O_RDONLY);
            ssize_t got = 0;
            while ((got = read(file, buffer.data(), buffer.size())) > 0) crc = crc32(crc, buffer.data(), uInt(got));
            close(file);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackages);
}

// These wrappers fix the compression flag and give each variant the plain name that main pairs up.
void BM_ReadAssetInfo(benchmark::State& state) { ReadAssetInfo(state, false); }
void BM_ReadWholeAndCrc32(benchmark::State& state) { ReadWholeAndCrc32(state, false); }
void BM_ReadCompressedAssetInfo(benchmark::State& state) { ReadAssetInfo(state, true); }
void BM_ReadCompressedWholeAndCrc32(benchmark::State& state) { ReadWholeAndCrc32(state, true); }
// A package set is built when the first benchmark that needs it starts, so a filtered run creates
// only the sets it uses.
BENCHMARK(BM_ReadAssetInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeAndCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressedAssetInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressedWholeAndCrc32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each reader is paired with the plain read of the same files, so the compressed pair is
    // measured against the smaller compressed files.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_ReadAssetInfo", "BM_ReadWholeAndCrc32"},
                                      {"BM_ReadCompressedAssetInfo", "BM_ReadCompressedWholeAndCrc32"}});
}
