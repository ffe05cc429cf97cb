// The animation's quaternion slerp and quaternion-to-Euler conversion against Eigen's
// slerp and eulerAngles(2, 1, 0) on the same 1,000,000 random inputs.
#include "bench/BenchRatio.h"
#include "animation/common/RotationFunctions.h"

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr size_t kCount = 1000000;

// Parallel arrays: index i gives one slerp's two ends and its parameter. The Euler benchmarks use
// a alone.
struct sInputs {
    std::vector<Eigen::Quaternionf> a, b;
    std::vector<float> t;
};

// Generated once, on the first call, which the benchmarks make before their timed loops. Both
// sides of a comparison therefore read the same values.
const sInputs& Inputs() {
    static const sInputs inputs = [] {
        sInputs made;
        std::mt19937 rng(17);
        std::normal_distribution<float> normal;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i) {
            // Four independent normal draws, once normalized, spread evenly over all rotations.
            // The order in which the arguments draw from the generator is up to the compiler, so
            // the exact inputs can differ between builds but not between benchmarks of one run.
            Eigen::Quaternionf a(normal(rng), normal(rng), normal(rng), normal(rng));
            Eigen::Quaternionf b(normal(rng), normal(rng), normal(rng), normal(rng));
            made.a.push_back(a.normalized());
            made.b.push_back(b.normalized());
            made.t.push_back(unit(rng));
        }
        return made;
    }();
    return inputs;
}

void BM_QuatSlerp(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < kCount; ++i) {
            float out[4];
            // Eigen stores x, y, z, w in that order, as the animation code does.
            QuatSlerp(out, in.t[i], in.a[i].coeffs().data(), in.b[i].coeffs().data());
            // Index 3 is w, the same component the Eigen loop adds up. Summing it and passing the
            // sum to DoNotOptimize keeps the calls from being dropped.
            sum += out[3];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_EigenSlerp(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < kCount; ++i) sum += in.a[i].slerp(in.t[i], in.b[i]).w();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_QuatToEuler(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < kCount; ++i) {
            float out[4];
            QuatToEuler(out, in.a[i].coeffs().data(), kEulerOrderXYZ);
            // All three angles go into the sum, so none of the conversion's results is left
            // unused.
            sum += out[0] + out[1] + out[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_EigenEulerAngles(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        // eulerAngles works on a matrix, so the quaternion-to-matrix step is part of the
        // reference's time. The angles come back in Z, Y, X order, which does not matter to a sum.
        for (size_t i = 0; i < kCount; ++i) sum += in.a[i].toRotationMatrix().eulerAngles(2, 1, 0).sum();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

BENCHMARK(BM_QuatSlerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenSlerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuatToEuler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenEulerAngles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // In each pair the animation's function comes first and its Eigen reference second, by
    // registered name.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_QuatSlerp", "BM_EigenSlerp"},
        {"BM_QuatToEuler", "BM_EigenEulerAngles"},
    });
}
