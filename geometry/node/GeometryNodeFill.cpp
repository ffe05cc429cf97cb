#include "geometry/node/GeometryNodeFill.h"

#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/container/GeometryListReach.h"
#include "geometry/node/GeometryPositionLanes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

using namespace nKRGraphic4;

namespace {

// Where one element's values go: stream base, stride and the component's offset.
struct sFillTarget {
    uint8_t* first = nullptr;  // the list's first vertex, at the component
    uint32_t stride = 0;
    uint32_t stream = 0;
    uint32_t offset = 0;  // of the component in the stream's vertex
    uint32_t size = 0;
};

// The bytes of one vertex of each stream that the list's elements write. A buffer kept
// from the last build still holds its old bytes: what no element writes is zeroed, as a
// new buffer's would be.
class cWrittenBytes {
public:
    explicit cWrittenBytes(cIVertexFormat* format) {
        for (uint32_t s = 0; s < kStreams && s < format->GetStreamCount(); ++s)
            mWritten[s].assign(format->GetStreamStride(s), 0);
    }
    void Add(const sFillTarget& target) {
        if (target.stream >= kStreams) return;
        std::vector<uint8_t>& written = mWritten[target.stream];
        const size_t end = std::min<size_t>(written.size(), size_t(target.offset) + target.size);
        for (size_t b = target.offset; b < end; ++b) written[b] = 1;
    }
    void ZeroTheRest(const sGeometryStreamLayout& layout, uint8_t* stream0, uint8_t* stream1) const {
        for (uint32_t s = 0; s < kStreams; ++s) {
            uint8_t* stream = s == 0 ? stream0 : stream1;
            const std::vector<uint8_t>& written = mWritten[s];
            if (!stream || std::find(written.begin(), written.end(), 0) == written.end()) continue;
            const size_t stride = written.size();
            uint8_t* vertex = stream + uint64_t(layout.baseVertex) * stride;
            for (uint32_t v = 0; v < layout.vertexCount; ++v, vertex += stride)
                for (size_t b = 0; b < stride; ++b)
                    if (!written[b]) vertex[b] = 0;
        }
    }

private:
    static constexpr uint32_t kStreams = 2;
    std::vector<uint8_t> mWritten[kStreams];
};

bool FindFillTarget(const sGeometryStreamLayout& layout, const sGeometryElementInfo& element, uint8_t* stream0,
                uint8_t* stream1, sFillTarget* out) {
    cIVertexFormat* format = layout.vertexFormat.Get();
    sVertexElement component;
    format->FindElement(&component, element.id, element.usageIndex);
    if (component.type == kElementNone) return false;
    // The component must take what the element stores: no value is cut or overread.
    if (GetVertexElementSize(component.type) != GeometryValueSize(element.format)) return false;
    uint8_t* stream = component.stream == 0 ? stream0 : stream1;
    if (!stream || component.stream >= format->GetStreamCount()) return false;
    out->stride = format->GetStreamStride(component.stream);
    out->stream = component.stream;
    out->offset = format->GetElementOffsetInStream(component.stream, element.id, element.usageIndex);
    out->size = GetVertexElementSize(component.type);
    out->first = stream + uint64_t(layout.baseVertex) * out->stride + out->offset;
    return true;
}

// One element of a list as the fill copies it: its values, how many there are, the list's
// class array for its kind (null: vertex v takes value v) and where they go.
struct sElementCopy {
    uint32_t size = 0;
    const uint8_t* values = nullptr;
    uint64_t available = 0;
    uint64_t valueBytes = 0;
    const std::vector<uint16_t>* classes = nullptr;
    // Values may move as 16 bytes: the bytes past the component are other components'
    // that copies after this one write in every vertex.
    bool wide = false;
    // The drawn position (three floats, usage 0), whose box the node wants.
    bool position = false;
    sFillTarget target;
};

// The widest move of a value: one SSE register, a single load and store.
constexpr uint32_t kFillWideBytes = 16;
// A drawn position: three floats.
constexpr uint32_t kPositionBytes = 12;
// Values moved per turn of a run's loop: its counting and branching is shared by them.
constexpr uint32_t kFillUnroll = 4;

// count values of tSize bytes from in, each moved as tMove bytes to out, stride apart;
// answers where the next one goes.
template <uint32_t tMove, uint32_t tSize>
uint8_t* MoveFillValues(uint8_t* out, uint32_t stride, const uint8_t* in, uint32_t count) {
    uint32_t i = 0;
    for (; i + kFillUnroll <= count; i += kFillUnroll, in += kFillUnroll * tSize, out += kFillUnroll * stride) {
        std::memcpy(out, in, tMove);
        std::memcpy(out + stride, in + tSize, tMove);
        std::memcpy(out + 2 * stride, in + 2 * tSize, tMove);
        std::memcpy(out + 3 * stride, in + 3 * tSize, tMove);
    }
    for (; i < count; ++i, in += tSize, out += stride) std::memcpy(out, in, tMove);
    return out;
}

// Vertices [begin, end) of one element, tSize bytes each, so every copy is a fixed-size
// move the compiler inlines (a call per value cost more than the copy itself). Vertex v
// takes value classes[v] (v without a class array); one past the values gets zeros.
template <uint32_t tSize>
void CopyElementValues(const sElementCopy& copy, uint32_t begin, uint32_t end) {
    uint8_t* out = copy.target.first + uint64_t(begin) * copy.target.stride;
    const uint32_t stride = copy.target.stride;
    if (!copy.classes) {
        const uint32_t direct = uint32_t(std::clamp<uint64_t>(copy.available, begin, end));
        uint32_t v = begin;
        if constexpr (tSize < kFillWideBytes) {
            if (copy.wide) {
                // Only values whose 16 bytes all lie in the element's array move wide.
                const uint64_t wideValues =
                    copy.valueBytes >= kFillWideBytes ? (copy.valueBytes - kFillWideBytes) / tSize + 1 : 0;
                const uint32_t wideEnd = uint32_t(std::clamp<uint64_t>(wideValues, v, direct));
                out = MoveFillValues<kFillWideBytes, tSize>(out, stride, copy.values + uint64_t(v) * tSize, wideEnd - v);
                v = wideEnd;
            }
        }
        out = MoveFillValues<tSize, tSize>(out, stride, copy.values + uint64_t(v) * tSize, direct - v);
        for (v = direct; v < end; ++v, out += stride) std::memset(out, 0, tSize);
        return;
    }
    const uint32_t classed = uint32_t(std::clamp<uint64_t>(copy.classes->size(), begin, end));
    const uint16_t* k = copy.classes->data();
    for (uint32_t v = begin; v < classed; ++v, out += stride) {
        if (k[v] < copy.available) std::memcpy(out, copy.values + uint64_t(k[v]) * tSize, tSize);
        else std::memset(out, 0, tSize);
    }
    for (uint32_t v = classed; v < end; ++v, out += stride) std::memset(out, 0, tSize);
}

void CopyElementValues(const sElementCopy& copy, uint32_t begin, uint32_t end) {
    switch (copy.size) {
        case 4: return CopyElementValues<4>(copy, begin, end);
        case 8: return CopyElementValues<8>(copy, begin, end);
        case 12: return CopyElementValues<12>(copy, begin, end);
        case 16: return CopyElementValues<16>(copy, begin, end);
        default: return;  // FindFillTarget matched the size to a component's
    }
}

// Vertices filled by every element before the next ones: the stream bytes of a block stay
// in the first-level cache while the elements fill them in turn.
constexpr uint32_t kFillBlockVertices = 256;

// Puts the copies in the order of their components within each stream's vertex (stable:
// of two elements of one component the later still wins) and marks those that may move
// 16 bytes: the bytes past their component lie within the vertex and are written by
// copies after them, which the fill runs over the same vertices before the block ends.
void FillMarkWideCopies(std::vector<sElementCopy>& copies) {
    std::stable_sort(copies.begin(), copies.end(), [](const sElementCopy& a, const sElementCopy& b) {
        return a.target.stream != b.target.stream ? a.target.stream < b.target.stream
                                                  : a.target.offset < b.target.offset;
    });
    for (size_t i = 0; i < copies.size(); ++i) {
        const sFillTarget& target = copies[i].target;
        if (target.size >= kFillWideBytes || uint64_t(target.offset) + kFillWideBytes > target.stride) continue;
        bool covered = true;
        for (uint32_t b = target.offset + target.size; covered && b < target.offset + kFillWideBytes; ++b) {
            covered = false;
            for (size_t j = i + 1; j < copies.size() && !covered; ++j) {
                const sFillTarget& later = copies[j].target;
                covered = later.stream == target.stream && later.offset <= b && b < later.offset + later.size;
            }
        }
        copies[i].wide = covered;
    }
}

// Most elements per stream a tiled fill knows a layout of.
constexpr uint32_t kTiledFillMaxElements = 6;

// A stream whose elements tile its vertex, in offset order, with these value sizes: each
// vertex is written once, front to back, every move of a size the compiler knows (the
// block fill's moves of runtime sizes and offsets write each vertex in four passes, at
// about twice the time).
template <uint32_t... tSizes>
struct sTiledFill {
    static constexpr uint32_t kCount = sizeof...(tSizes);
    static constexpr uint32_t kSizes[kCount] = {tSizes...};
    static constexpr uint32_t kStride = (tSizes + ...);

