#include "geometry/builders/CompactorBuilder.h"

#include "geometry/access/GeometryCollect.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Vertex numbers a 16-bit index can name.
constexpr uint32_t kVertexNumbers = 65536;

std::vector<uint16_t> Collect(cGeometryIndexRange& range) { return GeometryCollect(range); }

// One group's run in the output buffer.
struct sRun {
    size_t start = 0;
    size_t count = 0;
    std::vector<uint16_t> old;  // the old vertex of each entry of the run
};

// The new numbering of one list.
struct sListPlan {
    uint32_t oldVertexCount = 0;
    std::vector<uint32_t> newToOld;
};

// Numbers the vertices of list by first use across its groups; fills the groups' runs.
sListPlan NumberList(cIGeometryDataContainer* c, uint32_t list, bool separate, std::vector<uint16_t>& output,
                     std::vector<sRun>& runs) {
    sGeometryListInfo info;
    c->GetElementList(&info, list);
    sListPlan plan;
    // Vertex numbers are 16-bit: a larger count addresses nothing more, and must not size
    // the tables (a record of a few bytes can claim four billion vertices).
    plan.oldVertexCount = std::min<uint32_t>(info.vertexCount, kVertexNumbers);
    std::vector<int32_t> remap(plan.oldVertexCount, -1);
    int32_t next = 0;
    uint32_t largest = 0;
    bool any = false;
    std::vector<std::pair<uint16_t, uint32_t>> used;  // (new, old)
    for (uint32_t g = 0; g < c->GetGroupCount(); ++g) {
        sGeometryGroupInfo group;
        if (c->GetGroup(&group, g)->elementList != list) continue;
        cGeometryIndexRange range;
        c->GetGroupVertexIndices(&range, g);
        const std::vector<uint16_t> indices = Collect(range);
        sRun& run = runs[g];
        run.start = output.size();
        uint16_t lo = UINT16_MAX, hi = 0;
        for (uint16_t v : indices) {
            if (v >= remap.size()) continue;  // no such vertex
            if (remap[v] < 0) remap[v] = next++;
            output.push_back(uint16_t(remap[v]));
            run.old.push_back(v);
            used.emplace_back(uint16_t(remap[v]), v);
            largest = std::max<uint32_t>(largest, uint32_t(remap[v]));
            any = true;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        run.count = output.size() - run.start;
        if (separate && run.count) std::fill(remap.begin() + lo, remap.begin() + hi, -1);
    }
    plan.newToOld.assign(size_t(any ? largest : 0) + 1, 0);
    for (const auto& [fresh, old] : used) plan.newToOld[fresh] = old;
    return plan;
}

// The class indices of the new vertices: the old vertex's entry, or the old vertex itself
// when the list has no array of that class (or an array too short for it).
std::vector<uint16_t> NewClassIndices(cIGeometryDataContainer* c, uint32_t list, uint32_t kind,
                                      const sListPlan& plan) {
    std::vector<uint16_t> old;
    if (c->HasListClassIndices(list, kind)) {
        cGeometryIndexRange range;
        c->GetListClassIndices(&range, list, kind);
        old = Collect(range);
    }
    std::vector<uint16_t> fresh(plan.newToOld.size());
    for (size_t k = 0; k < fresh.size(); ++k) {
        const uint32_t u = plan.newToOld[k];
        fresh[k] = u < old.size() ? old[u] : uint16_t(u);
    }
    return fresh;
}

// The values of a per-vertex element in the new vertex order: dense stays dense (zero for
// a vertex without a value), sparse stays sparse.
void ReorderPerVertex(cIGeometryDataContainer* c, uint32_t element, const sListPlan& plan, uint32_t target) {
    sGeometryElementInfo info;
    c->GetVertexElement(&info, element);
    const uint32_t size = GeometryValueSize(info.format);
    if (size == 0) return;
    // Read as 32-bit words: every format is a whole number of them.
    cGeometryPackedRange packed;
    c->GetPackedValues(&packed, element);
    std::vector<uint32_t> oldWords;
    for (; !packed.first->Equals(packed.end.Get()); packed.first->Next()) oldWords.push_back(packed.first->Get());
    const uint32_t wordsPerValue = size / 4;
    cGeometryIndexRange range;
    c->GetVertexElementIndices(&range, element);
    const std::vector<uint16_t> owners = Collect(range);
    // Old vertex to value position.
    std::vector<int32_t> position(plan.oldVertexCount, -1);
    if (owners.empty()) {
        for (uint32_t v = 0; v < plan.oldVertexCount && v < info.valueCount; ++v) position[v] = int32_t(v);
    } else {
        for (size_t k = 0; k < owners.size() && k < info.valueCount; ++k) {
            if (owners[k] < position.size()) position[owners[k]] = int32_t(k);
        }
    }
    auto valueAt = [&](int32_t at, std::vector<uint32_t>& into) {
        for (uint32_t w = 0; w < wordsPerValue; ++w) {
            const size_t i = size_t(at) * wordsPerValue + w;
            into.push_back(at >= 0 && i < oldWords.size() ? oldWords[i] : 0);
        }
    };
    std::vector<uint32_t> values;
    std::vector<uint16_t> newOwners;
    for (size_t k = 0; k < plan.newToOld.size(); ++k) {
        const uint32_t u = plan.newToOld[k];
        const int32_t at = u < position.size() ? position[u] : -1;
        if (owners.empty()) {
            valueAt(at, values);
        } else if (at >= 0) {
            valueAt(at, values);
            newOwners.push_back(uint16_t(k));
        }
    }
    const uint32_t count = uint32_t(values.size() / wordsPerValue);
    c->SetVertexElementData(target, count, values.data(), uint32_t(values.size() * 4),
                            owners.empty() ? nullptr : newOwners.data(), uint32_t(newOwners.size()));
}

// How many lists name each element.
std::vector<uint32_t> ListUses(cIGeometryDataContainer* c) {
    std::vector<uint32_t> uses(c->GetVertexElementCount(), 0);
    for (uint32_t list = 0; list < c->GetElementListCount(); ++list) {
        cGeometryIndexRange range;
        c->GetListElements(&range, list);
        for (uint16_t e : Collect(range)) {
            if (e < uses.size()) ++uses[e];
        }
    }
    return uses;
}

// Per-vertex elements of the list follow the new order; one that lists after this one still
// name gets a reordered copy of its own for this list (the last list rewrites it in place).
void ReorderListValues(cIGeometryDataContainer* c, uint32_t list, const sListPlan& plan,
                       std::vector<uint32_t>& uses) {
    cGeometryIndexRange range;
    c->GetListElements(&range, list);
    const std::vector<uint16_t> entries = Collect(range);
    for (uint32_t position = 0; position < entries.size(); ++position) {
        const uint16_t element = entries[position];
        sGeometryElementInfo info;
        c->GetVertexElement(&info, element);
        if (element >= uses.size() || info.classKind != kGeometryPerVertex) continue;
        uint32_t target = element;
        if (uses[element] > 1) {
            --uses[element];
            target = c->AddVertexElement(info.id, info.usageIndex, info.format, info.classKind);
            c->SetListElement(list, position, target);
        }
        ReorderPerVertex(c, element, plan, target);
    }
}

}  // namespace

