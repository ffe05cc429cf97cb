#pragma once
// Triangle lists for the vertex-cache tests and benchmark: a regular grid, and an
// irregular mesh (a subdivided icosahedron, valences 5 and 6, triangles and vertex
// numbers shuffled by a fixed seed) so no input order helps the optimiser.
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

struct sKRFixtureMesh {
    std::vector<uint32_t> indices;
    uint32_t vertexCount = 0;
};

// A rows x columns grid of quads, two triangles each, row by row.
inline sKRFixtureMesh KRGridMesh(uint32_t rows, uint32_t columns) {
    sKRFixtureMesh mesh;
    mesh.vertexCount = (rows + 1) * (columns + 1);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            mesh.indices.insert(mesh.indices.end(), {a, d, b, b, d, e});
        }
    }
    return mesh;
}

// Fisher-Yates with the generator's raw output, so every standard library agrees.
template <class T>
void KRFixtureShuffle(std::vector<T>& items, std::mt19937& random) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[random() % i]);
}

inline sKRFixtureMesh KRIrregularMesh(int subdivisions) {
    std::vector<uint32_t> faces = {0, 11, 5, 0, 5, 1,  0, 1, 7,   0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                   11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4,  3, 4, 2,  3, 2, 6,  3, 6, 8,
                                   3, 8, 9,  4, 9, 5,  2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    uint32_t vertexCount = 12;
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
        auto midpoint = [&](uint32_t a, uint32_t b) {
            auto [it, added] = midpoints.try_emplace({std::min(a, b), std::max(a, b)}, vertexCount);
            if (added) ++vertexCount;
            return it->second;
        };
        std::vector<uint32_t> next;
        for (size_t f = 0; f < faces.size(); f += 3) {
            const uint32_t a = faces[f], b = faces[f + 1], c = faces[f + 2];
            const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        faces.swap(next);
    }
    std::mt19937 random(20261214);
    std::vector<uint32_t> order(faces.size() / 3);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    KRFixtureShuffle(order, random);
    std::vector<uint32_t> renumber(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) renumber[i] = i;
    KRFixtureShuffle(renumber, random);
    sKRFixtureMesh mesh;
    mesh.vertexCount = vertexCount;
    for (uint32_t f : order)
        for (int k = 0; k < 3; ++k) mesh.indices.push_back(renumber[faces[3 * f + k]]);
    return mesh;
}
