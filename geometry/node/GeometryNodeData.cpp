#include "geometry/node/GeometryNodeData.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "framework/types/KRResult.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryIndexBounds.h"
#include "geometry/node/GeometryNodeFill.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "framework/com/KRExceptionBase.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

using namespace nKRGraphic4;

namespace {

constexpr uint64_t kMaxNodeBufferBytes = std::numeric_limits<uint32_t>::max();

constexpr char kDeclarationFailure[] = "Failed initialization of sw vertex declaration!";
constexpr char kVertexBufferFailure[] = "Failed initialization of vertex component array!";
constexpr char kIndexBufferFailure[] = "Failed initialization of vertex index array!\n";

// The element ids the node puts into device data, with their stream.
struct sKnownElement {
    uint32_t id;
    uint32_t stream;
};
constexpr sKnownElement kKnownElements[] = {
    {kComponentPos, 0},       {kComponentNorm, 0},      {kComponentTangent, 0},  {kComponentBinorm, 0},
    {kComponentTc, 0},        {kComponentCol, 0},       {kComponentWeights, 1},  {kComponentBlendIdx, 1},
    {kComponentPosDelta, 1},  {kComponentNormDelta, 1}, {kComponentUVDelta, 1},  {kComponentColDelta, 1},
    {kComponentTargetIdx, 1},
};
// Vertices the 16-bit indices of the visualisation lines can reach.
constexpr uint64_t kMaxVisualizationVertices = 0x10000;
// Usage indices a device format can name.
constexpr uint32_t kMaxUsageIndex = 255;
// Bytes of one SSE load: a position followed by this much of its vertex reads in one.
constexpr uint64_t kPositionWideRead = 16;

const sKnownElement* FindKnownElement(uint32_t id) {
    for (const sKnownElement& known : kKnownElements)
        if (known.id == id) return &known;
    return nullptr;
}

bool IsTangentSpaceElement(uint32_t id) { return id == kComponentTangent || id == kComponentBinorm; }

bool SkipTangentsWanted() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    if (!properties) return false;
    AnyBoolean skip(false);
    properties->GetPropertyValue("skipTangentsInVertexData", skip);
    return skip.Get();
}

void LogNodeGroup(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    cBQDebugMessage(8, "KRSceneGraphGeometryNode", __LINE__).Log("GeometryNode", 2, format, a, b, c);
}

bool FormatHasComponent(cIVertexFormat* format, uint32_t id, uint32_t usage, int32_t type) {
    sVertexElement element;
    format->FindElement(&element, id, usage);
    return element.type != kElementNone && (type == kElementNone || element.type == type);
}

bool FormatHasVector(cIVertexFormat* format) {
    return FormatHasComponent(format, kComponentNorm, 0, kElementNone) ||
           FormatHasComponent(format, kComponentTangent, 0, kElementNone) ||
           FormatHasComponent(format, kComponentBinorm, 0, kElementNone);
}

uint32_t FormatStreamStride(cIVertexFormat* format, uint32_t stream) {
    return stream < format->GetStreamCount() ? format->GetStreamStride(stream) : 0;
}

uint64_t RoundUpToStride(uint64_t value, uint64_t multiple) {
    return multiple ? (value + multiple - 1) / multiple * multiple : value;
}

// The format of list L's drawable elements; null when the list has none of them.
cKRAutoRef<cIVertexFormat> MakeListFormat(cIGeometryDataContainer* container, uint32_t list, uint32_t elementCount,
                                          bool skipTangents) {
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    for (uint32_t j = 0; j < elementCount; ++j) {
        const sGeometryElementInfo element = GetListVertexElement(container, list, j);
        const sKnownElement* known = FindKnownElement(element.id);
        if (!known || (skipTangents && IsTangentSpaceElement(element.id))) continue;
        if (element.format >= kGeometryFormatCount || element.usageIndex > kMaxUsageIndex) continue;
        const int32_t type =
            element.format == kGeometryPacked && element.id == kComponentCol ? kElementARGB : int32_t(element.format);
        registry->AddElement(known->stream, type, element.id, element.usageIndex);
    }
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    return format;
}

