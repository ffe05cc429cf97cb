/*
 * Holds a vertex layout as a list of elements per stream and answers questions about it: where an
 * element sits, how many bytes precede it, how wide a stream's vertex is. No offset is stored;
 * lookups go through FindIndex to get an index, then through GetOffsetBefore, which sums element
 * sizes up to it. A failed element lookup yields the record made by NoneRecord instead of an
 * error. HasSameLayout lets a registry recognise a layout it already holds, and ToText writes the
 * layout in readable form.
 */
#include "graphics/shaders/KRGraphic4VertexFormat.h"

#include "framework/text/KRString.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace nKRGraphic4 {
namespace {

struct sComponentName {
    uint32_t id;
    const char* name;
};

// Serves both the name lookup and the membership test, so a component id without a row here is
// unknown to both.
constexpr std::array<sComponentName, 13> kComponentNames{{
    {kComponentPos, "pos"},
    {kComponentNorm, "norm"},
    {kComponentCol, "col"},
    {kComponentTc, "tc"},
    {kComponentWeights, "weights"},
    {kComponentBlendIdx, "blendidx"},
    {kComponentTangent, "tangent"},
    {kComponentBinorm, "binorm"},
    {kComponentPosDelta, "posdelta"},
    {kComponentNormDelta, "normdelta"},
    {kComponentColDelta, "coldelta"},
    {kComponentUVDelta, "uvdelta"},
    {kComponentTargetIdx, "targetidx"},
}};

// Indexed by eVertexElementType, so the order must follow that enum. kElementNone (6) falls just
// past the end and therefore has size 0.
constexpr std::array<uint32_t, 6> kElementSizes{4, 8, 12, 16, 4, 4};
constexpr std::array<const char*, 6> kElementSuffixes{":1f", ":2f", ":3f", ":4f", ":ub4", ":argb"};

}  // namespace

uint32_t GetVertexElementSize(int32_t type) {
    // The test for negative values must come first: as an index, -1 would turn into a huge
    // unsigned number.
    return type >= 0 && type < static_cast<int32_t>(kElementSizes.size()) ? kElementSizes[type] : 0;
}

const char* GetVertexComponentName(uint32_t componentId) {
    for (const auto& entry : kComponentNames)
        if (entry.id == componentId) return entry.name;
    return "UNKNOWN";
}

bool IsVertexComponentId(uint32_t componentId) {
    return std::any_of(kComponentNames.begin(), kComponentNames.end(),
                       [componentId](const sComponentName& entry) { return entry.id == componentId; });
}

bool cVertexFormat::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != cIVertexFormat::kIID)) return false;
    *out = static_cast<cIVertexFormat*>(this);
    // The caller gets a reference of its own to release; a refused request returns earlier and
    // leaves *out as it was.
    AddRef();
    return true;
}

sVertexElement cVertexFormat::NoneRecord() const {
    sVertexElement none;
    // The stream count is one past the last valid stream, so a format with two streams answers
    // with stream 2 and type kElementNone.
    none.stream = static_cast<uint8_t>(mStreams.size());
    return none;
}

uint32_t cVertexFormat::GetElementCount(uint32_t stream) {
    return stream < mStreams.size() ? static_cast<uint32_t>(mStreams[stream].size()) : 0;
}

void cVertexFormat::GetElement(sVertexElement* out, uint32_t stream, uint32_t index) {
    *out = stream < mStreams.size() && index < mStreams[stream].size() ? mStreams[stream][index] : NoneRecord();
}

uint32_t cVertexFormat::GetTotalElementCount() {
    uint32_t total = 0;
    for (const auto& stream : mStreams) total += static_cast<uint32_t>(stream.size());
    return total;
}

// Component and usage index together form the key; the element's type is not compared.
int32_t cVertexFormat::FindIndex(uint32_t stream, uint32_t componentId, uint32_t usageIndex) const {
    if (stream >= mStreams.size()) return -1;
    const tVertexStream& elements = mStreams[stream];
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].componentId == componentId && elements[i].usageIndex == usageIndex)
            return static_cast<int32_t>(i);
    return -1;
}

void cVertexFormat::FindElementInStream(sVertexElement* out, uint32_t stream, uint32_t componentId,
                                        uint32_t usageIndex) {
    // A stream out of range also gives -1, so the indexing below happens only for a valid stream.
    const int32_t index = FindIndex(stream, componentId, usageIndex);
    *out = index < 0 ? NoneRecord() : mStreams[stream][index];
}

