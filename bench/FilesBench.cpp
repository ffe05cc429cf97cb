// The file object's buffering against the same buffering over plain read() and against
// stdio, and directory listings against std::filesystem. Each reference runs in the same
// process on the same files, and each reader's pieces are checked against the file.
#include "bench/BenchRatio.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "platform/Drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times three ways of reading one 4 MiB file in pieces of 16 and 64 bytes, and three ways of
// listing one folder, on a temporary fixture that Files creates on first use. Each reader starts a
// new tally in every iteration, and after the loop FinishSmallReads compares the last one with a
// tally worked out from FileByte alone. The listing loops check their count in every iteration
// instead. The framework's classes are given program paths and the references host paths, both
// leading to the same files.
constexpr size_t kFileSize = 4 << 20;
constexpr int kListedFiles = 10000;
constexpr uint32_t kReadBlock = 4096;  // the file object's read buffer in the small-read pair

// A byte follows from its offset alone, so the expected tally can be worked out without reading
// the file. Offset 15, the end of the first 16-byte piece, gives 15 * 31 + 7 = 472, which is
// stored as 216.
char FileByte(size_t at) { return char(at * 31 + 7); }

// Fixture folder made once per run and removed at exit.
struct Fixture {
    std::string host;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "krfilesbench-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable string, and
        // pattern holds the folder's real path afterwards.
        host = mkdtemp(pattern.data()) ? pattern : std::string();
        std::string bytes(kFileSize, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = FileByte(i);
        // The stream is a temporary, destroyed at the end of the statement, so the data is flushed
        // and the file closed before a benchmark opens it.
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

// What a reader of small pieces computes: the bytes it got and a check over the pieces
// (the last byte of each), the same for every way of reading.
struct sReadTally {
    uint64_t bytes = 0, check = 0;
    void Add(const char* piece, size_t size) {
        bytes += size;
        // Needs a size of at least 1. The cast makes bytes from 128 up count as positive even
        // where char is signed.
        check += uint8_t(piece[size - 1]);
    }
    bool operator==(const sReadTally&) const = default;
};

// The tally of reading the fixture file in pieces of chunk bytes.
sReadTally ExpectedTally(size_t chunk) {
    std::string piece(chunk, '\0');
    sReadTally tally;
    // Counts whole pieces only. The file divides evenly into both registered sizes, giving 262,144
    // pieces of 16 bytes or 65,536 of 64.
    for (size_t at = 0; at + chunk <= kFileSize; at += chunk) {
        // Only the last byte is filled in, because that is the only one Add looks at.
        piece.back() = FileByte(at + chunk - 1);
        tally.Add(piece.data(), chunk);
    }
    return tally;
}

// Called once the timed loop is over, so computing the expected tally costs the measurement
// nothing. It sees the tally of the last iteration only.
void FinishSmallReads(benchmark::State& state, const sReadTally& tally, size_t chunk) {
    if (tally != ExpectedTally(chunk)) state.SkipWithError("the pieces read differ from the file's bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_SmallReadsThroughFile(benchmark::State& state) {
    const uint32_t chunk = uint32_t(state.range(0));
    std::string path = Files().Program("data.bin");
    // Holds one piece, so a chunk size registered for these benchmarks must not exceed 256.
    char buffer[256];
    sReadTally tally;
    for (auto _ : state) {
        cKRFile file(path.c_str());
        // Set before opening, so that reading starts with the same 4,096-byte block that the plain
        // read() version uses.
        file.SetBufferSizes(kReadBlock, 0);
        if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) {
            state.SkipWithError("open");
            break;
        }
        tally = {};
        while (file.Read(buffer, chunk)) tally.Add(buffer, chunk);
        benchmark::DoNotOptimize(tally);
        file.Close();
    }
    FinishSmallReads(state, tally, chunk);
}
BENCHMARK(BM_SmallReadsThroughFile)->Arg(16)->Arg(64);

// The same buffering done plainly: read() fills a block of the file object's size, and
// each piece is copied out of it.
void BM_SmallReadsBufferedRead(benchmark::State& state) {
    const size_t chunk = size_t(state.range(0));
    std::string path = Files().host + "/data.bin";
    char buffer[256];
    std::vector<char> block(kReadBlock);
    sReadTally tally;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open");
            break;
        }
        tally = {};
        // The bytes of block from at up to held are read but not yet handed out.
        size_t at = 0, held = 0;
        for (;;) {
            // Too little is left for a piece: the rest moves to the front and read() fills in
            // behind it. Less than one chunk is kept, so there is always room in the block, and a
            // result of 0 can only mean the end of the file. A tail shorter than a chunk is
            // dropped, as in ExpectedTally.
            if (held - at < chunk) {
                std::memmove(block.data(), block.data() + at, held - at);
                held -= at;
                at = 0;
                const ssize_t n = read(fd, block.data() + held, block.size() - held);
                if (n <= 0) break;
                held += size_t(n);
                // read() may deliver less than a whole piece, so the amount held is tested again
                // before copying.
                continue;
            }
            std::memcpy(buffer, block.data() + at, chunk);
            at += chunk;
            tally.Add(buffer, chunk);
        }
        benchmark::DoNotOptimize(tally);
        close(fd);
    }
    FinishSmallReads(state, tally, chunk);
}
BENCHMARK(BM_SmallReadsBufferedRead)->Arg(16)->Arg(64);