// A drawn group's vertex indices, kept from making the parts to writing the indices: the
// container's own array
// (which nothing changes during the build) or a copy walked from any other container, and
// the smallest and largest of them.
struct sPartIndices {
    const uint16_t* borrowed = nullptr;  // the container's array; null for a walked copy
    size_t count = 0;
    std::vector<uint16_t> walked;
    const uint16_t* Data() const { return borrowed ? borrowed : walked.data(); }
    sIndexRange range;
    uint32_t list = 0;
};

// The group's vertex indices: straight from the container's own tables, else walked.
sPartIndices GroupVertexIndices(cIGeometryDataContainer* container, uint32_t g, uint32_t count) {
    sPartIndices indices;
    if (auto* own = dynamic_cast<cGeometryDataContainer*>(container); own && g < own->Tables().groups.size()) {
        const std::vector<uint16_t>& array = own->Tables().groups[g].vertexIndices;
        indices.borrowed = array.data();
        indices.count = array.size();
        return indices;
    }
    cGeometryIndexRange range;
    container->GetGroupVertexIndices(&range, g);
    indices.walked.reserve(count);
    for (uint32_t i = 0; i < count && range.first && !range.first->Equals(range.end.Get()); ++i, range.first->Next())
        indices.walked.push_back(range.first->Get());
    indices.count = indices.walked.size();
    return indices;
}

// Placement: the format and whole-vertex place of every drawn list.
cKRResult<void> PlaceNodeLists(sGeometryNodeData& data, cIGeometryDataContainer* container, uint64_t* total0,
                               uint64_t* total1) {
    const bool skipTangents = SkipTangentsWanted();
    const uint32_t groupCount = container->GetGroupCount();
    // Lists whose vertex count nothing in the container backs: never placed.
    std::vector<bool> unbacked(data.description.streamLayouts.size(), false);
    for (uint32_t g = 0; g < groupCount; ++g) {
        sGeometryGroupInfo group;
        container->GetGroup(&group, g);
        if (group.primitiveType != kGeometryLineList && group.primitiveType != kGeometryTriangleList) continue;
        if (group.elementList >= data.description.streamLayouts.size()) continue;
        sGeometryStreamLayout& layout = data.description.streamLayouts[group.elementList];
        sGeometryListInfo list;
        container->GetElementList(&list, group.elementList);
        if (!list.elementCount || !list.vertexCount || layout.vertexFormat || unbacked[group.elementList]) continue;
        const uint64_t reach = ListVertexReach(container, group.elementList);
        if (list.vertexCount > reach) {
            unbacked[group.elementList] = true;
            LogNodeGroup(
                "geometry node: list %u has %u vertices, its class indices and elements reach %u; not placed\n",
                group.elementList, list.vertexCount, uint32_t(reach));
            continue;
        }
        cKRAutoRef<cIVertexFormat> format = MakeListFormat(container, group.elementList, list.elementCount, skipTangents);
        if (!format || !FormatHasComponent(format, kComponentPos, 0, kElementFloat3)) continue;
        const uint64_t s0 = FormatStreamStride(format, 0);
        const uint64_t s1 = FormatStreamStride(format, 1);
        if (!s0) continue;
        *total0 = RoundUpToStride(*total0, s0);
        if (s1) *total1 = RoundUpToStride(*total1, s1);
        const uint64_t b0 = *total0 / s0;
        const uint64_t b1 = s1 ? *total1 / s1 : 0;
        const uint64_t base = std::max(b0, b1);
        *total0 = s0 * base;
        if (s1) *total1 = s1 * base;
        *total0 += s0 * list.vertexCount;
        *total1 += s1 * list.vertexCount;
        if (*total0 > kMaxNodeBufferBytes || *total1 > kMaxNodeBufferBytes) return KRFailure(kVertexBufferFailure);
        layout.vertexFormat = std::move(format);
        layout.vertexCount = list.vertexCount;
        layout.baseVertex = uint32_t(base);
    }
    return {};
}

