// The two numbering passes of a closing mesh (material tuples and welding) against a plain
// model on random face groups: every distinct key gets its rank in ascending key order.
// The cases mix one and several filled slots, missing and short lists, negative and large
// entries, so that every ordering path of the passes is taken.
#include "geometry/builders/IndexedMeshPasses.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using Ints = std::vector<int32_t>;
constexpr size_t kSlots = size_t(kMeshTexCoordSets + kMeshColourSets);

// Each key's rank among the distinct keys in ascending order; distinct gets their count.
template <class tKey>
Ints DenseRanks(const std::vector<tKey>& keys, std::map<tKey, int32_t>& ranks) {
    for (const tKey& k : keys) ranks[k] = 0;
    int32_t next = 0;
    for (auto& entry : ranks) entry.second = next++;
    Ints out;
    for (const tKey& k : keys) out.push_back(ranks[k]);
    return out;
}

class cRandomMesh {
public:
    explicit cRandomMesh(uint32_t seed) : mRandom(seed) {}

    int32_t Below(int32_t n) { return int32_t(mRandom() % uint32_t(n)); }
    // Mostly small indices; now and then none (-1), a negative or one far past the others.
    int32_t Index(int32_t small) {
        const int32_t pick = Below(20);
        if (pick == 0) return -1;
        if (pick == 1) return -2 - Below(3);
        if (pick == 2) return 1000000 + Below(3);
        return Below(small);
    }
    Ints List(int32_t length, int32_t small) {
        Ints out;
        for (int32_t i = 0; i < length; ++i) out.push_back(Index(small));
        return out;
    }
    // A list as long as the group, or absent, or of another length.
    Ints ListFor(int32_t count, int32_t small) {
        const int32_t pick = Below(6);
        if (pick == 0) return {};
        if (pick == 1) return List(Below(count + 3), small);
        return List(count, small);
    }

private:
    std::mt19937 mRandom;
};

sIndexedMeshData RandomTuples(cRandomMesh& r) {
    sIndexedMeshData m;
    for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k)
        for (int32_t i = r.Below(4); i > 0; --i) m.texCoords[k].push_back({float(r.Below(9)), float(i)});
    for (size_t k = 0; k < size_t(kMeshColourSets); ++k)
        for (int32_t i = r.Below(4); i > 0; --i) m.colours[k].push_back(uint32_t(r.Below(1000)));
    // One filled slot often (the common mesh), several now and then.
    const uint32_t slots = r.Below(2) ? (1u << r.Below(int32_t(kSlots))) : uint32_t(r.Below(64));
    const int32_t small = 1 + r.Below(12);
    for (int32_t groups = 1 + r.Below(3); groups > 0; --groups) {
        sMeshFaceGroup g;
        g.vertexCount = r.Below(40) - 2;
        g.mask = r.Below(5) ? (slots << 1) & nMeshMask::kMaterial : 0;
        for (size_t s = 0; s < kSlots; ++s) {
            if (!(slots & (1u << s))) continue;
            Ints& list = s < size_t(kMeshTexCoordSets) ? g.texCoordIndices[s] : g.colourIndices[s - kMeshTexCoordSets];
            list = r.ListFor(std::max(g.vertexCount, 0), small);
        }
        m.faceGroups.push_back(g);
    }
    return m;
}

