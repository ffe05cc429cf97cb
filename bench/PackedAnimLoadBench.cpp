// Loading a packed animation of about 1 MB (one target of 16 channels, each 16000 baked
// float keys) from its record in a file: the read of the record's bytes plus the blob's
// one checked walk and the views over its records, against read() of the same file's
// bytes alone.
#include "animation/resources/AnimResourceConst.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A record is assembled by hand as little-endian bytes and written once to a temporary file, which
// both benchmarks then read through ReadFile. The baseline stops there; the other wraps the bytes
// in a memory record, creates a root object and lets the reader fill it. File and reader are
// obtained before the timed loops, so building them is not measured. The byte layout is written
// out literally, so a change in the format the reader expects has to be repeated here.
constexpr uint32_t kChannels = 16;
constexpr uint32_t kKeys = 16000;
constexpr uint32_t kFiller = 0x11ba05f0;
// Lies above the low 18 bits, so combining it with a key count below 262,144 loses nothing: 16000
// | 1048576 = 1064576.
constexpr uint32_t kFloatBaked = 4u << 18;
// The four parts occupy separate bit ranges, so none overwrites another.
constexpr uint32_t kChannelWord = 1000u | (31u << 17) | (15u << 25) | (1u << 29);

// Low byte first, and bits above 16 are dropped: 16000, or 0x3e80, is stored as 80 3e.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}
// The + 1 includes the terminating zero, so an empty text still adds one byte.
void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text) + 1); }

// Appends strictly in order with no offsets to patch, so each field's position depends on
// everything before it. The part ahead of the key data is 646 bytes.
std::vector<uint8_t> Blob() {
    std::vector<uint8_t> out;
    Put16(out, 1000);
    Put16(out, 1);
    Put16(out, 0);
    for (uint8_t byte : {0, 6, 0, 0, 0, 1}) out.push_back(byte);  // texts 0 and 1 byte, version 6
    for (int i = 0; i < 4; ++i) Put32(out, kFiller);
    for (int i = 0; i < 9; ++i) Put32(out, 0);
    PutText(out, "a");
    PutText(out, "");
    for (uint8_t pad : {0, 1, 2}) out.push_back(pad);
    Put32(out, kFiller);
    Put32(out, kFiller);
    Put16(out, 1);
    Put16(out, kChannels);
    out.push_back(0);
    out.push_back(1);
    Put16(out, 1);
    for (int i = 0; i < 3; ++i) Put32(out, kFiller);
    PutText(out, "b");
    for (uint8_t pad : {0, 1}) out.push_back(pad);
    // Six words, or 24 bytes, per channel; only the third differs between channels.
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t word : {kFiller, kFiller, c, kFiller, kChannelWord, kFiller}) Put32(out, word);
    for (uint32_t c = 0; c < kChannels; ++c) PutText(out, "c");
    for (uint32_t c = 0; c < kChannels; ++c) {
        Put32(out, kKeys | kFloatBaked);
        Put32(out, kFiller);
    }
    // 256,000 words, which bring the blob to 1,024,646 bytes.
    for (uint32_t k = 0; k < kChannels * kKeys; ++k) Put32(out, 0x3f800000);
    return out;
}

void PutHeader(std::vector<uint8_t>& out, const char* name, uint32_t tag, uint32_t version) {
    // The length takes a single byte and no terminator follows, so "cSGResource" becomes 11 and
    // its 11 characters, then the two words.
    out.push_back(uint8_t(std::strlen(name)));
    out.insert(out.end(), name, name + std::strlen(name));
    Put32(out, tag);
    Put32(out, version);
}

std::vector<uint8_t> Record() {
    std::vector<uint8_t> out;
    for (uint32_t word : {0xffff0001u, 0u, 1u, cAnimResourceConst::kCLSID}) Put32(out, word);
    PutHeader(out, cAnimResourceConst::kClassName, cAnimResourceConst::kCLSID, 6);
    PutHeader(out, "cSGResource", 0, 2);
    out.push_back(1);  // the resource name "x", seven-bit counted
    out.push_back('x');
    const std::vector<uint8_t> blob = Blob();
    // The size goes in front of the bytes, which is why the blob is built first.
    Put32(out, uint32_t(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

// The static initialiser writes the file on the first call only, and the process id keeps
// concurrent runs apart.
const std::string& RecordFile() {
    static const std::string path = [] {
        std::string name = "/tmp/packed_anim_bench_" + std::to_string(getpid());
        const std::vector<uint8_t> record = Record();
        FILE* file = std::fopen(name.c_str(), "wb");
        if (file) {
            std::fwrite(record.data(), 1, record.size(), file);
            std::fclose(file);
        }
        return name;
    }();
    return path;
}

// A failed open or a short read gives an empty vector. pread names its offset, so the position
// lseek left at the end does not matter.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    bytes.resize(size_t(lseek(fd, 0, SEEK_END)));
    ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
    close(fd);
    if (got != ssize_t(bytes.size())) bytes.clear();
    return bytes;
}

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

void BM_ReadFileBytes(benchmark::State& state) {
    const std::string& path = RecordFile();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = ReadFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadFileBytes);

void BM_LoadPackedAnim(benchmark::State& state) {
    const std::string& path = RecordFile();
    cIKRPersistInputSerializer* reader = Reader();
    for (auto _ : state) {
        // After the extra Release the smart pointer holds the only reference, so the record and
        // its bytes go away with each iteration.
        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, ReadFile(path)));
        record->Release();  // the record starts with a count of its own
        cKRAutoRef<cIKRPersistObject> root;
        KRCreateInstance(cAnimResourceConst::kCLSID, root.Receive());
        cKRAutoRef<cISGResource> resource;
        root->QueryInterface(cISGResource::kIID, resource.ReceiveVoid());
        static_cast<cSGResource*>(resource.Get())->SetKey({cAnimResourceConst::kCLSID, 0x7f000001, 1, 0});
        // A failed read marks the benchmark as an error, and the loop ends after this iteration.
        if (!reader->ReadGraph(root.Get(), record->GetIStream(), nullptr)) state.SkipWithError("the record did not read");
        benchmark::DoNotOptimize(root.Get());
    }
}
BENCHMARK(BM_LoadPackedAnim);

}  // namespace

int main(int argc, char** argv) {
    // The result is kept so that the file can be removed before returning.
    const int result = KRRunBenchmarksWithRatios(argc, argv, {{"BM_LoadPackedAnim", "BM_ReadFileBytes"}});
    std::remove(RecordFile().c_str());
    return result;
}