// Parts: one per drawn group. A group that reaches past its list's vertices gets no part.
// The group's vertex indices are kept for writing the indices.
void MakeNodeParts(sGeometryNodeData& data, cIGeometryDataContainer* container,
               std::vector<sPartIndices>* partIndices, uint64_t* indexTotal) {
    const uint32_t boneCount = container->GetBoneTransformCount();
    const uint32_t groupCount = container->GetGroupCount();
    // Per list: 0 not asked yet, 1 every drawn value reachable, 2 some vertex without one.
    std::vector<uint8_t> listChecked(data.description.streamLayouts.size(), 0);
    for (uint32_t g = 0; g < groupCount; ++g) {
        sGeometryGroupInfo group;
        container->GetGroup(&group, g);
        const bool lines = group.primitiveType == kGeometryLineList;
        if (!lines && group.primitiveType != kGeometryTriangleList) continue;
        if (group.elementList >= data.description.streamLayouts.size() || !data.description.streamLayouts[group.elementList].vertexFormat) continue;
        const sGeometryStreamLayout& layout = data.description.streamLayouts[group.elementList];
        uint8_t& checked = listChecked[group.elementList];
        if (!checked) {
            uint32_t element = 0;
            checked = ListValuesCoverVertices(container, group.elementList, layout, &element) ? 1 : 2;
            if (checked == 2)
                LogNodeGroup("geometry node: list %u has vertices past the values of element %u (group %u); no part\n",
                             group.elementList, element, g);
        }
        if (checked == 2) continue;
        sPartIndices indices = GroupVertexIndices(container, g, group.indexCount);
        if (!indices.count) continue;
        indices.range = FindIndexRange(indices.Data(), indices.count, true);
        indices.list = group.elementList;
        if (indices.range.largest >= layout.vertexCount) {
            LogNodeGroup("geometry node: group %u reaches vertex %u of a list of %u; no part\n", g, indices.range.largest,
                    layout.vertexCount);
            continue;
        }
        sGeometryPart part;
        part.name = cSGNameHandle(group.name, false);
        part.groupFlags = group.flags;
        part.boneCount = group.boneCount;
        part.groupIndex = int32_t(g);
        part.primitiveKind = lines ? sGeometryPart::kPrimitiveLineList : sGeometryPart::kPrimitiveTriangleList;
        part.primitiveCount = uint32_t(indices.count / (lines ? 2 : 3));
        part.startIndex = uint32_t(*indexTotal);
        part.baseVertex = layout.baseVertex;
        part.vertexFormat = layout.vertexFormat.Get();
        part.stride0 = FormatStreamStride(part.vertexFormat, 0);
        part.stride1 = FormatStreamStride(part.vertexFormat, 1);
        if (group.boneCount) {
            cGeometryIndexRange bones;
            container->GetGroupBoneIndices(&bones, g);
            for (uint32_t b = 0; b < group.boneCount && bones.first && !bones.first->Equals(bones.end.Get());
                 ++b, bones.first->Next()) {
                const uint16_t bone = bones.first->Get();
                if (bone < boneCount) part.boneIndexList.push_back(bone);
                else --part.boneCount;
            }
            part.boneCount = std::min<uint32_t>(part.boneCount, uint32_t(part.boneIndexList.size()));
        }
        if (FormatHasComponent(part.vertexFormat, kComponentTargetIdx, 0, kElementNone))
            part.morphTargetCount = container->GetMorphTargetCount();
        *indexTotal += indices.count;
        data.partNames.emplace(part.name.GetIndex(), uint32_t(data.description.parts.size()));
        data.description.parts.push_back(std::move(part));
        partIndices->push_back(std::move(indices));
    }
}

// Visualisation: the three parts that draw the vectors (node flag bit 1).
struct sVisualization {
    uint32_t layout = 0;
    uint32_t lineCount = 0;
    uint32_t startIndex = 0;
};

