/*
 * Rebuilds the vertex data and indices of drawn groups in two phases. Planning places each drawn
 * list in two shared stream buffers, cuts the groups into parts, fills the buffers, reorders them
 * and reads the new element values back. Applying then writes indices and elements to the
 * container. All results travel in one plan object, and each planning step relies on the ones
 * before it. A placed list is recognised everywhere by its non-null vertex format. Failures can
 * only arise while planning, before anything is written.
 */
#include "geometry/builders/OptimizedGeometryBuilder.h"

#include "framework/com/KRAutoRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/types/KRResult.h"
#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNodeFill.h"
#include "graphics/resources/BQGraphic4VertexBufferOptimizerDX.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace nKRGraphic4;

namespace {

constexpr char kOptimizedGeometryLogSource[] = "KRSceneGraphOptimizedGeometryBuilder";
// Groups with this flags word ask for reordering.
constexpr int32_t kOptimizedGeometryReorderFlags = -1;
// These are ordered levels, not flags: the build takes the smaller of the requested level and the
// cap, so a higher number must include more work.
constexpr int32_t kOptimizedGeometryTriangleOrder = 1;
constexpr int32_t kOptimizedGeometryVertexOrder = 2;
constexpr uint32_t kOptimizedGeometryLineCorners = 2;
constexpr uint32_t kOptimizedGeometryTriangleCorners = 3;
// 16-bit indices reach no more vertices of a list; a stored count above it is refused.
constexpr uint64_t kOptimizedGeometryMaxListVertices = 65536;
// Each stream buffer stays below this, whatever a record claims.
constexpr uint64_t kOptimizedGeometryMaxStreamBytes = uint64_t(64) << 20;
// Usage indices a vertex format can name.
constexpr uint32_t kOptimizedGeometryMaxUsage = 255;
constexpr uint32_t kOptimizedGeometryStreams = 2;

// The element ids that take part in a vertex format, with their stream.
struct sOptimizedGeometryComponent {
    uint32_t id;
    uint32_t stream;
};
constexpr sOptimizedGeometryComponent kOptimizedGeometryComponents[] = {
    {kComponentPos, 0},      {kComponentNorm, 0},      {kComponentTc, 0},       {kComponentCol, 0},
    {kComponentBinorm, 0},   {kComponentTangent, 0},   {kComponentWeights, 1},  {kComponentPosDelta, 1},
    {kComponentUVDelta, 1},  {kComponentNormDelta, 1}, {kComponentTargetIdx, 1}, {kComponentColDelta, 1},
    {kComponentBlendIdx, 1},
};

// Where one list's vertices sit in the two stream buffers.
struct sOptimizedGeometryLayout {
    // A null vertexFormat in here means the list was not placed, and later steps skip it.
    sGeometryStreamLayout layout;
    // In bytes; zero when the list's format does not use that stream.
    uint32_t stride[kOptimizedGeometryStreams] = {0, 0};
};

// One drawn group: its indices relative to its lowest vertex, and where its vertices sit.
struct sOptimizedGeometryPart {
    uint32_t group = 0;
    uint32_t list = 0;
    bool lines = false;
    uint32_t primitives = 0;
    int32_t flags = 0;
    uint32_t minIndex = 0;
    uint32_t base = 0;  // of the part's lowest vertex, in both streams
    uint32_t vertexCount = 0;
    std::vector<uint16_t> relative;