cIKRUnknown* cCompactorBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cCompactorBuilder); }

bool cCompactorBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cICompactorBuilder::kIID) return KRAnswerInterface<cICompactorBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

bool cCompactorBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    return ReadHeaders(serializer, &own);
}

void cCompactorBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

void cCompactorBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c) return;
    const uint32_t listCount = c->GetElementListCount();
    std::vector<uint16_t> output;
    std::vector<sRun> runs(c->GetGroupCount());
    std::vector<sListPlan> plans;
    for (uint32_t list = 0; list < listCount; ++list)
        plans.push_back(NumberList(c, list, mSeparateGroupVertices, output, runs));
    if (output.empty()) return;
    std::vector<uint32_t> uses = ListUses(c);
    for (uint32_t list = 0; list < listCount; ++list) {
        std::vector<uint16_t> classes[kGeometryClassArrayCount];
        for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind)
            classes[kind] = NewClassIndices(c, list, kind, plans[list]);
        ReorderListValues(c, list, plans[list], uses);
        c->SetListVertexCount(list, uint32_t(plans[list].newToOld.size()));
        for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind)
            c->SetListClassIndices(list, kind, classes[kind].data(), uint32_t(classes[kind].size()));
    }
    for (uint32_t g = 0; g < runs.size(); ++g) {
        if (runs[g].count) c->SetGroupVertexIndices(g, output.data() + runs[g].start, uint32_t(runs[g].count));
    }
}