// Whether the parts were made (a node without vectors, or with too many for 16-bit line
// indices, has none); a failure when the buffer would grow past its limit.
cKRResult<bool> MakeVisualization(sGeometryNodeData& data, uint64_t* total0, uint64_t* indexTotal,
                                  sVisualization* out) {
    uint64_t vertices = 0;
    uint64_t lines = 0;
    for (const sGeometryStreamLayout& layout : data.description.streamLayouts)
        if (layout.vertexFormat && FormatHasVector(layout.vertexFormat)) {
            vertices += 2ull * layout.vertexCount;
            lines += layout.vertexCount;
        }
    // The lines' indices count the visualisation vertices from 0 in 16 bits.
    if (!vertices || !lines || vertices > kMaxVisualizationVertices) return false;
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    registry->AddElement(0, kElementFloat4, kComponentPos, 0);
    registry->AddElement(0, kElementFloat3, kComponentNorm, 0);
    registry->AddElement(0, kElementFloat3, kComponentTangent, 0);
    registry->AddElement(0, kElementFloat3, kComponentBinorm, 0);
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    if (!format) return false;
    const uint64_t stride = FormatStreamStride(format, 0);
    *total0 = RoundUpToStride(*total0, stride);
    const uint64_t base = *total0 / stride;
    *total0 += stride * vertices;
    if (*total0 > kMaxNodeBufferBytes || vertices > kMaxNodeBufferBytes) return KRFailure(kVertexBufferFailure);
    out->layout = uint32_t(data.description.streamLayouts.size());
    out->lineCount = uint32_t(lines);
    out->startIndex = uint32_t(*indexTotal);
    sGeometryStreamLayout layout;
    layout.vertexFormat = format;
    layout.vertexCount = uint32_t(vertices);
    layout.baseVertex = uint32_t(base);
    data.description.streamLayouts.push_back(std::move(layout));
    for (const char* name : {"VisualizeNormals", "VisualizeTangents", "VisualizeBinormals"}) {
        sGeometryPart part;
        part.name = cSGNameHandle(name, false);
        part.vertexSpan = uint32_t(vertices);
        part.primitiveCount = uint32_t(lines);
        part.primitiveKind = sGeometryPart::kPrimitiveLineList;
        part.startIndex = out->startIndex;
        part.vertexFormat = data.description.streamLayouts.back().vertexFormat.Get();
        part.baseVertex = uint32_t(base);
        part.stride0 = uint32_t(stride);
        data.partNames.emplace(part.name.GetIndex(), uint32_t(data.description.parts.size()));
        data.description.parts.push_back(std::move(part));
    }
    *indexTotal += 2 * lines;
    return true;
}

// A new vertex buffer; null when the device cannot make it.
cKRAutoRef<cIVertexBuffer> MakeVertexBuffer(cIDevice* device, uint64_t bytes, uint32_t usage) {
    cKRAutoRef<cIVertexBuffer> buffer;
    if (!KRCreateInstance(cVertexBuffer::kCLSID, buffer.Receive()) || !buffer ||
        !buffer->Create(device, uint32_t(bytes), usage))
        return {};
    return buffer;
}

// The buffers of the last build, kept while the next one is placed.
struct sSpareBuffers {
    cKRAutoRef<cIVertexBuffer> stream0;
    cKRAutoRef<cIVertexBuffer> stream1;
    cKRAutoRef<cIIndexBuffer> indices;
};

// Whether the buffer is the only reference left (the build's own).
bool HeldOnlyHere(cIBuffer* buffer) {
    buffer->AddRef();
    return buffer->Release() == 1;
}

// Whether a buffer of the last build can stand for a new one of bytes and usage on the
// device: nothing else holds it (no draw or state block sees its bytes change), it is
// unlocked, and the device would make it with the same size, usage and pool.
bool SpareFits(cIBuffer* spare, cIDevice* device, uint64_t bytes, uint32_t usage) {
    return spare && spare->IsValid() && spare->GetDevice() == device && spare->GetLockCount() == 0 &&
           spare->GetUsageKind() == usage && spare->GetSize() == bytes && spare->MatchesDevice() &&
           HeldOnlyHere(spare);
}