    // Counts whole primitives only: seven triangle indices make two primitives, so six are written
    // and the last is dropped.
    uint32_t WrittenIndexCount() const {
        return primitives * (lines ? kOptimizedGeometryLineCorners : kOptimizedGeometryTriangleCorners);
    }
};

// The new per-vertex element that replaces the one at a list position.
struct sOptimizedGeometryElementWrite {
    uint32_t position = 0;
    sGeometryElementInfo source;
    uint32_t valueCount = 0;
    std::vector<uint8_t> bytes;
};

// Everything the build works out before it changes the container.
struct sOptimizedGeometryPlan {
    // Indexed by element list number, with an entry for unplaced lists too.
    std::vector<sOptimizedGeometryLayout> layouts;
    std::vector<sOptimizedGeometryPart> parts;
    std::vector<uint8_t> streams[kOptimizedGeometryStreams];
    // During placement this is the running end of each stream in bytes; afterwards it is the size
    // to allocate.
    uint64_t size[kOptimizedGeometryStreams] = {0, 0};
    // Per list met by a part, in the order first met: the elements that replace its own.
    std::vector<std::pair<uint32_t, std::vector<sOptimizedGeometryElementWrite>>> lists;
};

// The format must use only %llu conversions, three at most, to match the casts below. Text beyond
// 255 characters is cut off.
sKRFailure OptimizedGeometryFail(const char* format, uint64_t a, uint64_t b, uint64_t c) {
    char text[256];
    std::snprintf(text, sizeof text, format, (unsigned long long)a, (unsigned long long)b, (unsigned long long)c);
    return KRFailure(text);
}

// Null means the id takes no part in a vertex format, so the element is left out when the format
// is put together.
const sOptimizedGeometryComponent* OptimizedGeometryFindComponent(uint32_t id) {
    for (const sOptimizedGeometryComponent& known : kOptimizedGeometryComponents)
        if (known.id == id) return &known;
    return nullptr;
}

bool OptimizedGeometryDrawn(uint32_t primitiveType) {
    return primitiveType == kGeometryLineList || primitiveType == kGeometryTriangleList;
}

// The list's vertex format from its elements in list order; null when the registry gives none.
cKRAutoRef<cIVertexFormat> OptimizedGeometryListFormat(cIGeometryDataContainer* c, uint32_t list, uint32_t elements) {
    // The registry gathers one format between BeginFormat and CommitFormat, so no other format may
    // be started inside this loop.
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    for (uint32_t j = 0; j < elements; ++j) {
        const sGeometryElementInfo element = GetListVertexElement(c, list, j);
        const sOptimizedGeometryComponent* known = OptimizedGeometryFindComponent(element.id);
        if (!known || element.format >= kGeometryFormatCount || element.usageIndex > kOptimizedGeometryMaxUsage)
            continue;
        // Unpacked formats are used directly as component types, so the two sets of numbers must
        // stay aligned. The packed format has no single counterpart: colours become ARGB and
        // everything else four unsigned bytes.
        const int32_t type = element.format != kGeometryPacked ? int32_t(element.format)
                             : element.id == kComponentCol  ? kElementARGB
                                                            : kElementUByte4;
        registry->AddElement(known->stream, type, element.id, element.usageIndex);
    }
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    return format;
}

// Zero stands for a stream the format does not have, and callers test for it before dividing.
uint32_t OptimizedGeometryStride(cIVertexFormat* format, uint32_t stream) {
    return stream < format->GetStreamCount() ? format->GetStreamStride(stream) : 0;
}

// With a multiple of 32, 100 becomes 128 and 128 stays. A multiple of zero returns the value
// unchanged instead of dividing by it.
uint64_t OptimizedGeometryRoundUp(uint64_t value, uint64_t multiple) {
    return multiple ? (value + multiple - 1) / multiple * multiple : value;
}

// Placement: one layout per drawn list, each starting at the same vertex number in both
// streams.
cKRResult<void> OptimizedGeometryPlaceLists(cIGeometryDataContainer* c, sOptimizedGeometryPlan& plan) {
    plan.layouts.resize(c->GetElementListCount());
    const uint32_t groups = c->GetGroupCount();
    for (uint32_t g = 0; g < groups; ++g) {
        sGeometryGroupInfo group;
        c->GetGroup(&group, g);
        if (!OptimizedGeometryDrawn(group.primitiveType) || group.indexCount == 0) continue;
        if (group.elementList >= plan.layouts.size()) continue;
        sOptimizedGeometryLayout& placed = plan.layouts[group.elementList];
        sGeometryListInfo list;
        c->GetElementList(&list, group.elementList);
        // Several groups may draw from one list; the first one places it and the rest find its
        // format already set.
        if (list.vertexCount == 0 || placed.layout.vertexFormat) continue;
        if (list.vertexCount > kOptimizedGeometryMaxListVertices)
            return OptimizedGeometryFail("list %llu claims %llu vertices, more than %llu", group.elementList,
                                         list.vertexCount, kOptimizedGeometryMaxListVertices);
        cKRAutoRef<cIVertexFormat> format = OptimizedGeometryListFormat(c, group.elementList, list.elementCount);
        if (!format) continue;
        sVertexElement pos;
        format->FindElement(&pos, kComponentPos, 0);
        // A list without a three-float position stays unplaced, so its groups and elements are
        // left as they are.
        if (pos.type != kElementFloat3) continue;
        // One base vertex must suit both streams, so each end is rounded up to a whole vertex and
        // the larger number wins. With ends at 100 and 80 bytes and strides of 32 and 16, the
        // candidates are 128 / 32 = 4 and 80 / 16 = 5, so the base is 5.
        uint64_t base = 0;
        for (uint32_t s = 0; s < kOptimizedGeometryStreams; ++s) {
            placed.stride[s] = OptimizedGeometryStride(format, s);
            if (!placed.stride[s]) continue;
            plan.size[s] = OptimizedGeometryRoundUp(plan.size[s], placed.stride[s]);
            base = std::max(base, plan.size[s] / placed.stride[s]);
        }
        for (uint32_t s = 0; s < kOptimizedGeometryStreams; ++s) {
            // Moves the end up to the chosen base, leaving a gap where this stream was shorter. In
            // the example above the list starts at bytes 160 and 80. The end never moves back, as
            // the base is the larger of the two candidates.
            if (placed.stride[s]) plan.size[s] = base * placed.stride[s];
            plan.size[s] += uint64_t(placed.stride[s]) * list.vertexCount;
            // Checked for every list, so the totals cannot grow far past the limit and the base
            // still fits the 32-bit cast below.
            if (plan.size[s] > kOptimizedGeometryMaxStreamBytes)
                return OptimizedGeometryFail("stream %llu needs %llu bytes, more than %llu", s, plan.size[s],
                                             kOptimizedGeometryMaxStreamBytes);
        }
        // Set only after both streams have fitted, because this is what marks the list as placed.
        placed.layout.vertexFormat = std::move(format);
        placed.layout.vertexCount = list.vertexCount;
        placed.layout.baseVertex = uint32_t(base);
    }
    return {};
}

// The group's vertex indices: a copy of the container's own array (walking it value by
// value through the iterators cost a fifth of a build), else walked.
std::vector<uint16_t> OptimizedGeometryGroupIndices(cIGeometryDataContainer* c, uint32_t g) {
    // Either way the caller gets a vector of its own, which it can rebase without touching the
    // container.
    if (auto* own = dynamic_cast<cGeometryDataContainer*>(c); own && g < own->Tables().groups.size())
        return own->Tables().groups[g].vertexIndices;
    cGeometryIndexRange range;
    c->GetGroupVertexIndices(&range, g);
    return GeometryCollect(range);
}

// Parts: one per drawn group of a placed list, with its vertex range.
cKRResult<void> OptimizedGeometryMakeParts(cIGeometryDataContainer* c, sOptimizedGeometryPlan& plan) {
    const uint32_t groups = c->GetGroupCount();
    for (uint32_t g = 0; g < groups; ++g) {
        sGeometryGroupInfo group;
        c->GetGroup(&group, g);
        if (!OptimizedGeometryDrawn(group.primitiveType) || group.indexCount == 0) continue;
        // Groups of unplaced lists make no part, so their indices are never rewritten.
        if (group.elementList >= plan.layouts.size() || !plan.layouts[group.elementList].layout.vertexFormat) continue;
        const sGeometryStreamLayout& layout = plan.layouts[group.elementList].layout;
        std::vector<uint16_t> indices = OptimizedGeometryGroupIndices(c, g);
        if (indices.empty()) continue;
        const auto [low, high] = std::minmax_element(indices.begin(), indices.end());
        // One index out of range fails the whole build; later steps use the part's range to
        // address the stream buffers without checking again.
        if (*high >= layout.vertexCount)
            return OptimizedGeometryFail("group %llu uses vertex %llu of a list of %llu", g, *high, layout.vertexCount);
        sOptimizedGeometryPart part;
        part.group = g;
        part.list = group.elementList;
        part.lines = group.primitiveType == kGeometryLineList;
        // Integer division ignores a trailing incomplete line or triangle.
        part.primitives = uint32_t(indices.size()) /
                          (part.lines ? kOptimizedGeometryLineCorners : kOptimizedGeometryTriangleCorners);
        part.flags = group.flags;
        // Indices 12, 10, 14 in a list with base 100 give minIndex 10, base 110, vertexCount 5 and
        // relative indices 2, 0, 4.
        part.minIndex = *low;
        part.base = layout.baseVertex + *low;
        part.vertexCount = uint32_t(*high) - *low + 1;
        // The iterators low and high point into this vector, so everything needed from them has to
        // be read before this loop changes the values. That is why it subtracts part.minIndex and
        // not *low.
        for (uint16_t& index : indices) index = uint16_t(index - part.minIndex);
        part.relative = std::move(indices);
        plan.parts.push_back(std::move(part));
    }
    return {};
}

// The reordering's cap: vertex reordering moves only vertices no other part draws.
bool OptimizedGeometryRangesOverlap(const sOptimizedGeometryPlan& plan) {
    // Compares byte ranges in stream 0, where positions lie, as half-open intervals: parts that
    // merely touch do not overlap, while two parts drawing the same vertices do.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const sOptimizedGeometryPart& part : plan.parts) {
        const uint64_t stride = plan.layouts[part.list].stride[0];
        ranges.emplace_back(part.base * stride, (uint64_t(part.base) + part.vertexCount) * stride);
    }
    // Once sorted by start, an overlap anywhere also shows up between some pair of neighbours, so
    // one pass is enough.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return true;
    return false;
}

