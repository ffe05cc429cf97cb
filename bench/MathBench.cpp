// The 3D math's hot operations against Eigen on the same data in one run: 4x4 products and
// inverses, 3x3 inverses and quaternion-to-matrix conversions. Each loop walks a batch of
// random inputs, so caches hold the data and the timing is the arithmetic.
#include "BenchRatio.h"

#include "math/Matrix3f.h"
#include "math/Matrix4f.h"
#include "math/Quaternionf.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <random>
#include <vector>

namespace {

// Both sides of a pair index the same input set, built once on first use, and write into an output
// vector allocated before the timed loop, so neither setup nor allocation is measured. One pass of
// that loop runs the whole batch, and the item count is scaled to match, which gives a rate per
// single operation. main then pairs the functions by name, so renaming one means changing its
// string there too.
constexpr size_t kBatch = 1024;

using EigenRow4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using EigenRow3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

// The same random, well-conditioned inputs in both libraries' types.
struct sInputs {
    std::vector<Matrix4f> a4, b4;
    std::vector<Matrix3f> a3;
    std::vector<Quaternionf> q;
    // Eigen vectorises fixed-size 4x4 float matrices and quaternions and expects aligned storage
    // for them, which the allocator guarantees for elements inside a vector.
    std::vector<EigenRow4, Eigen::aligned_allocator<EigenRow4>> ea4, eb4;
    std::vector<EigenRow3, Eigen::aligned_allocator<EigenRow3>> ea3;
    std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> eq;

    sInputs() {
        // The fixed seed repeats the same sequence in each run, so timings of two runs compare
        // equal work. Adding or moving a draw changes every later input.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (size_t i = 0; i < kBatch; ++i) {
            Matrix4f a, b;
            Matrix3f c;
            for (float& e : a.m) e = unit(random);
            for (float& e : b.m) e = unit(random);
            for (float& e : c.m) e = unit(random);
            for (int d = 0; d < 4; ++d) a.At(d, d) += 3.0f;  // diagonally dominant: invertible
            // The diagonal ends up between 2 and 4, while the two other entries of a row add up to
            // at most 2 in magnitude. b gets no such shift because it is only multiplied, not
            // inverted.
            for (int d = 0; d < 3; ++d) c.At(d, d) += 3.0f;
            a4.push_back(a);
            b4.push_back(b);
            a3.push_back(c);
            // Map views the 16 floats in place as row-major and push_back copies them, so each
            // array index holds the same value in both libraries.
            ea4.push_back(Eigen::Map<const EigenRow4>(a.m.data()));
            eb4.push_back(Eigen::Map<const EigenRow4>(b.m.data()));
            ea3.push_back(Eigen::Map<const EigenRow3>(c.m.data()));
            // Eigen's constructor takes w first, whereas the braces below pass x, y, z, w. Which
            // draw lands in which component depends on argument evaluation order, but both copies
            // come from e and so still agree.
            Eigen::Quaternionf e(unit(random), unit(random), unit(random), unit(random));
            e.normalize();
            eq.push_back(e);
            q.push_back({e.x(), e.y(), e.z(), e.w()});
        }
    }
};

const sInputs& Inputs() {
    static const sInputs inputs;
    return inputs;
}

void BM_Matrix4fMultiply_Ours(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<Matrix4f> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) Matrix4f::Multiply(out[i], in.a4[i], in.b4[i]);
        // Handing out the pointer and then clobbering memory makes the compiler assume the results
        // are read; without the two calls it could drop the stores and the work behind them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix4fMultiply_Eigen(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<EigenRow4, Eigen::aligned_allocator<EigenRow4>> out(kBatch);
    for (auto _ : state) {
        // noalias writes the product straight into out[i] instead of through a temporary, which is
        // correct only because out shares no storage with the inputs.
        for (size_t i = 0; i < kBatch; ++i) out[i].noalias() = in.eb4[i] * in.ea4[i];  // a, then b
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix4fInvert_Ours(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<Matrix4f> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) Matrix4f::Invert(out[i], in.a4[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix4fInvert_Eigen(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<EigenRow4, Eigen::aligned_allocator<EigenRow4>> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) out[i] = in.ea4[i].inverse();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix3fInvert_Ours(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<Matrix3f> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) Matrix3f::Invert(out[i], in.a3[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix3fInvert_Eigen(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<EigenRow3, Eigen::aligned_allocator<EigenRow3>> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) out[i] = in.ea3[i].inverse();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_QuaternionToMatrix_Ours(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<Matrix3f> out(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) Quaternionf::ToMatrix3(out[i], in.q[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_QuaternionToMatrix_Eigen(benchmark::State& state) {
    const sInputs& in = Inputs();
    std::vector<EigenRow3, Eigen::aligned_allocator<EigenRow3>> out(kBatch);
    for (auto _ : state) {
        // toRotationMatrix returns a column-major matrix, so the assignment to the row-major
        // output also reorders the elements, and that is part of the measured time.
        for (size_t i = 0; i < kBatch; ++i) out[i] = in.eq[i].toRotationMatrix();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Matrix4fMultiply_Ours);
BENCHMARK(BM_Matrix4fMultiply_Eigen);
BENCHMARK(BM_Matrix4fInvert_Ours);
BENCHMARK(BM_Matrix4fInvert_Eigen);
BENCHMARK(BM_Matrix3fInvert_Ours);
BENCHMARK(BM_Matrix3fInvert_Eigen);
BENCHMARK(BM_QuaternionToMatrix_Ours);
BENCHMARK(BM_QuaternionToMatrix_Eigen);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_Matrix4fMultiply_Ours", "BM_Matrix4fMultiply_Eigen"},
        {"BM_Matrix4fInvert_Ours", "BM_Matrix4fInvert_Eigen"},
        {"BM_Matrix3fInvert_Ours", "BM_Matrix3fInvert_Eigen"},
        {"BM_QuaternionToMatrix_Ours", "BM_QuaternionToMatrix_Eigen"},
    });
}