// Zeroes the bytes of a stream that no placed list reaches (whole-vertex rounding), as a
// new buffer has them: a kept buffer still holds what the last build wrote there.
void ZeroStreamGaps(const sGeometryNodeData& data, uint32_t stream, uint8_t* bytes, uint64_t total) {
    if (!bytes) return;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const sGeometryStreamLayout& layout : data.description.streamLayouts) {
        if (!layout.vertexFormat) continue;
        const uint64_t stride = FormatStreamStride(layout.vertexFormat.Get(), stream);
        if (stride) spans.emplace_back(layout.baseVertex * stride, (uint64_t(layout.baseVertex) + layout.vertexCount) * stride);
    }
    std::sort(spans.begin(), spans.end());
    uint64_t cursor = 0;
    for (const auto& [begin, end] : spans) {
        if (begin > cursor) std::memset(bytes + cursor, 0, size_t(begin - cursor));
        cursor = std::max(cursor, end);
    }
    if (total > cursor) std::memset(bytes + cursor, 0, size_t(total - cursor));
}

// A box still empty on any axis becomes all zeros.
void ZeroBoxIfEmpty(cKRBoundingBox& box) {
    if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) box = cKRBoundingBox{};
}

// Whether the part's box is its list's, taken by the fill: its indices reach every vertex
// of the list and meet them first in vertex order, so growing the box index by index meets
// the same points in the same order (a point met again changes nothing).
bool PartBoxIsListBox(const sPartIndices& indices, const sGeometryStreamLayout& layout,
                      const sListPositionBox* listBox) {
    return listBox && listBox->known && indices.range.firstUseOrder && indices.range.smallest == 0 &&
           uint32_t(indices.range.largest) + 1 == layout.vertexCount;
}

// Indices and bounds: vertex spans, indices relative to each part's smallest vertex, and
// the boxes.
// listBoxes: per layout, the box of its positions where the fill took it (or empty).
void WriteIndicesAndBounds(sGeometryNodeData& data, const std::vector<sPartIndices>& partIndices,
                           uint16_t* indexData, const uint8_t* stream0, const uint8_t* stream1,
                           const std::vector<sListPositionBox>& listBoxes = {}) {
    data.description.box = cKRBoundingBox::Empty();
    data.boneBoxes.assign(std::max<size_t>(data.boneTransforms.size(), 1), cKRBoundingBox::Empty());
    for (size_t p = 0; p < partIndices.size(); ++p) {
        sGeometryPart& part = data.description.parts[p];
        const sPartIndices& indices = partIndices[p];
        const uint32_t smallest = indices.range.smallest;
        part.vertexSpan = uint32_t(indices.range.largest) - smallest + 1;
        part.baseVertex += smallest;
        part.box = cKRBoundingBox{};
        if (!indexData) continue;
        sVertexElement position;
        sVertexElement blend;
        part.vertexFormat->FindElement(&position, kComponentPos, 0);
        part.vertexFormat->FindElement(&blend, kComponentBlendIdx, 0);
        const uint8_t* positions = position.stream == 0 ? stream0 : stream1;
        const uint32_t positionStride = position.stream == 0 ? part.stride0 : part.stride1;
        const uint32_t positionOffset = part.vertexFormat->GetElementOffset(kComponentPos, 0);
        const bool skinned = blend.type != kElementNone && (blend.stream == 0 ? stream0 : stream1);
        uint16_t* out = indexData + part.startIndex;
        const sListPositionBox* listBox = indices.list < listBoxes.size() ? &listBoxes[indices.list] : nullptr;
        if (!skinned && PartBoxIsListBox(indices, data.description.streamLayouts[indices.list], listBox)) {
            WriteIndicesFrom(indices.Data(), indices.count, smallest, out);
            part.box = listBox->box;
        } else if (!skinned) {
            // A position with other bytes of its vertex after it reads as one 16-byte load.
            const bool wideReads = uint64_t(positionOffset) + kPositionWideRead <= positionStride;
            part.box = WriteRelativeIndices(indices.Data(), indices.count, smallest, out,
                                            positions + uint64_t(part.baseVertex) * positionStride + positionOffset,
                                            positionStride, wideReads);
        } else {
            part.box = cKRBoundingBox::Empty();
            const uint8_t* blends = blend.stream == 0 ? stream0 : stream1;
            const uint32_t blendStride = blend.stream == 0 ? part.stride0 : part.stride1;
            const uint32_t blendOffset = part.vertexFormat->GetElementOffset(kComponentBlendIdx, 0);
            const uint16_t* first = indices.Data();
            for (size_t i = 0; i < indices.count; ++i) {
                const uint32_t relative = first[i] - smallest;
                out[i] = uint16_t(relative);
                const uint64_t vertex = uint64_t(part.baseVertex) + relative;
                Vector3f point;
                std::memcpy(&point, positions + vertex * positionStride + positionOffset, sizeof point);
                part.box.ExtendByPoint(point);
                const uint8_t k = blends[vertex * blendStride + blendOffset];
                const uint32_t bone = k < part.boneIndexList.size() ? part.boneIndexList[k] : 0;
                if (bone >= data.boneBoxes.size() || bone >= data.boneTransforms.size()) continue;
                data.boneTransforms[bone].TransformPoint(point);
                data.boneBoxes[bone].ExtendByPoint(point);
            }
        }
        // The overall box and, for a part without blend indices, bone 0's grow by the same
        // points as the part's: by its box at once.
        data.description.box.ExtendByBox(part.box);
        if (!skinned) data.boneBoxes[0].ExtendByBox(part.box);
        ZeroBoxIfEmpty(part.box);
    }
    ZeroBoxIfEmpty(data.description.box);
}