// Entry k of remap names the old vertex that moves to place k, counted from first. With remap 2,
// 0, 1 the third vertex comes to the front. Vertices beyond the end of remap stay where they are.
void OptimizedGeometryPermute(std::vector<uint8_t>& stream, uint64_t first, uint32_t stride,
                              const std::vector<uint32_t>& remap) {
    if (stream.empty() || stride == 0) return;
    uint8_t* at = stream.data() + first * stride;
    // The copy is needed because writing in place would overwrite vertices that later entries
    // still have to read.
    const std::vector<uint8_t> old(at, at + uint64_t(remap.size()) * stride);
    for (size_t k = 0; k < remap.size(); ++k)
        std::memcpy(at + k * stride, old.data() + uint64_t(remap[k]) * stride, stride);
}

// Reordering: the triangles of each part that asks for it, and at the vertex level its
// vertices too (both streams alike).
void OptimizedGeometryReorder(sOptimizedGeometryPlan& plan, int32_t level) {
    for (sOptimizedGeometryPart& part : plan.parts) {
        // Lines, groups without the reorder flag and a level of zero or less keep their order.
        if (part.flags != kOptimizedGeometryReorderFlags || part.lines || level <= 0) continue;
        if (level == kOptimizedGeometryTriangleOrder) {
            nBQGraphic4::OptimizeTriangleIndices(part.primitives, part.relative.data());
            continue;
        }
        // A remap longer than the part's vertex range is not applied, since permuting with it
        // would write into vertices behind the part.
        std::vector<uint32_t> remap;
        uint32_t triangles = 0, vertices = 0;
        if (!nBQGraphic4::OptimizeTriangleIndicesAndVertices(part.primitives, part.relative.data(), &remap, &triangles,
                                                             &vertices) ||
            remap.size() > part.vertexCount)
            continue;
        // Both streams take the same remap; otherwise one index would fetch halves of two
        // different vertices.
        for (uint32_t s = 0; s < kOptimizedGeometryStreams; ++s)
            OptimizedGeometryPermute(plan.streams[s], part.base, plan.layouts[part.list].stride[s], remap);
    }
}

