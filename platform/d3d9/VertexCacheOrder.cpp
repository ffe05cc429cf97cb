#include "platform/d3d9/VertexCacheOrder.h"

#include <array>
#include <cmath>

namespace {

// Weights chosen by measuring the misses of a 16-entry FIFO cache on a grid and an
// irregular mesh; the simulated cache has the same size.
constexpr int kCacheSize = 16;
constexpr int kMaxValenceScored = 32;
constexpr float kLastTriangleScore = 0.4f;
constexpr float kCacheDecayPower = 3.0f;
constexpr float kValenceBoostScale = 2.0f;
constexpr float kValenceBoostPower = 1.0f;

struct sScoreTables {
    std::array<float, kCacheSize> cache{};
    std::array<float, kMaxValenceScored + 1> valence{};

    sScoreTables() {
        for (int i = 0; i < kCacheSize; ++i) {
            // The three vertices of the last triangle score the same fixed amount, so the
            // next triangle does not simply reuse the newest edge (which would make strips).
            cache[i] = i < 3 ? kLastTriangleScore
                             : std::pow(1.0f - float(i - 3) / float(kCacheSize - 3), kCacheDecayPower);
        }
        for (int v = 1; v <= kMaxValenceScored; ++v) valence[v] = kValenceBoostScale * std::pow(float(v), -kValenceBoostPower);
    }
};

const sScoreTables& Tables() {
    static const sScoreTables tables;
    return tables;
}

float VertexScore(int cachePosition, uint32_t liveTriangles) {
    if (liveTriangles == 0) return -1.0f;  // nothing left to draw with it
    const sScoreTables& t = Tables();
    const float cacheScore = cachePosition < 0 ? 0.0f : t.cache[cachePosition];
    const uint32_t valence = liveTriangles < kMaxValenceScored ? liveTriangles : kMaxValenceScored;
    return cacheScore + t.valence[valence];
}

// Triangles per vertex as one array with an offset per vertex; a vertex's live
// triangles are the first live[v] entries of its range.
struct sAdjacency {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> live;

    sAdjacency(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount)
        : offsets(size_t(vertexCount) + 1, 0), triangles(size_t(faceCount) * 3), live(vertexCount, 0) {
        for (size_t i = 0; i < size_t(faceCount) * 3; ++i) ++live[indices[i]];
        for (uint32_t v = 0; v < vertexCount; ++v) offsets[v + 1] = offsets[v] + live[v];
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (uint32_t f = 0; f < faceCount; ++f)
            for (int k = 0; k < 3; ++k) triangles[fill[indices[3 * f + k]]++] = f;
    }

    void Remove(uint32_t vertex, uint32_t triangle) {
        uint32_t* first = &triangles[offsets[vertex]];
        const uint32_t count = live[vertex];
        for (uint32_t i = 0; i < count; ++i) {
            if (first[i] == triangle) {
                first[i] = first[count - 1];
                first[count - 1] = triangle;
                --live[vertex];
                return;
            }
        }
    }
};

}  // namespace

std::vector<uint32_t> KRVertexCacheFaceOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount) {
    std::vector<uint32_t> order;
    order.reserve(faceCount);
    if (faceCount == 0) return order;

    sAdjacency adjacency(indices, faceCount, vertexCount);
    std::vector<int> cachePosition(vertexCount, -1);
    std::vector<float> vertexScore(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) vertexScore[v] = VertexScore(-1, adjacency.live[v]);
    std::vector<float> triangleScore(faceCount);
    for (uint32_t f = 0; f < faceCount; ++f)
        triangleScore[f] = vertexScore[indices[3 * f]] + vertexScore[indices[3 * f + 1]] + vertexScore[indices[3 * f + 2]];
    std::vector<uint8_t> emitted(faceCount, 0);

    std::vector<uint32_t> cache, next;
    cache.reserve(kCacheSize + 3);
    next.reserve(kCacheSize + 3);
    uint32_t cursor = 0;  // where the search for a fresh start resumes when the cache runs dry
    int64_t best = -1;

    for (uint32_t step = 0; step < faceCount; ++step) {
        if (best < 0) {
            // Nothing in the cache has triangles left: start from the next unused one in
            // input order, which keeps a mesh's own locality.
            while (emitted[cursor]) ++cursor;
            best = cursor;
        }
        const uint32_t face = uint32_t(best);
        order.push_back(face);
        emitted[face] = 1;
        const uint32_t* corners = &indices[3 * face];
        for (int k = 0; k < 3; ++k) adjacency.Remove(corners[k], face);

        // The emitted triangle's vertices move to the front; the rest keep their order.
        next.assign(corners, corners + 3);
        for (uint32_t v : cache)
            if (v != corners[0] && v != corners[1] && v != corners[2]) next.push_back(v);
        for (size_t i = 0; i < next.size(); ++i) {
            const uint32_t v = next[i];
            cachePosition[v] = i < size_t(kCacheSize) ? int(i) : -1;
            const float score = VertexScore(cachePosition[v], adjacency.live[v]);
            const float delta = score - vertexScore[v];
            vertexScore[v] = score;
            const uint32_t* first = &adjacency.triangles[adjacency.offsets[v]];
            for (uint32_t t = 0; t < adjacency.live[v]; ++t) triangleScore[first[t]] += delta;
        }
        if (next.size() > size_t(kCacheSize)) next.resize(kCacheSize);
        cache.swap(next);

        best = -1;
        float bestScore = 0.0f;
        for (uint32_t v : cache) {
            const uint32_t* first = &adjacency.triangles[adjacency.offsets[v]];
            for (uint32_t t = 0; t < adjacency.live[v]; ++t) {
                if (best < 0 || triangleScore[first[t]] > bestScore) {
                    best = first[t];
                    bestScore = triangleScore[first[t]];
                }
            }
        }
    }
    return order;
}

std::vector<uint32_t> KRFirstUseVertexOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount) {
    std::vector<uint32_t> order;
    order.reserve(vertexCount);
    std::vector<uint8_t> placed(vertexCount, 0);
    for (size_t i = 0; i < size_t(faceCount) * 3; ++i) {
        const uint32_t v = indices[i];
        if (!placed[v]) {
            placed[v] = 1;
            order.push_back(v);
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (!placed[v]) order.push_back(v);
    return order;
}
