// The display list's box projections (nearest-corner depth and projected extents) over
// 100,000 boxes, against Eigen's 4x4 products of the same eight corners with the same
// divisions and minimum/maximum in one run.
#include "BenchRatio.h"

#include "math/KRBoundingBox.h"
#include "math/Matrix4f.h"
#include "scenegraph/drawing/SGProjectedBox.h"

#include <Eigen/Dense>

#include <random>
#include <vector>

namespace {

constexpr size_t kBoxes = 100000;

using EigenRow4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// A perspective camera at the origin looking along +z (w' = z) and boxes around it, most
// in front, some crossing the viewer's plane or behind it.
struct sInputs {
    Matrix4f matrix;
    EigenRow4 eigenMatrix;
    std::vector<cKRBoundingBox> boxes;

    sInputs() {
        matrix.m = {1.3f, 0, 0.1f, 0, 0, 1.7f, 0.05f, 0, 0, 0, 1.001f, -0.1f, 0, 0, 1, 0};
        eigenMatrix = Eigen::Map<const EigenRow4>(matrix.m.data());
        std::mt19937 random(11);
        std::uniform_real_distribution<float> centre(-50.0f, 50.0f), depth(-5.0f, 100.0f), half(0.1f, 4.0f);
        boxes.reserve(kBoxes);
        for (size_t i = 0; i < kBoxes; ++i) {
            const Vector3f c{centre(random), centre(random), depth(random)};
            const Vector3f h{half(random), half(random), half(random)};
            boxes.push_back({c - h, c + h});
        }
    }
};

const sInputs& Inputs() {
    static const sInputs inputs;
    return inputs;
}

void BM_ProjectedBoxes(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const cKRBoundingBox& box : in.boxes) {
            Vector3f min, max;
            sum += GetBoxMinProjectedDepth(box, in.matrix);
            GetProjectedBoxExtents(&min, &max, box, in.matrix);
            sum += min.x + max.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}

// The same corners as a 4 x 8 matrix, projected by one Eigen product; depths and divided
// extents of the corners in front.
void BM_EigenCornerProducts(benchmark::State& state) {
    const sInputs& in = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const cKRBoundingBox& box : in.boxes) {
            Eigen::Matrix<float, 4, 8> corners;
            for (int k = 0; k < 8; ++k)
                corners.col(k) << ((k & 1) ? box.max.x : box.min.x), ((k & 2) ? box.max.y : box.min.y),
                    ((k & 4) ? box.max.z : box.min.z), 1.0f;
            const Eigen::Matrix<float, 4, 8> projected = in.eigenMatrix * corners;
            float nearest = 1e6f;
            Eigen::Vector3f lo = Eigen::Vector3f::Constant(1e6f), hi = Eigen::Vector3f::Constant(-1e6f);
            for (int k = 0; k < 8; ++k) {
                const float w = projected(3, k);
                const float d = w > 0.00001f ? projected(2, k) / w : 0.0f;
                nearest = std::min(nearest, d);
                if (w > 0.00001f) {
                    const Eigen::Vector3f p = projected.col(k).head<3>() / w;
                    lo = lo.cwiseMin(p);
                    hi = hi.cwiseMax(p);
                }
            }
            sum += nearest + lo.x() + hi.y();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}

BENCHMARK(BM_ProjectedBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenCornerProducts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ProjectedBoxes", "BM_EigenCornerProducts"}});
}