// The rewrite's values of one element, read back from the stream buffers.
sOptimizedGeometryElementWrite OptimizedGeometryReadBack(const sOptimizedGeometryPlan& plan, uint32_t list,
                                                         uint32_t position, const sGeometryElementInfo& element,
                                                         const sVertexElement& component) {
    sOptimizedGeometryElementWrite write;
    write.position = position;
    write.source = element;
    const sOptimizedGeometryLayout& placed = plan.layouts[list];
    const uint32_t size = GeometryValueSize(element.format);
    const std::vector<uint8_t>& stream = plan.streams[component.stream % kOptimizedGeometryStreams];
    const uint32_t stride = placed.stride[component.stream % kOptimizedGeometryStreams];
    // With nothing to read, the result carries no values and a count of zero.
    if (size == 0 || stream.empty() || stride == 0) return write;
    cIVertexFormat* format = placed.layout.vertexFormat.Get();
    const uint32_t offset = format->GetElementOffsetInStream(component.stream, element.id, element.usageIndex);
    // An element of another size than its component takes what the component holds.
    const uint32_t taken = std::min({size, GetVertexElementSize(component.type), stride - std::min(offset, stride)});
    const uint32_t n = placed.layout.vertexCount;
    write.valueCount = n;
    // The zero fill matters when fewer bytes are taken than the element holds.
    write.bytes.assign(uint64_t(n) * size, 0);
    for (uint32_t v = 0; v < n; ++v)
        std::memcpy(&write.bytes[uint64_t(v) * size],
                    &stream[(uint64_t(placed.layout.baseVertex) + v) * stride + offset], taken);
    return write;
}