    static constexpr uint32_t Offset(uint32_t j) {
        uint32_t offset = 0;
        for (uint32_t k = 0; k < j; ++k) offset += kSizes[k];
        return offset;
    }
    // A value moves as 16 bytes when the bytes past it lie in the vertex: the elements
    // after it in the vertex overwrite them.
    static constexpr bool Wide(uint32_t j) {
        return kSizes[j] < kFillWideBytes && Offset(j) + kFillWideBytes <= kStride;
    }

    template <bool tWide, size_t... tJ>
    static void MoveVertex(uint8_t* vertex, const uint8_t* const (&in)[kCount], uint64_t v,
                           std::index_sequence<tJ...>) {
        (std::memcpy(vertex + Offset(tJ), in[tJ] + v * kSizes[tJ], tWide && Wide(tJ) ? kFillWideBytes : kSizes[tJ]),
         ...);
    }

    // copies: the stream's kCount copies in offset order, each with a value per vertex.
    // With box and a position among them, its box is grown on the way.
    static void Run(const sElementCopy* copies, uint32_t vertexCount, sListPositionBox* box) {
        const uint8_t* in[kCount];
        // Wide moves read 16 bytes: only values whose 16 bytes lie in their array.
        uint64_t wideEnd = vertexCount;
        const sElementCopy* position = nullptr;
        for (uint32_t j = 0; j < kCount; ++j) {
            in[j] = copies[j].values;
            if (Wide(j)) wideEnd = std::min(wideEnd, WideValues(copies[j], kSizes[j]));
            if (copies[j].position && kSizes[j] == kPositionBytes) position = &copies[j];
        }
        if (box && position) return RunWithBox(copies[0].target.first, in, vertexCount, wideEnd, *position, box);
        uint8_t* vertex = copies[0].target.first;
        uint64_t v = 0;
        for (; v < wideEnd; ++v, vertex += kStride)
            MoveVertex<true>(vertex, in, v, std::make_index_sequence<kCount>());
        for (; v < vertexCount; ++v, vertex += kStride)
            MoveVertex<false>(vertex, in, v, std::make_index_sequence<kCount>());
    }