// Tables: bone transforms, morph names and bone volumes.
void ReadNodeTables(sGeometryNodeData& data, cIGeometryDataContainer* container) {
    const uint32_t boneCount = container->GetBoneTransformCount();
    data.boneTransforms.resize(boneCount);
    data.inverseBoneTransforms.resize(boneCount);
    for (uint32_t i = 0; i < boneCount; ++i) {
        container->GetBoneTransform(&data.boneTransforms[i], i);
        data.inverseBoneTransforms[i] = data.boneTransforms[i];
        data.inverseBoneTransforms[i].Invert();
    }
    const uint32_t morphCount = container->GetMorphTargetCount();
    for (uint32_t i = 0; i < morphCount; ++i) {
        data.morphGroupNames.emplace_back(container->GetMorphTargetGroupName(i), true);
        data.morphChannelNames.emplace_back(container->GetMorphTargetChannelName(i), true);
    }
    if (cIKRShapeVolume* whole = container->GetBoundingMesh()) {
        data.boneVolumes.emplace_back(whole);
    } else {
        bool any = false;
        for (uint32_t i = 0; i < boneCount && !any; ++i) any = container->GetBoneBoundingMesh(i) != nullptr;
        if (any)
            for (uint32_t i = 0; i < boneCount; ++i) data.boneVolumes.emplace_back(container->GetBoneBoundingMesh(i));
    }
}