// The rewrite: the new elements of every list a part draws from, in the order first met.
void OptimizedGeometryPlanLists(cIGeometryDataContainer* c, sOptimizedGeometryPlan& plan) {
    // A list drawn by several parts is read back once, after all of them have been reordered.
    std::vector<bool> met(plan.layouts.size(), false);
    for (const sOptimizedGeometryPart& part : plan.parts) {
        if (met[part.list]) continue;
        met[part.list] = true;
        sGeometryListInfo info;
        c->GetElementList(&info, part.list);
        cIVertexFormat* format = plan.layouts[part.list].layout.vertexFormat.Get();
        std::vector<sOptimizedGeometryElementWrite> writes;
        for (uint32_t j = 0; j < info.elementCount; ++j) {
            const sGeometryElementInfo element = GetListVertexElement(c, part.list, j);
            // The same limit as when the format was put together, so an element left out there is
            // not looked up here.
            if (element.usageIndex > kOptimizedGeometryMaxUsage) continue;
            sVertexElement component;
            format->FindElement(&component, element.id, element.usageIndex);
            // An element with no component in the format gets no write and keeps its place in the
            // list.
            if (component.type == kElementNone) continue;
            writes.push_back(OptimizedGeometryReadBack(plan, part.list, j, element, component));
        }
        plan.lists.emplace_back(part.list, std::move(writes));
    }
}

// The plan (placement, parts, fill, reordering, rewrite) without changing the container.
cKRResult<void> OptimizedGeometryPlanBuild(cIGeometryDataContainer* c, sOptimizedGeometryPlan& plan,
                                           int32_t memberLevel) {
    // Parts need the base vertices that placement works out, so this call comes first.
    if (cKRResult<void> placed = OptimizedGeometryPlaceLists(c, plan); !placed) return placed;
    if (cKRResult<void> made = OptimizedGeometryMakeParts(c, plan); !made) return made;
    // The sizes are final only after every list is placed. Zero filling gives the gaps between
    // lists a defined content.
    for (uint32_t s = 0; s < kOptimizedGeometryStreams; ++s) plan.streams[s].assign(plan.size[s], 0);
    for (uint32_t l = 0; l < plan.layouts.size(); ++l) {
        if (!plan.layouts[l].layout.vertexFormat) continue;
        // A null pointer tells the fill that no list uses the second stream.
        uint8_t* stream1 = plan.streams[1].empty() ? nullptr : plan.streams[1].data();
        FillListVertices(c, l, plan.layouts[l].layout, plan.streams[0].data(), stream1);
    }
    // A single overlap anywhere limits all parts to triangle order, because moving shared vertices
    // would break the indices of the other part. A requested level of 2 then becomes 1, while 0
    // stays 0.
    const int32_t cap = OptimizedGeometryRangesOverlap(plan) ? kOptimizedGeometryTriangleOrder
                                                             : kOptimizedGeometryVertexOrder;
    // Reordering permutes the filled buffers, and the next call reads them back, so it must sit
    // between the two.
    OptimizedGeometryReorder(plan, std::min(memberLevel, cap));
    OptimizedGeometryPlanLists(c, plan);
    return {};
}

// The known container type is searched directly in its tables; any other goes through the
// interface, which means collecting each list's elements first.
bool OptimizedGeometryListUses(cIGeometryDataContainer* c, uint32_t element) {
    if (auto* own = dynamic_cast<cGeometryDataContainer*>(c)) {
        for (const sGeometryElementList& list : own->Tables().lists)
            if (std::find(list.elements.begin(), list.elements.end(), element) != list.elements.end()) return true;
        return false;
    }
    const uint32_t lists = c->GetElementListCount();
    for (uint32_t l = 0; l < lists; ++l) {
        cGeometryIndexRange range;
        c->GetListElements(&range, l);
        const std::vector<uint16_t> elements = GeometryCollect(range);
        if (std::find(elements.begin(), elements.end(), element) != elements.end()) return true;
    }
    return false;
}