    // The same fill, four vertices a turn, each growing its own running box by its
    // position read from the values (the bytes it writes).
    static void RunWithBox(uint8_t* vertex, const uint8_t* const (&in)[kCount], uint32_t vertexCount,
                           uint64_t wideEnd, const sElementCopy& position, sListPositionBox* box) {
        constexpr auto kAll = std::make_index_sequence<kCount>();
        const uint8_t* positions = position.values;
        const uint64_t quadEnd =
            std::min(wideEnd, WideValues(position, kPositionBytes)) / kPositionBoxLanes * kPositionBoxLanes;
        __m128 min0 = EmptyBoxMin(), min1 = min0, min2 = min0, min3 = min0;
        __m128 max0 = EmptyBoxMax(), max1 = max0, max2 = max0, max3 = max0;
        uint64_t v = 0;
        for (; v < quadEnd; v += kPositionBoxLanes, vertex += kPositionBoxLanes * kStride) {
            MoveVertex<true>(vertex, in, v, kAll);
            MoveVertex<true>(vertex + kStride, in, v + 1, kAll);
            MoveVertex<true>(vertex + 2 * kStride, in, v + 2, kAll);
            MoveVertex<true>(vertex + 3 * kStride, in, v + 3, kAll);
            GrowPositionBox(min0, max0, LoadPositionWide(positions + v * kPositionBytes));
            GrowPositionBox(min1, max1, LoadPositionWide(positions + (v + 1) * kPositionBytes));
            GrowPositionBox(min2, max2, LoadPositionWide(positions + (v + 2) * kPositionBytes));
            GrowPositionBox(min3, max3, LoadPositionWide(positions + (v + 3) * kPositionBytes));
        }
        // The rest in the first box, after all its others: each box still meets its
        // positions in vertex order.
        for (; v < vertexCount; ++v, vertex += kStride) {
            if (v < wideEnd) MoveVertex<true>(vertex, in, v, kAll);
            else MoveVertex<false>(vertex, in, v, kAll);
            GrowPositionBox(min0, max0, LoadPositionNarrow(positions + v * kPositionBytes));
        }
        bool tied = false;
        box->box = CombinePositionBoxes({min0, min1, min2, min3}, {max0, max1, max2, max3}, &tied);
        box->known = !tied;
    }