// With a device: the buffers, their fill, the visualisation vertices, then the indices and
// bounds.
cKRResult<void> BuildBuffers(sGeometryNodeData& data, cIGeometryDataContainer* container, cIDevice* device,
                             uint64_t total0, uint64_t total1, uint64_t indexTotal,
                             const sVisualization* visualization, const std::vector<sPartIndices>& partIndices,
                             sSpareBuffers& spares) {
    // A buffer of the same size is filled again rather than made and zeroed anew; the
    // others go before any is made, as the old buffers did.
    if (!SpareFits(spares.stream0, device, total0, kBufferUsageBoth)) spares.stream0.Reset();
    if (!total1 || !SpareFits(spares.stream1, device, total1, kBufferUsageSoftware)) spares.stream1.Reset();
    // Every index of the build is written (the parts' and the visualisation's, end to end).
    if (!SpareFits(spares.indices, device, 2 * indexTotal, kBufferUsageBoth)) spares.indices.Reset();
    if (!SetupGeometryDeclarations(data, false, false)) return KRFailure(kDeclarationFailure);
    data.stream0Buffer = spares.stream0 ? std::move(spares.stream0) : MakeVertexBuffer(device, total0, kBufferUsageBoth);
    if (!data.stream0Buffer) return KRFailure(kVertexBufferFailure);
    if (total1) {
        data.stream1Buffer =
            spares.stream1 ? std::move(spares.stream1) : MakeVertexBuffer(device, total1, kBufferUsageSoftware);
        if (!data.stream1Buffer) return KRFailure(kVertexBufferFailure);
    }
    if (2 * indexTotal > kMaxNodeBufferBytes) return KRFailure(kIndexBufferFailure);
    auto* stream0 = static_cast<uint8_t*>(data.stream0Buffer->Lock(true, 0, 0));
    auto* stream1 = data.stream1Buffer ? static_cast<uint8_t*>(data.stream1Buffer->Lock(true, 0, 0)) : nullptr;
    struct sUnlock {
        sGeometryNodeData& data;
        ~sUnlock() {
            for (cIBuffer* buffer : {static_cast<cIBuffer*>(data.stream0Buffer.Get()),
                                     static_cast<cIBuffer*>(data.stream1Buffer.Get()),
                                     static_cast<cIBuffer*>(data.indexBuffer.Get())})
                if (buffer && buffer->GetLockCount() > 0) buffer->Unlock();
        }
    } unlock{data};
    if (!stream0 || (data.stream1Buffer && !stream1)) return KRFailure(kVertexBufferFailure);
    const uint32_t listCount = container->GetElementListCount();
    std::vector<sListPositionBox> listBoxes(data.description.streamLayouts.size());
    for (uint32_t l = 0; l < listCount && l < data.description.streamLayouts.size(); ++l)
        if (data.description.streamLayouts[l].vertexFormat)
            FillListVertices(container, l, data.description.streamLayouts[l], stream0, stream1, &listBoxes[l]);
    ZeroStreamGaps(data, 0, stream0, total0);
    ZeroStreamGaps(data, 1, stream1, total1);
    cKRAutoRef<cIIndexBuffer> indices = std::move(spares.indices);
    if (!indices && (!KRCreateInstance(cIndexBuffer::kCLSID, indices.Receive()) || !indices ||
                     !indices->Create(device, uint32_t(2 * indexTotal), kBufferUsageBoth)))
        return KRFailure(kIndexBufferFailure);
    data.indexBuffer = indices;
    auto* indexData = static_cast<uint16_t*>(data.indexBuffer->Lock(true, 0, 0));
    if (!indexData) return KRFailure(kIndexBufferFailure);
    if (visualization)
        FillVisualization(data, visualization->layout, visualization->startIndex, stream0, indexData);
    WriteIndicesAndBounds(data, partIndices, indexData, stream0, stream1, listBoxes);
    return {};
}

// The build proper: a failure leaves the data half made, for the caller to empty.
cKRResult<void> FillNodeData(sGeometryNodeData& data, cIGeometryDataContainer* container, uint32_t nodeFlags,
                             sSpareBuffers& spares) {
    data.description.streamLayouts.resize(container->GetElementListCount());
    uint64_t total0 = 0;
    uint64_t total1 = 0;
    if (cKRResult<void> placed = PlaceNodeLists(data, container, &total0, &total1); !placed) return placed;
    std::vector<sPartIndices> partIndices;
    uint64_t indexTotal = 0;
    MakeNodeParts(data, container, &partIndices, &indexTotal);
    sVisualization visualization;
    bool visualize = false;
    if ((nodeFlags & kGeometryNodeFlagVisualize) && indexTotal) {
        const cKRResult<bool> made = MakeVisualization(data, &total0, &indexTotal, &visualization);
        if (!made) return made.Failure();
        visualize = made.Value();
    }
    // The bone transforms first: the bone boxes map positions by them.
    ReadNodeTables(data, container);
    cIDevice* device = GetCurrentDevice();
    if (device && indexTotal)
        return BuildBuffers(data, container, device, total0, total1, indexTotal, visualize ? &visualization : nullptr,
                            partIndices, spares);
    WriteIndicesAndBounds(data, partIndices, nullptr, nullptr, nullptr);
    return {};
}

}  // namespace

