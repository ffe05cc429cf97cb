// The framework heap (through KRMemoryAllocate / KRMemoryFree) against glibc malloc in the
// same run: small allocate/free operations per second on 1 and 8 threads, and the resident
// memory a million 32-byte objects cost. jemalloc and tcmalloc join as further references
// when their libraries are installed (loaded privately, never replacing malloc).
#include "bench/BenchRatio.h"
#include "framework/com/KRMemory.h"
#include "platform/VirtualMemory.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct FrameworkHeap {
    static void* Allocate(size_t n) { return KRMemoryAllocate(n); }
    static void Free(void* p) { KRMemoryFree(p); }
};
struct SystemMalloc {
    static void* Allocate(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// An allocator library loaded with its own symbols kept local.
template <int Which>
struct LoadedAllocator {
    static inline void* (*allocate)(size_t) = nullptr;
    static inline void (*release)(void*) = nullptr;
    static bool Load(const char* library, const char* allocateName, const char* freeName) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(handle, allocateName));
        release = reinterpret_cast<void (*)(void*)>(dlsym(handle, freeName));
        return allocate && release;
    }
    static void* Allocate(size_t n) { return allocate(n); }
    static void Free(void* p) { release(p); }
};
using Jemalloc = LoadedAllocator<0>;
using Tcmalloc = LoadedAllocator<1>;

// Sizes of 8 to 128 bytes, the range framework strings and nodes live in.
std::vector<size_t> SmallSizes(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<size_t> sizes(1024);
    for (auto& s : sizes) s = 8 + rng() % 121;
    return sizes;
}

// One allocate immediately followed by its free: the fast path.
template <class Allocator>
void BM_AllocateFreePair(benchmark::State& state) {
    auto sizes = SmallSizes(uint32_t(state.thread_index()) + 1);
    size_t i = 0;
    for (auto _ : state) {
        void* p = Allocator::Allocate(sizes[i++ & 1023]);
        benchmark::DoNotOptimize(p);
        Allocator::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// Batches of 256 blocks allocated, touched, then freed in a shuffled order.
template <class Allocator>
void BM_AllocateFreeBatch(benchmark::State& state) {
    auto sizes = SmallSizes(uint32_t(state.thread_index()) + 7);
    std::vector<uint32_t> order(256);
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(state.thread_index()));
    std::vector<void*> blocks(256);
    size_t i = 0;
    for (auto _ : state) {
        for (auto& b : blocks) {
            b = Allocator::Allocate(sizes[i++ & 1023]);
            *static_cast<char*>(b) = 1;
        }
        for (uint32_t k : order) Allocator::Free(blocks[k]);
    }
    state.SetItemsProcessed(state.iterations() * 512);
}


// Resident memory of a million 32-byte objects, measured in a fresh child process so
// that neither allocator profits from memory an earlier benchmark left behind.
template <class Allocator>
void BM_ResidentMillion32(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            std::vector<void*> blocks;
            blocks.reserve(1000000);
            size_t before = platform::ProcessResidentBytes();
            for (int k = 0; k < 1000000; ++k) {
                void* p = Allocator::Allocate(32);
                *static_cast<char*>(p) = 1;
                blocks.push_back(p);
            }
            size_t grown = platform::ProcessResidentBytes() - before;
            ssize_t written = write(fds[1], &grown, sizeof grown);
            _exit(written == sizeof grown ? 0 : 1);
        }
        close(fds[1]);
        size_t grown = 0;
        ssize_t got = read(fds[0], &grown, sizeof grown);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof grown) {
            state.SkipWithError("child failed");
            return;
        }
        state.counters["resident_MiB"] = double(grown) / (1024.0 * 1024.0);
        state.counters["bytes_per_object"] = double(grown) / 1e6;
    }
}
template <class Allocator>
void RegisterAll(const std::string& name) {
    benchmark::RegisterBenchmark(("AllocateFreePair/" + name).c_str(), BM_AllocateFreePair<Allocator>)
        ->Threads(1)
        ->Threads(8)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("AllocateFreeBatch/" + name).c_str(), BM_AllocateFreeBatch<Allocator>)
        ->Threads(1)
        ->Threads(8)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("ResidentMillion32/" + name).c_str(), BM_ResidentMillion32<Allocator>)->Iterations(1);
}

// Our allocator's name in the benchmark names.
constexpr const char* kOurs = "framework";

// The framework heap against every reference allocator: operation times, and the resident
// size of the million objects.
std::vector<sBenchRatio> Ratios(const std::vector<std::string>& references) {
    std::vector<sBenchRatio> ratios;
    for (const std::string& reference : references) {
        for (const char* test : {"AllocateFreePair/", "AllocateFreeBatch/"})
            for (const char* threads : {"/real_time/threads:1", "/real_time/threads:8"})
                ratios.push_back({test + std::string(kOurs) + threads, test + reference + threads});
        ratios.push_back({"ResidentMillion32/" + std::string(kOurs) + "/iterations:1",
                          "ResidentMillion32/" + reference + "/iterations:1", "resident_MiB"});
    }
    return ratios;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll<FrameworkHeap>(kOurs);
    RegisterAll<SystemMalloc>("glibc");
    std::vector<std::string> references = {"glibc"};
    if (Jemalloc::Load("libjemalloc.so.2", "malloc", "free")) {
        RegisterAll<Jemalloc>("jemalloc");
        references.push_back("jemalloc");
    }
    if (Tcmalloc::Load("libtcmalloc_minimal.so.4", "tc_malloc", "tc_free")) {
        RegisterAll<Tcmalloc>("tcmalloc");
        references.push_back("tcmalloc");
    }
    return KRRunBenchmarksWithRatios(argc, argv, Ratios(references));
}