void cVertexFormat::FindElement(sVertexElement* out, uint32_t componentId, uint32_t usageIndex) {
    for (uint32_t stream = 0; stream < mStreams.size(); ++stream) {
        const int32_t index = FindIndex(stream, componentId, usageIndex);
        if (index >= 0) {
            *out = mStreams[stream][index];
            return;
        }
    }
    *out = NoneRecord();
}

int32_t cVertexFormat::GetMaxUsageIndex(uint32_t componentId) {
    // Starts below 0 because 0 is a real usage index and must differ from "absent".
    int32_t highest = -1;
    for (const auto& stream : mStreams)
        for (const auto& element : stream)
            if (element.componentId == componentId) highest = std::max<int32_t>(highest, element.usageIndex);
    return highest;
}

uint32_t cVertexFormat::GetStreamStride(uint32_t stream) {
    // The offset after the last element is the stride, without padding: float3, float3 and float2
    // give 12 + 12 + 8 = 32.
    return GetOffsetBefore(stream, GetElementCount(stream));
}

uint32_t cVertexFormat::GetElementSize(uint32_t stream, uint32_t index) {
    if (stream >= mStreams.size() || index >= mStreams[stream].size()) return 0;
    return GetVertexElementSize(mStreams[stream][index].type);
}

uint32_t cVertexFormat::GetOffsetBefore(uint32_t stream, uint32_t count) {
    if (stream >= mStreams.size()) return 0;
    const tVertexStream& elements = mStreams[stream];
    // A count beyond the end is cut to the element count, so it yields the full stride.
    const size_t end = std::min<size_t>(count, elements.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < end; ++i) offset += GetVertexElementSize(elements[i].type);
    return offset;
}

uint32_t cVertexFormat::GetElementOffsetInStream(uint32_t stream, uint32_t componentId, uint32_t usageIndex) {
    const int32_t index = FindIndex(stream, componentId, usageIndex);
    // The first element also has offset 0; callers that must tell it from an absent one need
    // FindElementInStream.
    return index < 0 ? 0 : GetOffsetBefore(stream, static_cast<uint32_t>(index));
}

uint32_t cVertexFormat::GetElementOffset(uint32_t componentId, uint32_t usageIndex) {
    for (uint32_t stream = 0; stream < mStreams.size(); ++stream) {
        const int32_t index = FindIndex(stream, componentId, usageIndex);
        if (index >= 0) return GetOffsetBefore(stream, static_cast<uint32_t>(index));
    }
    return 0;
}

void cVertexFormat::ToText(cIKRString* out) {
    out->Sprintf("id:%d", mId);
    // Ample for one element: the longest name, three digits and the suffix take under 20
    // characters.
    char piece[64];
    // Format 3 with a float3 position and a float2 coordinate set in one stream reads "id:3{0
    // pos0:3f tc0:2f}".
    for (size_t stream = 0; stream < mStreams.size(); ++stream) {
        std::snprintf(piece, sizeof piece, "{%d", static_cast<int>(stream));
        out->AppendChars(piece, static_cast<uint32_t>(std::strlen(piece)));
        for (const auto& element : mStreams[stream]) {
            const bool typed = element.type >= 0 && element.type < static_cast<int32_t>(kElementSuffixes.size());
            std::snprintf(piece, sizeof piece, " %s%d%s", GetVertexComponentName(element.componentId),
                          element.usageIndex, typed ? kElementSuffixes[element.type] : "");
            out->AppendChars(piece, static_cast<uint32_t>(std::strlen(piece)));
        }
        out->AppendChars("}", 1);
    }
}

bool cVertexFormat::HasSameLayout(const cVertexFormat& other) const {
    if (mStreams.size() != other.mStreams.size()) return false;
    for (size_t s = 0; s < mStreams.size(); ++s) {
        if (mStreams[s].size() != other.mStreams[s].size()) return false;
        for (size_t i = 0; i < mStreams[s].size(); ++i) {
            const sVertexElement& a = mStreams[s][i];
            const sVertexElement& b = other.mStreams[s][i];
            // Order counts, so both formats must be sorted alike before the comparison. The stream
            // and position fields follow from the loop indices, and the ids are left out on
            // purpose of sharing.
            if (a.componentId != b.componentId || a.usageIndex != b.usageIndex || a.type != b.type) return false;
        }
    }
    return true;
}

}  // namespace nKRGraphic4