    // Values of the copy whose 16 bytes from their start lie in its array.
    static uint64_t WideValues(const sElementCopy& copy, uint32_t size) {
        return copy.valueBytes >= kFillWideBytes ? (copy.valueBytes - kFillWideBytes) / size + 1 : 0;
    }
};

// The value sizes of the layouts the program's lists come in (the format puts position,
// normal, colour, texture sets, tangent, binormal in that order; blend weights and
// indices, morph deltas in stream 1), with their fills.
struct sTiledFillLayout {
    uint32_t count;
    uint32_t sizes[kTiledFillMaxElements];
    void (*run)(const sElementCopy*, uint32_t, sListPositionBox*);
};
template <uint32_t... tSizes>
constexpr sTiledFillLayout TiledFillLayout() {
    static_assert(sizeof...(tSizes) <= kTiledFillMaxElements);
    return {sizeof...(tSizes), {tSizes...}, &sTiledFill<tSizes...>::Run};
}
constexpr sTiledFillLayout kTiledFillLayouts[] = {
    TiledFillLayout<12>(),
    TiledFillLayout<12, 8>(),
    TiledFillLayout<12, 4>(),
    TiledFillLayout<12, 4, 8>(),
    TiledFillLayout<12, 4, 8, 8>(),
    TiledFillLayout<12, 12>(),
    TiledFillLayout<12, 12, 8>(),
    TiledFillLayout<12, 12, 4>(),
    TiledFillLayout<12, 12, 4, 8>(),
    TiledFillLayout<12, 12, 8, 8>(),
    TiledFillLayout<12, 12, 4, 8, 8>(),
    TiledFillLayout<12, 12, 8, 12, 12>(),
    TiledFillLayout<12, 12, 4, 8, 12, 12>(),
    TiledFillLayout<4, 4>(),
    TiledFillLayout<16, 4>(),
};

// Fills the stream of copies [first, last) (one stream's, in offset order) vertex by
// vertex when they tile its vertex exactly, every vertex reaches its own value and a
// tiled fill knows the sizes; false leaves it to the block fill.
bool FillTiledStream(const sElementCopy* first, const sElementCopy* last, uint32_t vertexCount,
                     sListPositionBox* box) {
    const size_t count = size_t(last - first);
    if (count == 0 || count > kTiledFillMaxElements) return false;
    uint32_t offset = 0;
    for (const sElementCopy* copy = first; copy != last; ++copy) {
        if (copy->classes || copy->available < vertexCount || copy->target.offset != offset ||
            copy->target.size != copy->size)
            return false;
        offset += copy->size;
    }
    if (offset != first->target.stride) return false;
    for (const sTiledFillLayout& layout : kTiledFillLayouts) {
        if (layout.count != count || !std::equal(first, last, layout.sizes, [](const sElementCopy& c, uint32_t size) {
                return c.size == size;
            }))
            continue;
        layout.run(first, vertexCount, box);
        return true;
    }
    return false;
}

// The container's own tables: values copied straight from the arrays, a stream whose
// elements tile its vertex vertex by vertex, the others block by block in the order
// FillMarkWideCopies gives.
void FillListFromTables(const sGeometryTables& tables, uint32_t list, const sGeometryStreamLayout& layout,
                    uint8_t* stream0, uint8_t* stream1, cWrittenBytes& written, sListPositionBox* box) {
    const sGeometryElementList& source = tables.lists[list];
    std::vector<sElementCopy> copies;
    for (uint16_t elementIndex : source.elements) {
        if (elementIndex >= tables.elements.size()) continue;
        const sGeometryElement& element = tables.elements[elementIndex];
        const sGeometryElementInfo info{element.index, element.valueCount, element.id,
                                        element.usageIndex, element.format, element.classKind};
        sElementCopy copy;
        if (!FindFillTarget(layout, info, stream0, stream1, &copy.target)) continue;
        written.Add(copy.target);
        copy.size = GeometryValueSize(element.format);
        copy.values = element.values.data();
        copy.available = element.values.size() / copy.size;
        copy.classes = element.classKind < kGeometryClassArrayCount && !source.classIndices[element.classKind].empty()
                           ? &source.classIndices[element.classKind]
                           : nullptr;
        copy.valueBytes = element.values.size();
        copy.position = element.id == kComponentPos && element.usageIndex == 0 && copy.size == kPositionBytes;
        copies.push_back(copy);
    }
    FillMarkWideCopies(copies);
    // The copies sit stream by stream: a stream filled tiled leaves the block fill.
    std::vector<sElementCopy> rest;
    for (auto first = copies.begin(); first != copies.end();) {
        const auto last = std::find_if(first, copies.end(), [&](const sElementCopy& c) {
            return c.target.stream != first->target.stream;
        });
        if (!FillTiledStream(&*first, &*first + (last - first), layout.vertexCount, box))
            rest.insert(rest.end(), first, last);
        first = last;
    }
    for (uint32_t begin = 0; begin < layout.vertexCount; begin += kFillBlockVertices) {
        const uint32_t end = begin + std::min(kFillBlockVertices, layout.vertexCount - begin);
        for (const sElementCopy& copy : rest) CopyElementValues(copy, begin, end);
    }
}

template <class tValue, class tRange>
void WriteFillRange(tRange& range, uint32_t count, const sFillTarget& target) {
    uint8_t* out = target.first;
    for (uint32_t v = 0; v < count; ++v, out += target.stride) {
        tValue value{};
        if (range.first && !range.first->Equals(range.end.Get())) {
            value = range.first->Get();
            range.first->Next();
        }
        std::memcpy(out, &value, sizeof value);
    }
}

// Any other container: values walked through the list's value ranges.
void FillListThroughRanges(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                       uint8_t* stream0, uint8_t* stream1, cWrittenBytes& written) {
    sGeometryListInfo info;
    container->GetElementList(&info, list);
    for (uint32_t j = 0; j < info.elementCount; ++j) {
        const sGeometryElementInfo element = GetListVertexElement(container, list, j);
        sFillTarget target;
        if (element.index == kGeometryNoElement || !FindFillTarget(layout, element, stream0, stream1, &target)) continue;
        written.Add(target);
        switch (element.format) {
            case kGeometryFloat1: {
                cGeometryFloatRange range;
                WriteFillRange<float>(*GetElementFloatRange(&range, container, list, j), layout.vertexCount, target);
                break;
            }
            case kGeometryFloat2: {
                cGeometryVector2Range range;
                WriteFillRange<sGeometryVector2>(*GetElementVector2Range(&range, container, list, j), layout.vertexCount,
                                             target);
                break;
            }
            case kGeometryFloat3: {
                cGeometryVector3Range range;
                WriteFillRange<Vector3f>(*GetElementVector3Range(&range, container, list, j), layout.vertexCount, target);
                break;
            }
            case kGeometryWords4: {
                cGeometryWords4Range range;
                WriteFillRange<sGeometryWords4>(*GetElementWords4Range(&range, container, list, j), layout.vertexCount,
                                            target);
                break;
            }
            case kGeometryPacked: {
                cGeometryPackedRange range;
                WriteFillRange<uint32_t>(*GetElementPackedRange(&range, container, list, j), layout.vertexCount, target);
                break;
            }
            default:
                break;
        }
    }
}

void ReadVisualizedVector(const uint8_t* vertex, cIVertexFormat* format, uint32_t id, float out[3]) {
    sVertexElement element;
    format->FindElement(&element, id, 0);
    if (element.type != kElementFloat3 || element.stream != 0) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    std::memcpy(out, vertex + format->GetElementOffsetInStream(0, id, 0), 3 * sizeof(float));
}

bool DrawnByLayout(const sGeometryStreamLayout& layout, uint32_t id, uint32_t usage) {
    sVertexElement component;
    layout.vertexFormat->FindElement(&component, id, usage);
    return component.type != kElementNone;
}

// The largest class index of the list's vertices for the kind (the vertex count less one
// without an array); -1 for a list without vertices.
int64_t LargestClassIndex(const sGeometryElementList& list, uint32_t kind) {
    if (kind >= kGeometryClassArrayCount || list.classIndices[kind].empty()) return int64_t(list.vertexCount) - 1;
    const std::vector<uint16_t>& classes = list.classIndices[kind];
    // A list whose array is shorter than its vertex count leaves vertices without a value.
    if (classes.size() < list.vertexCount) return INT64_MAX;
    return *std::max_element(classes.begin(), classes.begin() + list.vertexCount);
}

bool TablesCoverVertices(const sGeometryTables& tables, uint32_t list, const sGeometryStreamLayout& layout,
                         uint32_t* badElement) {
    const sGeometryElementList& source = tables.lists[list];
    for (uint16_t index : source.elements) {
        if (index >= tables.elements.size()) continue;
        const sGeometryElement& element = tables.elements[index];
        const uint32_t size = GeometryValueSize(element.format);
        if (!size || !element.elemIndices.empty() || !DrawnByLayout(layout, element.id, element.usageIndex)) continue;
        if (LargestClassIndex(source, element.classKind) >= int64_t(element.values.size() / size)) {
            *badElement = index;
            return false;
        }
    }
    return true;
}

bool RangesCoverVertices(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                         uint32_t* badElement) {
    sGeometryListInfo info;
    container->GetElementList(&info, list);
    for (uint32_t j = 0; j < info.elementCount; ++j) {
        const sGeometryElementInfo element = GetListVertexElement(container, list, j);
        if (element.index == kGeometryNoElement || !DrawnByLayout(layout, element.id, element.usageIndex)) continue;
        cGeometryIndexRange sparse;
        container->GetVertexElementIndices(&sparse, element.index);
        if (sparse.first && !sparse.first->Equals(sparse.end.Get())) continue;
        cGeometryIndexRange classes;
        container->GetListClassIndices(&classes, list, element.classKind);
        uint32_t walked = 0;
        for (; walked < info.vertexCount && classes.first && !classes.first->Equals(classes.end.Get());
             ++walked, classes.first->Next()) {
            if (classes.first->Get() >= element.valueCount) break;
        }
        if (walked < info.vertexCount) {
            *badElement = element.index;
            return false;
        }
    }
    return true;
}

// The reach of a list walked through the interface: class arrays up to the vertex count,
// each element's value count or largest sparse index.
uint64_t RangesListReach(cIGeometryDataContainer* container, uint32_t list) {
    sGeometryListInfo info;
    container->GetElementList(&info, list);
    uint64_t reach = 0;
    for (uint32_t kind = 0; kind < kGeometryClassArrayCount; ++kind) {
        if (!container->HasListClassIndices(list, kind)) continue;
        cGeometryIndexRange classes;
        container->GetListClassIndices(&classes, list, kind);
        uint64_t length = 0;
        for (; length < info.vertexCount && classes.first && !classes.first->Equals(classes.end.Get());
             ++length, classes.first->Next()) {
        }
        reach = std::max(reach, length);
    }
    for (uint32_t j = 0; j < info.elementCount; ++j) {
        const sGeometryElementInfo element = GetListVertexElement(container, list, j);
        if (element.index == kGeometryNoElement) continue;
        cGeometryIndexRange sparse;
        container->GetVertexElementIndices(&sparse, element.index);
        if (!sparse.first || sparse.first->Equals(sparse.end.Get())) {
            reach = std::max<uint64_t>(reach, element.valueCount);
            continue;
        }
        uint64_t largest = 0;
        for (; !sparse.first->Equals(sparse.end.Get()); sparse.first->Next())
            largest = std::max<uint64_t>(largest, sparse.first->Get());
        reach = std::max(reach, largest + 1);
    }
    return reach;
}

}  // namespace