// Writes the plan: indices, then each list's new elements the first time a part meets it.
// A replaced element is emptied once no list uses it any more.
void OptimizedGeometryApply(cIGeometryDataContainer* c, const sOptimizedGeometryPlan& plan) {
    std::vector<uint16_t> indices;
    for (const sOptimizedGeometryPart& part : plan.parts) {
        // The smaller count keeps the loop from reading past the relative indices.
        const uint32_t count = std::min<uint32_t>(part.WrittenIndexCount(), uint32_t(part.relative.size()));
        indices.resize(count);
        // Turns part-relative indices back into list indices: 2 with a minIndex of 10 becomes 12.
        // The stream base is not added, as the container numbers vertices within each list.
        for (uint32_t i = 0; i < count; ++i) indices[i] = uint16_t(part.relative[i] + part.minIndex);
        c->SetGroupVertexIndices(part.group, indices.data(), count);
    }
    std::set<uint32_t> replaced;
    for (const auto& [list, writes] : plan.lists) {
        // The new elements hold one value per vertex, so the list's former class index arrays are
        // cleared.
        for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind) c->ClearListClassIndices(list, kind);
        for (const sOptimizedGeometryElementWrite& write : writes) {
            const uint32_t made = c->AddVertexElement(write.source.id, write.source.usageIndex, write.source.format,
                                                      kGeometryPerVertex);
            c->SetVertexElementData(made, write.valueCount, write.bytes.data(), uint32_t(write.bytes.size()), nullptr,
                                    0);
            // Replacing at the same position keeps the list's element order, so the positions
            // planned for the remaining writes still hold.
            c->SetListElement(list, write.position, made);
            // A set, because two rewritten lists may have shared one element.
            replaced.insert(write.source.index);
        }
    }
    // Runs after all lists are rewritten, when the remaining uses are final. An element still held
    // by a list that was not drawn keeps its data.
    for (uint32_t element : replaced)
        if (!OptimizedGeometryListUses(c, element)) c->SetVertexElementData(element, 0, nullptr, 0, nullptr, 0);
}

}  // namespace

cIKRUnknown* cOptimizedGeometryBuilder::Create() {
    return static_cast<cIGeometryBuilder*>(new cOptimizedGeometryBuilder);
}

bool cOptimizedGeometryBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIOptimizedGeometryBuilder::kIID) return KRAnswerInterface<cIOptimizedGeometryBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cOptimizedGeometryBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cOptimizedGeometryBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    if (!ReadHeaders(serializer, &own)) return false;
    // The size is checked before the value is read, so a record that is too short fails and leaves
    // mLevel as it was.
    sKRRecordRead read(serializer);
    read.SetSubject("%s record", kClassName);
    if (!read.Need(sizeof(int16_t), "the optimization level")) return false;
    mLevel = serializer->ReadSint16();
    return true;
}

bool cOptimizedGeometryBuilder::Write(cIKRPersistOutputSerializer* serializer) {
    // The level is not read if the headers fail to write. Only values that fit 16 bits survive the
    // trip: 65537 would come back as 1.
    return WriteHeaders(serializer) && serializer->WriteSint16(int16_t(mLevel));
}

std::vector<uint32_t> cOptimizedGeometryBuilder::ListBaseVertices(cIGeometryDataContainer* c) {
    sOptimizedGeometryPlan plan;
    // Runs placement alone, on a local plan, so the container is not changed and the numbers match
    // those of a build on the same data.
    if (!OptimizedGeometryPlaceLists(c, plan)) return {};
    std::vector<uint32_t> bases;
    for (const sOptimizedGeometryLayout& placed : plan.layouts)
        bases.push_back(placed.layout.vertexFormat ? placed.layout.baseVertex : kNotPlaced);
    return bases;
}

void cOptimizedGeometryBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c) return;
    sOptimizedGeometryPlan plan;
    // Planning writes only to the local plan, so returning after a failure needs no undo; the
    // reason is logged and the caller gets no error value.
    if (const cKRResult<void> planned = OptimizedGeometryPlanBuild(c, plan, mLevel); !planned) {
        cBQDebugMessage(8, kOptimizedGeometryLogSource, __LINE__)
            .Log("OptimizedGeometryBuilder", 2, "Failure whilst optimizing geometry data container: %s\n",
                 planned.Reason().c_str());
        return;
    }
    OptimizedGeometryApply(c, plan);
}