void ReleaseGeometryHardwareObjects(sGeometryNodeData& data) {
    data.hardwareStream1Buffer.Reset();
    for (sGeometryPart& part : data.description.parts) {
        part.hardwareDeclaration.Reset();
        part.hardwareStream0Declaration.Reset();
        part.stateBlock.Reset();
        part.stream0StateBlock.Reset();
    }
}

void UpdateGeometryDescription(sGeometryNodeData& data) {
    sGeometryDescription& d = data.description;
    data.boneVolumePointers.clear();
    for (const auto& volume : data.boneVolumes) data.boneVolumePointers.push_back(volume.Get());
    d.partCount = uint32_t(d.parts.size());
    d.morphTargetCount = uint32_t(data.morphGroupNames.size());
    d.boneCount = uint32_t(data.boneTransforms.size());
    d.boneTransforms = data.boneTransforms.empty() ? nullptr : data.boneTransforms.data();
    d.inverseBoneTransforms = data.inverseBoneTransforms.empty() ? nullptr : data.inverseBoneTransforms.data();
    d.boneBoxCount = uint32_t(data.boneBoxes.size());
    d.boneBoxes = data.boneBoxes.empty() ? nullptr : data.boneBoxes.data();
    d.boneVolumeCount = uint32_t(data.boneVolumePointers.size());
    d.boneVolumes = data.boneVolumePointers.empty() ? nullptr : data.boneVolumePointers.data();
    for (sGeometryPart& part : d.parts)
        part.boneIndices = part.boneIndexList.empty() ? nullptr : part.boneIndexList.data();
    data.boneBounds = {d.boneBoxCount, d.boneBoxes, d.boneVolumeCount, d.boneVolumes};
}

void SetGeometryBoneVolumes(sGeometryNodeData& data, uint32_t count, cIKRUnknown* const* volumes) {
    if (!count || !volumes) return;
    data.boneVolumes.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        if (volumes[i]) volumes[i]->QueryInterface(cIKRShapeVolume::kIID, data.boneVolumes[i].ReceiveVoid());
    UpdateGeometryDescription(data);
}

void ClearGeometryNodeData(sGeometryNodeData& data) {
    ReleaseGeometryHardwareObjects(data);
    data.description.parts.clear();
    data.description.streamLayouts.clear();
    data.partNames.clear();
    data.boneTransforms.clear();
    data.inverseBoneTransforms.clear();
    data.morphGroupNames.clear();
    data.morphChannelNames.clear();
    data.boneBoxes.clear();
    data.boneVolumes.clear();
    data.description.box = cKRBoundingBox{};
    data.indexBuffer.Reset();
    data.stream0Buffer.Reset();
    data.stream1Buffer.Reset();
    data.prepared = false;
    UpdateGeometryDescription(data);
}

cKRResult<void> BuildGeometryNodeData(sGeometryNodeData& data, cIGeometryDataContainer* container,
                                      uint32_t nodeFlags) {
    sSpareBuffers spares{data.stream0Buffer, data.stream1Buffer, data.indexBuffer};
    ClearGeometryNodeData(data);
    if (!container) return {};
    cKRResult<void> built;
    try {
        built = FillNodeData(data, container, nodeFlags, spares);
    } catch (const std::exception& failure) {
        built = KRFailure(failure.what());
    } catch (const cIKRExceptionBase& failure) {
        // A device error other than the memory-like results.
        built = KRFailure(failure.GetMessage());
    }
    if (!built) {
        ClearGeometryNodeData(data);
        return built;
    }
    UpdateGeometryDescription(data);
    return built;
}