uint64_t ListVertexReach(cIGeometryDataContainer* container, uint32_t list) {
    auto* own = dynamic_cast<cGeometryDataContainer*>(container);
    if (own && list < own->Tables().lists.size())
        return GeometryListReach(own->Tables().lists[list], own->Tables().elements);
    return RangesListReach(container, list);
}

bool ListValuesCoverVertices(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                             uint32_t* element) {
    if (!layout.vertexFormat) return false;
    auto* own = dynamic_cast<cGeometryDataContainer*>(container);
    if (own && list < own->Tables().lists.size()) return TablesCoverVertices(own->Tables(), list, layout, element);
    return RangesCoverVertices(container, list, layout, element);
}

void FillListVertices(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                      uint8_t* stream0, uint8_t* stream1, sListPositionBox* positions) {
    if (positions) *positions = sListPositionBox{};
    if (!layout.vertexFormat) return;
    static_assert(sizeof(Vector3f) == 3 * sizeof(float) && sizeof(sGeometryVector2) == 2 * sizeof(float));
    cWrittenBytes written(layout.vertexFormat.Get());
    auto* own = dynamic_cast<cGeometryDataContainer*>(container);
    if (own && list < own->Tables().lists.size())
        FillListFromTables(own->Tables(), list, layout, stream0, stream1, written, positions);
    else FillListThroughRanges(container, list, layout, stream0, stream1, written);
    written.ZeroTheRest(layout, stream0, stream1);
}