// With an element size of 1, fread returns the number of bytes, so a short last piece ends the
// loop uncounted. The block size is left to stdio's default.
void BM_SmallReadsStdio(benchmark::State& state) {
    const size_t chunk = size_t(state.range(0));
    std::string path = Files().host + "/data.bin";
    char buffer[256];
    sReadTally tally;
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open");
            break;
        }
        tally = {};
        while (fread(buffer, 1, chunk, f) == chunk) tally.Add(buffer, chunk);
        benchmark::DoNotOptimize(tally);
        fclose(f);
    }
    FinishSmallReads(state, tally, chunk);
}
BENCHMARK(BM_SmallReadsStdio)->Arg(16)->Arg(64);

void BM_ListDirectoryList(benchmark::State& state) {
    cKRString folder(Files().Program("many").c_str());
    for (auto _ : state) {
        // Constructing the list reads the folder, so a new one is made in each iteration.
        cKRDirectoryList list(folder, true);
        if (list.GetEntryCount() != uint32_t(kListedFiles)) state.SkipWithError("count");
        benchmark::DoNotOptimize(list.GetEntryCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListedFiles);
}
BENCHMARK(BM_ListDirectoryList)->Unit(benchmark::kMillisecond);

void BM_ListFindFirst(benchmark::State& state) {
    // The pattern is in upper case while the files end in ".package", so the count is right only
    // if the search ignores case.
    cKRString pattern((Files().Program("many") + "\\*.PACKAGE").c_str());
    for (auto _ : state) {
        int count = 0;
        if (sKRFindData* find = KRFindFirst(pattern)) {
            // KRFindFirst already delivers the first entry, so it is counted before KRFindNext is
            // asked for another.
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

int main(int argc, char** argv) {
    // Pairs are given by benchmark name, with the argument after a slash, so renaming a function
    // or changing its Arg values means changing these strings too.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_SmallReadsThroughFile/16", "BM_SmallReadsBufferedRead/16"},
        {"BM_SmallReadsThroughFile/64", "BM_SmallReadsBufferedRead/64"},
        {"BM_SmallReadsThroughFile/16", "BM_SmallReadsStdio/16"},
        {"BM_SmallReadsThroughFile/64", "BM_SmallReadsStdio/64"},
        {"BM_ListDirectoryList", "BM_ListStdFilesystem"},
        {"BM_ListFindFirst", "BM_ListStdFilesystem"},
    });
}