// The model of the tuple pass.
void ModelTuples(sIndexedMeshData& m) {
    using tTuple = std::array<uint32_t, kSlots>;
    std::vector<tTuple> tuples;
    std::vector<size_t> firsts;
    for (sMeshFaceGroup& g : m.faceGroups) {
        firsts.push_back(tuples.size());
        for (int32_t j = 0; (g.mask & nMeshMask::kMaterial) && j < g.vertexCount; ++j) {
            tTuple t;
            for (size_t s = 0; s < kSlots; ++s) {
                const Ints& list = s < size_t(kMeshTexCoordSets) ? g.texCoordIndices[s] : g.colourIndices[s - kMeshTexCoordSets];
                t[s] = size_t(j) < list.size() ? uint32_t(list[size_t(j)]) : 0xFFFFFFFFu;
            }
            tuples.push_back(t);
        }
        for (Ints& list : g.texCoordIndices) list.clear();
        for (Ints& list : g.colourIndices) list.clear();
    }
    std::map<tTuple, int32_t> ranks;
    const Ints numbers = DenseRanks(tuples, ranks);
    if (tuples.empty()) return;
    for (size_t f = 0; f < m.faceGroups.size(); ++f) {
        sMeshFaceGroup& g = m.faceGroups[f];
        if (g.mask & nMeshMask::kMaterial)
            g.materialClass.assign(numbers.begin() + std::ptrdiff_t(firsts[f]),
                                   numbers.begin() + std::ptrdiff_t(firsts[f] + size_t(std::max(g.vertexCount, 0))));
    }
    m.materialTupleCount = uint32_t(ranks.size());
    auto rebuild = [&](auto& set, size_t slot) {
        if (set.empty()) return;
        std::remove_reference_t<decltype(set)> fresh(ranks.size());
        for (const auto& [tuple, rank] : ranks)
            if (tuple[slot] < set.size()) fresh[size_t(rank)] = set[tuple[slot]];
        set.swap(fresh);
    };
    for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) rebuild(m.texCoords[k], k);
    for (size_t k = 0; k < size_t(kMeshColourSets); ++k) rebuild(m.colours[k], kMeshTexCoordSets + k);
}

sIndexedMeshData RandomVertices(cRandomMesh& r) {
    sIndexedMeshData m;
    for (int32_t groups = 1 + r.Below(3); groups > 0; --groups) {
        sMeshFaceGroup g;
        const int32_t n = r.Below(60);
        const int32_t small = 1 + r.Below(n + 2);
        g.vertexCount = r.Below(8) ? n : r.Below(3) - 1;
        g.positionClass = r.List(n, small);
        g.surfaceClass = r.ListFor(n, small);
        g.materialClass = r.ListFor(n, small);
        g.corners = r.List(r.Below(30), n + 2);
        m.faceGroups.push_back(g);
    }
    return m;
}

// The model of welding: vertices numbered by (position, surface, material), the lists of
// another length than the positions' taking no part.
void ModelWeld(sIndexedMeshData& m) {
    using tKey = std::array<int64_t, 3>;
    for (sMeshFaceGroup& g : m.faceGroups) {
        const size_t n = g.positionClass.size();
        if (g.vertexCount <= 0 || n == 0) continue;
        Ints* columns[] = {&g.positionClass, &g.surfaceClass, &g.materialClass};
        std::vector<tKey> keys(n, tKey{});
        for (size_t v = 0; v < n; ++v)
            for (size_t c = 0; c < 3; ++c)
                if (columns[c]->size() == n) keys[v][c] = (*columns[c])[v];
        std::map<tKey, int32_t> ranks;
        const Ints numbers = DenseRanks(keys, ranks);
        for (int32_t& corner : g.corners)
            if (corner >= 0 && size_t(corner) < n) corner = numbers[size_t(corner)];
        for (Ints* column : columns) {
            if (column->size() != n) continue;
            Ints reduced(ranks.size());
            for (size_t v = 0; v < n; ++v) reduced[size_t(numbers[v])] = (*column)[v];
            column->swap(reduced);
        }
        g.vertexCount = int32_t(ranks.size());
    }
}

void ExpectSame(const sIndexedMeshData& got, const sIndexedMeshData& want) {
    EXPECT_EQ(got.faceGroups, want.faceGroups);
    EXPECT_EQ(got.materialTupleCount, want.materialTupleCount);
    EXPECT_EQ(got.texCoords, want.texCoords);
    EXPECT_EQ(got.colours, want.colours);
}

TEST(IndexedMeshNumbering, TuplesAgreeWithTheModel) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        cRandomMesh r(seed);
        sIndexedMeshData got = RandomTuples(r);
        sIndexedMeshData want = got;
        MeshUnifyMaterialTuples(got);
        ModelTuples(want);
        ExpectSame(got, want);
        if (HasFailure()) return;
    }
}

TEST(IndexedMeshNumbering, WeldingAgreesWithTheModel) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        cRandomMesh r(seed);
        sIndexedMeshData got = RandomVertices(r);
        sIndexedMeshData want = got;
        MeshWeldVertices(got);
        ModelWeld(want);
        ExpectSame(got, want);
        if (HasFailure()) return;
    }
}

}  // namespace