void FillVisualization(const sGeometryNodeData& data, uint32_t visualizationLayout, uint32_t startIndex,
                       uint8_t* stream0, uint16_t* indices) {
    const sGeometryStreamLayout& target = data.description.streamLayouts[visualizationLayout];
    cIVertexFormat* lineFormat = target.vertexFormat.Get();
    const uint32_t lineStride = lineFormat->GetStreamStride(0);
    const uint32_t posOffset = lineFormat->GetElementOffsetInStream(0, kComponentPos, 0);
    const uint32_t vectorOffsets[3] = {lineFormat->GetElementOffsetInStream(0, kComponentNorm, 0),
                                       lineFormat->GetElementOffsetInStream(0, kComponentTangent, 0),
                                       lineFormat->GetElementOffsetInStream(0, kComponentBinorm, 0)};
    const uint32_t vectorIds[3] = {kComponentNorm, kComponentTangent, kComponentBinorm};
    uint8_t* out = stream0 + uint64_t(target.baseVertex) * lineStride;
    uint32_t m = 0;
    for (uint32_t l = 0; l < visualizationLayout; ++l) {
        const sGeometryStreamLayout& layout = data.description.streamLayouts[l];
        cIVertexFormat* format = layout.vertexFormat.Get();
        if (!format) continue;
        sVertexElement n, t, b;
        format->FindElement(&n, kComponentNorm, 0);
        format->FindElement(&t, kComponentTangent, 0);
        format->FindElement(&b, kComponentBinorm, 0);
        if (n.type == kElementNone && t.type == kElementNone && b.type == kElementNone) continue;
        const uint32_t stride = format->GetStreamStride(0);
        const uint32_t positionOffset = format->GetElementOffsetInStream(0, kComponentPos, 0);
        for (uint32_t v = 0; v < layout.vertexCount; ++v) {
            const uint8_t* vertex = stream0 + (uint64_t(layout.baseVertex) + v) * stride;
            float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(position, vertex + positionOffset, 3 * sizeof(float));
            float vectors[3][3];
            for (int k = 0; k < 3; ++k) ReadVisualizedVector(vertex, format, vectorIds[k], vectors[k]);
            for (int end = 0; end < 2; ++end, out += lineStride) {
                position[3] = end ? 1.0f : 0.0f;
                std::memcpy(out + posOffset, position, sizeof position);
                for (int k = 0; k < 3; ++k) {
                    const float zero[3] = {0.0f, 0.0f, 0.0f};
                    std::memcpy(out + vectorOffsets[k], end ? vectors[k] : zero, sizeof zero);
                }
            }
            indices[startIndex + m] = uint16_t(m);
            indices[startIndex + m + 1] = uint16_t(m + 1);
            m += 2;
        }
    }
}
