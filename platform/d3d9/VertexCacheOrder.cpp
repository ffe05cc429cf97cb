#include "platform/d3d9/VertexCacheOrder.h"

#include <cstddef>


namespace {

// The FIFO cache the order is made for: the size of the caches the program's meshes are
// drawn through, and the size their miss ratio is measured on.
constexpr uint64_t kCacheSize = 16;

// Triangles per vertex as one array with an offset per vertex.
struct sAdjacency {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> triangles;

    sAdjacency(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount, std::vector<uint32_t>& uses)
        : offsets(size_t(vertexCount) + 1, 0), triangles(size_t(faceCount) * 3) {
        for (size_t i = 0; i < size_t(faceCount) * 3; ++i) ++uses[indices[i]];
        for (uint32_t v = 0; v < vertexCount; ++v) offsets[v + 1] = offsets[v] + uses[v];
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (uint32_t f = 0; f < faceCount; ++f)
            for (int k = 0; k < 3; ++k) triangles[fill[indices[3 * f + k]]++] = f;
    }
};

}  // namespace

std::vector<uint32_t> KRVertexCacheFaceOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount) {
    std::vector<uint32_t> order;
    order.reserve(faceCount);
    if (faceCount == 0) return order;

    std::vector<uint32_t> live(vertexCount, 0);  // triangles not yet emitted, per vertex
    const sAdjacency adjacency(indices, faceCount, vertexCount, live);
    // A vertex is in the simulated cache while fewer than kCacheSize misses happened
    // since it entered: entered[v] is the miss clock then (0: never).
    std::vector<uint64_t> entered(vertexCount, 0);
    uint64_t clock = kCacheSize + 1;
    std::vector<uint8_t> emitted(faceCount, 0);
    std::vector<uint32_t> touched, recent;  // this fan's vertices; every emitted corner, newest last
    recent.reserve(size_t(faceCount) * 3);
    uint32_t cursor = 0;                    // the first triangle not yet emitted, in input order
    int64_t fan = indices[0];

    while (fan >= 0) {
        // Emit every remaining triangle around the fan vertex.
        touched.clear();
        const uint32_t* first = &adjacency.triangles[adjacency.offsets[size_t(fan)]];
        const uint32_t* last = &adjacency.triangles[adjacency.offsets[size_t(fan) + 1]];
        for (const uint32_t* t = first; t != last; ++t) {
            if (emitted[*t]) continue;
            emitted[*t] = 1;
            order.push_back(*t);
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = indices[3 * size_t(*t) + k];
                touched.push_back(v);
                recent.push_back(v);
                --live[v];
                if (clock - entered[v] > kCacheSize) entered[v] = clock++;
            }
        }
        // The next fan: of the vertices just used with triangles left, the one that has
        // been in the cache longest yet stays there while its own fan is drawn (each of its
        // triangles brings at most two new vertices); one that would fall out scores 0.
        fan = -1;
        int64_t bestAge = -1;
        for (uint32_t v : touched) {
            if (live[v] == 0) continue;
            const uint64_t age = clock - entered[v];
            const int64_t score = age + 2 * uint64_t(live[v]) <= kCacheSize ? int64_t(age) : 0;
            if (score > bestAge) {
                bestAge = score;
                fan = v;
            }
        }
        // A dead end: the most recently used vertex with triangles left, else the first
        // triangle not yet emitted, which keeps a mesh's own locality.
        while (fan < 0 && !recent.empty()) {
            const uint32_t v = recent.back();
            recent.pop_back();
            if (live[v] > 0) fan = v;
        }
        if (fan < 0) {
            while (cursor < faceCount && emitted[cursor]) ++cursor;
            if (cursor < faceCount) fan = indices[3 * size_t(cursor)];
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
