/*
 * Builds vertex layouts element by element and keeps one shared object per distinct layout, so
 * that equal layouts have the same pointer and id. AddElement fills a scratch format; CommitFormat
 * sorts its streams by GetVertexElementRank, searches the table for an equal layout and registers
 * a new one only if none is found. The table holds one reference on each format, and BeginFormat
 * first sweeps out those nobody else holds. The two Validate functions run this sequence over an
 * existing description. They all share the one scratch format, so a build must be committed before
 * the next begins.
 */
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"

#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"

#include <algorithm>
#include <array>

namespace nKRGraphic4 {
namespace {

struct sComponentRankBase {
    uint32_t id;
    int32_t base;
};

// The lowest base lies above the fixed-function ranks 0 to 14. Steps of 100 keep the usage indices
// of a component together while they stay below 100.
constexpr std::array<sComponentRankBase, 13> kRankBases{{
    {kComponentPos, 100},
    {kComponentWeights, 200},
    {kComponentBlendIdx, 300},
    {kComponentNorm, 400},
    {kComponentCol, 500},
    {kComponentTc, 600},
    {kComponentTangent, 700},
    {kComponentBinorm, 800},
    {kComponentTargetIdx, 900},
    {kComponentPosDelta, 1000},
    {kComponentNormDelta, 1100},
    {kComponentColDelta, 1200},
    {kComponentUVDelta, 1300},
}};

// Ranks 0 to 14 follow the fixed-function vertex order (rank 4, point size, never occurs).
int32_t FixedFunctionRank(const sVertexElement& e) {
    const bool floats = e.type >= kElementFloat1 && e.type <= kElementFloat4;
    if (e.componentId == kComponentPos && e.usageIndex == 0 && e.type == kElementFloat3) return 0;
    if (e.componentId == kComponentWeights && e.usageIndex == 0 && e.type <= kElementFloat3 && floats) return 1;
    if (e.componentId == kComponentBlendIdx && e.usageIndex == 0 && e.type == kElementUByte4) return 2;
    if (e.componentId == kComponentNorm && e.usageIndex == 0 && e.type == kElementFloat3) return 3;
    // Colours 0 and 1 take ranks 5 and 6, and coordinate sets 0 to 7 take ranks 7 to 14 below.
    if (e.componentId == kComponentCol && e.usageIndex <= 1 && e.type == kElementARGB) return 5 + e.usageIndex;
    if (e.componentId == kComponentTc && e.usageIndex < 8 && floats) return 7 + e.usageIndex;
    return -1;
}

}  // namespace

// The type matters: a float3 position 0 has rank 0, but as float4 it misses the fixed order and
// gets 100. An unknown component gets -1 and sorts to the front.
int32_t GetVertexElementRank(const sVertexElement& element) {
    const int32_t fixed = FixedFunctionRank(element);
    if (fixed >= 0) return fixed;
    for (const auto& entry : kRankBases)
        if (entry.id == element.componentId) return entry.base + element.usageIndex;
    return -1;
}

// Slot 0 is filled with null from the start, so no format ever gets id 0.
cVertexFormatRegistry::cVertexFormatRegistry() : mFormats(1, nullptr), mScratch(new cVertexFormat) {
    mScratch->AddRef();
}

cVertexFormatRegistry::~cVertexFormatRegistry() {
    for (cVertexFormat* format : mFormats)
        if (format) format->Release();
    mScratch->Release();
}

bool cVertexFormatRegistry::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cIVertexFormatRegistry*>(this);
    return true;
}

void cVertexFormatRegistry::CollectUnused() {
    for (cVertexFormat*& format : mFormats) {
        if (!format) continue;
        // AddRef followed by Release is a way to read the count. If 1 remains, only the table's
        // reference is left, and the second Release gives it up. The slot stays, as null, so the
        // other formats keep their ids.
        format->AddRef();
        if (format->Release() == 1) {
            format->Release();
            format = nullptr;
        }
    }
}

// The sweep frees ids for reuse, so an id stands for a layout only while someone holds a reference
// to its format.
void cVertexFormatRegistry::BeginFormat() {
    CollectUnused();
    mBuilding = true;
}

void cVertexFormatRegistry::AddElement(uint32_t stream, int32_t type, uint32_t componentId, uint32_t usageIndex) {
    auto& streams = mScratch->Streams();
    // A stream index is a byte in every element record.
    if (stream > UINT8_MAX) return;
    // Streams may come in any order; a skipped one becomes an empty stream that counts in the
    // layout.
    if (streams.size() <= stream) streams.resize(stream + 1);
    sVertexElement element;
    element.componentId = componentId;
    element.usageIndex = static_cast<uint8_t>(usageIndex);
    element.type = type;
    element.stream = static_cast<uint8_t>(stream);
    // Provisional: CommitFormat numbers the positions again after sorting.
    element.position = static_cast<uint8_t>(streams[stream].size());
    streams[stream].push_back(element);
}

