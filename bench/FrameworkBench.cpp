// The cost of one framework tick with 100 services on the tick list (and every fourth
// tick an idle pass over 100 more), against the reference: the same 100 virtual OnTick
// calls made from a plain array.
#include "bench/BenchRatio.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"

#include <vector>

namespace {

class CountingService final : public cKRSystemService {
public:
    explicit CountingService(uint32_t id) : cKRSystemService(id, int32_t(id % 7)) {}
    bool OnTick(uint32_t tick) override {
        mSum += tick;
        return true;
    }
    bool OnIdle(uint32_t idle) override {
        mSum += idle;
        return true;
    }
    uint64_t mSum = 0;
};

constexpr int kServices = 100;

void BM_FrameWorkTick(benchmark::State& state) {
    auto* framework = new cKRFrameWork;
    std::vector<cKRAutoRef<cIKRSystemService>> services;
    for (int i = 0; i < kServices; ++i) {
        services.emplace_back(new CountingService(uint32_t(i + 1)));
        framework->AddToTickList(services.back());
        framework->AddToIdleList(services.back());
    }
    for (auto _ : state) framework->Tick();
    state.SetItemsProcessed(state.iterations());
    framework->ClearAll();
    delete framework;
}
BENCHMARK(BM_FrameWorkTick);

// Reference: the calls alone, no list copy and no lock.
void BM_ReferenceVirtualCalls(benchmark::State& state) {
    std::vector<cKRAutoRef<cIKRSystemService>> services;
    for (int i = 0; i < kServices; ++i) services.emplace_back(new CountingService(uint32_t(i + 1)));
    std::vector<cIKRSystemService*> list;
    for (auto& s : services) list.push_back(s.Get());
    uint32_t tick = 0;
    for (auto _ : state) {
        for (cIKRSystemService* s : list) s->OnTick(tick);
        if (++tick % 4 == 0)
            for (cIKRSystemService* s : list) s->OnIdle(tick / 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceVirtualCalls);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_FrameWorkTick", "BM_ReferenceVirtualCalls"},
    });
}