void cVertexFormatRegistry::CommitFormat(cIVertexFormat** out) {
    mBuilding = false;
    auto& streams = mScratch->Streams();
    for (tVertexStream& stream : streams) {
        // Elements added as tc0, norm0, pos0 with ranks 7, 3, 0 end up as pos0, norm0, tc0. Equal
        // ranks keep the order in which they were added.
        std::stable_sort(stream.begin(), stream.end(), [](const sVertexElement& a, const sVertexElement& b) {
            return GetVertexElementRank(a) < GetVertexElementRank(b);
        });
        for (size_t i = 0; i < stream.size(); ++i) stream[i].position = static_cast<uint8_t>(i);
    }
    // 0 can mean "no gap found" because entry 0 is never handed out. The search goes on past a
    // gap, since an equal layout may sit further along.
    size_t freeSlot = 0;
    for (size_t id = 1; id < mFormats.size(); ++id) {
        cVertexFormat* format = mFormats[id];
        if (!format) {
            if (freeSlot == 0) freeSlot = id;
            continue;
        }
        if (format->HasSameLayout(*mScratch)) {
            streams.clear();
            format->AddRef();
            *out = format;
            return;
        }
    }
    if (freeSlot == 0) {
        freeSlot = mFormats.size();
        mFormats.push_back(nullptr);
    }
    auto* format = new cVertexFormat(static_cast<int32_t>(freeSlot), std::move(streams));
    // BeginFormat does not empty the scratch format, so both ways out of this method must; clear
    // also gives the moved-from vector a known state.
    streams.clear();
    // This reference belongs to the table, the next one to the caller.
    format->AddRef();
    mFormats[freeSlot] = format;
    format->AddRef();
    *out = format;
}

cIVertexFormat* cVertexFormatRegistry::GetFormat(uint32_t id) {
    return id < mFormats.size() ? mFormats[id] : nullptr;
}

cIVertexFormatRegistry* GetVertexFormatRegistry() {
    static cVertexFormatRegistry registry;
    return &registry;
}

// When a stream is too wide the format is already in *out with its reference, so the caller has to
// release it even though the result is false.
bool ValidateVertexStreamFormat(cIVertexFormat** out, cIDevice* device, cIVertexDescription* description) {
    cIDeviceCaps* caps = device->GetCaps();
    const uint32_t deviceStreams = caps->GetLimit(kLimitHWStreams);
    if (deviceStreams == 0) return false;
    const bool ubyte4 = caps->GetFlag(kFlagUByte4);
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    const uint32_t streamCount = description->GetStreamCount();
    for (uint32_t s = 0; s < streamCount; ++s) {
        const uint32_t count = description->GetElementCount(s);
        for (uint32_t i = 0; i < count; ++i) {
            sVertexElement element;
            description->GetElement(&element, s, i);
            // Both types take 4 bytes, so the swap leaves the stride unchanged.
            const int32_t type = element.type == kElementUByte4 && !ubyte4 ? kElementARGB : element.type;
            // With two device streams, source streams 0, 1, 2 and 3 go to 0, 1, 1 and 1.
            registry->AddElement(std::min(s, deviceStreams - 1), type, element.componentId, element.usageIndex);
        }
    }
    registry->CommitFormat(out);
    const uint32_t maxStride = caps->GetLimit(kLimitHWStreamStride);
    // Strides are checked on the committed format because folding streams together can widen the
    // last one.
    for (uint32_t s = 0; s < (*out)->GetStreamCount(); ++s)
        if ((*out)->GetStreamStride(s) > maxStride) return false;
    return true;
}

void ValidateVertexElement(cIVertexFormat** out, cIVertexDescription* description, uint32_t targetStream,
                           uint32_t sourceStream) {
    // A missing source stream leaves *out untouched, so the caller should set it beforehand.
    if (sourceStream >= description->GetStreamCount()) return;
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    const uint32_t count = description->GetElementCount(sourceStream);
    for (uint32_t i = 0; i < count; ++i) {
        sVertexElement element;
        description->GetElement(&element, sourceStream, i);
        registry->AddElement(targetStream, element.type, element.componentId, element.usageIndex);
    }
    registry->CommitFormat(out);
}

}  // namespace nKRGraphic4
