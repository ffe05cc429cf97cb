/*
 * Turns vertex formats into Direct3D vertex declarations and keeps one per device and format pair
 * in a table indexed by id. A request first scans the table for a match; failing that, the format
 * is translated into an element array, Direct3D builds the declaration, and the wrapper is entered
 * in both the device's resource registry and the table. Releasing the device object undoes both
 * entries and frees the slot for reuse. The usage table and the semantic rename table must agree,
 * because shader inputs are matched to vertex elements by usage and index.
 */
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"

#include "graphics/device/KRGraphic4Device.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nKRGraphic4 {
namespace {

// Size of the object itself and of one Direct3D element record, for the footprint.
constexpr uint64_t kDeclarationFootprint = 88;
constexpr uint64_t kElementFootprint = 8;
// Direct3D stores the usage index in one byte.
constexpr uint32_t kMaxUsageIndex = 255;

struct sUsage {
    uint32_t componentId;
    uint8_t usage;
    uint8_t indexOffset;
};

// Components Direct3D does not know take a standard usage at a raised index; the rename
// table below gives shader texts the same targets.
constexpr sUsage kUsages[] = {
    {kComponentPos, D3DDECLUSAGE_POSITION, 0},
    {kComponentNorm, D3DDECLUSAGE_NORMAL, 0},
    {kComponentCol, D3DDECLUSAGE_COLOR, 0},
    {kComponentTc, D3DDECLUSAGE_TEXCOORD, 0},
    {kComponentWeights, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {kComponentBlendIdx, D3DDECLUSAGE_BLENDINDICES, 0},
    {kComponentTangent, D3DDECLUSAGE_TANGENT, 0},
    {kComponentBinorm, D3DDECLUSAGE_BINORMAL, 0},
    {kComponentPosDelta, D3DDECLUSAGE_POSITION, 4},
    {kComponentNormDelta, D3DDECLUSAGE_NORMAL, 4},
    {kComponentColDelta, D3DDECLUSAGE_COLOR, 4},
    {kComponentUVDelta, D3DDECLUSAGE_TEXCOORD, 6},
    {kComponentTargetIdx, D3DDECLUSAGE_BLENDINDICES, 4},
};

// Our ":ub4" is UBYTE4 and ":argb" D3DCOLOR, the reverse of Direct3D's numbering.
uint8_t DeclarationType(int32_t type) {
    switch (type) {
        case kElementFloat1: return D3DDECLTYPE_FLOAT1;
        case kElementFloat2: return D3DDECLTYPE_FLOAT2;
        case kElementFloat3: return D3DDECLTYPE_FLOAT3;
        case kElementFloat4: return D3DDECLTYPE_FLOAT4;
        case kElementUByte4: return D3DDECLTYPE_UBYTE4;
        case kElementARGB: return D3DDECLTYPE_D3DCOLOR;
        // A type not listed is not refused here: its element still goes into the array, marked
        // unused.
        default: return D3DDECLTYPE_UNUSED;
    }
}

sUsage UsageOf(uint32_t componentId) {
    for (const sUsage& usage : kUsages)
        if (usage.componentId == componentId) return usage;
    // A component missing from the table is declared as a position at the element's own index.
    return {componentId, D3DDECLUSAGE_POSITION, 0};
}

// Macros replace whole tokens, so each index needs its own entry, and a name without a digit
// stands for index 0. The targets repeat the offsets in kUsages: COLORDELTA2 becomes COLOR6
// because 2 + 4 = 6. Changing an offset there means changing the names here.
constexpr D3DXMACRO kSemanticRenames[] = {
    {"dcl_blendweights", "dcl_blendweight"},
    {"dcl_blendweights0", "dcl_blendweight"},
    {"BLENDWEIGHTS", "BLENDWEIGHT"},
    {"BLENDWEIGHTS0", "BLENDWEIGHT"},
    {"dcl_targetindices", "dcl_blendindices4"},
    {"dcl_targetindices0", "dcl_blendindices4"},
    {"dcl_targetindices1", "dcl_blendindices5"},
    {"TARGETINDICES", "BLENDINDICES4"},
    {"TARGETINDICES0", "BLENDINDICES4"},
    {"TARGETINDICES1", "BLENDINDICES5"},
    {"dcl_positiondelta", "dcl_position4"},
    {"dcl_positiondelta0", "dcl_position4"},
    {"dcl_positiondelta1", "dcl_position5"},
    {"dcl_positiondelta2", "dcl_position6"},
    {"dcl_positiondelta3", "dcl_position7"},
    {"POSITIONDELTA", "POSITION4"},
    {"POSITIONDELTA0", "POSITION4"},
    {"POSITIONDELTA1", "POSITION5"},
    {"POSITIONDELTA2", "POSITION6"},
    {"POSITIONDELTA3", "POSITION7"},
    {"dcl_normaldelta", "dcl_normal4"},
    {"dcl_normaldelta0", "dcl_normal4"},
    {"dcl_normaldelta1", "dcl_normal5"},
    {"dcl_normaldelta2", "dcl_normal6"},
    {"dcl_normaldelta3", "dcl_normal7"},
    {"NORMALDELTA", "NORMAL4"},
    {"NORMALDELTA0", "NORMAL4"},
    {"NORMALDELTA1", "NORMAL5"},
    {"NORMALDELTA2", "NORMAL6"},
    {"NORMALDELTA3", "NORMAL7"},
    {"dcl_colordelta", "dcl_color4"},
    {"dcl_colordelta0", "dcl_color4"},
    {"dcl_colordelta1", "dcl_color5"},
    {"dcl_colordelta2", "dcl_color6"},
    {"dcl_colordelta3", "dcl_color7"},
    {"COLORDELTA", "COLOR4"},
    {"COLORDELTA0", "COLOR4"},
    {"COLORDELTA1", "COLOR5"},
    {"COLORDELTA2", "COLOR6"},
    {"COLORDELTA3", "COLOR7"},
    {"dcl_texcoorddelta", "dcl_texcoord6"},
    {"dcl_texcoorddelta0", "dcl_texcoord6"},
    {"dcl_texcoorddelta1", "dcl_texcoord7"},
    {"dcl_texcoorddelta2", "dcl_texcoord8"},
    {"dcl_texcoorddelta3", "dcl_texcoord9"},
    {"TEXCOORDDELTA", "TEXCOORD6"},
    {"TEXCOORDDELTA0", "TEXCOORD6"},
    {"TEXCOORDDELTA1", "TEXCOORD7"},
    {"TEXCOORDDELTA2", "TEXCOORD8"},
    {"TEXCOORDDELTA3", "TEXCOORD9"},
    {nullptr, nullptr},
};
// Fifty renames and the closing null record, by which readers find the end since no length is
// handed out.
static_assert(std::size(kSemanticRenames) == 51);

// Results that mean "no room" rather than a caller's fault.
bool IsMemoryLike(HRESULT result) {
    return result == E_OUTOFMEMORY || result == D3DERR_OUTOFVIDEOMEMORY || result == D3DERR_DRIVERINTERNALERROR;
}

}  // namespace

// After a false return, out may hold the elements gathered so far without an end record, so use it
// only after true.
bool BuildVertexElements(cIVertexFormat* format, std::vector<D3DVERTEXELEMENT9>* out) {
    out->clear();
    const uint32_t streams = format->GetStreamCount();
    if (streams > kMaxVertexStreams) return false;
    for (uint32_t s = 0; s < streams; ++s) {
        const uint32_t count = format->GetElementCount(s);
        for (uint32_t i = 0; i < count; ++i) {
            sVertexElement element;
            format->GetElement(&element, s, i);
            const sUsage usage = UsageOf(element.componentId);
            // Added in 32 bits so that the range check sees the true sum. A UV delta with index 1
            // gives 1 + 6 = 7, the TEXCOORD7 that TEXCOORDDELTA1 is renamed to; index 250 gives
            // 256, which would wrap to 0 in a byte.
            const uint32_t usageIndex = uint32_t{element.usageIndex} + usage.indexOffset;
            if (usageIndex > kMaxUsageIndex) return false;
            out->push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(format->GetOffsetBefore(s, i)),
                            DeclarationType(element.type), 0, usage.usage, static_cast<uint8_t>(usageIndex)});
        }
    }
    // CreateVertexDeclaration takes no count and stops at this record.
    out->push_back(D3DDECL_END);
    return true;
}

// Takes over the caller's reference to the Direct3D declaration without adding one;
// ReleaseDeviceObject gives it back.
cVertexDeclaration::cVertexDeclaration(cVertexDeclarationTable* table, int32_t id, cIDevice* device,
                                       IDirect3DVertexDeclaration9* declaration, cIVertexFormat* format)
    : mTable(table), mId(id), mDevice(device), mDeclaration(declaration), mFormat(format) {
    // The strides are copied, so they can still be read after the device object is released.
    // Streams past the format's count keep the initial 0.
    const uint32_t streams = std::min(format->GetStreamCount(), kMaxVertexStreams);
    for (uint32_t s = 0; s < streams; ++s) mStrides[s] = format->GetStreamStride(s);
}

cVertexDeclaration::~cVertexDeclaration() { ReleaseDeviceObject(); }

bool cVertexDeclaration::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case kD3DVertexDeclarationQuery: *out = mDeclaration; return mDeclaration != nullptr;
        case cIKRUnknown::kIID:
        case cIDeviceObject::kIID:
        case cIVertexDeclaration::kIID: return KRAnswerInterface<cIVertexDeclaration>(this, out);
        default: return false;
    }
}

// Safe to call repeatedly, since a null mDeclaration marks the work as done. The registry is
// reached through mDevice, so unregistering comes before that pointer is cleared. mDeclaration is
// null before Forget runs, so if the object is destroyed there, the destructor's call returns at
// once.
void cVertexDeclaration::ReleaseDeviceObject() {
    if (!mDeclaration) return;
    mDevice->GetResourceRegistry()->Unregister(this);
    std::exchange(mDeclaration, nullptr)->Release();
    mDevice = nullptr;
    // Last: dropping the table's reference may destroy this object.
    mTable->Forget(std::exchange(mId, 0));
}

uint64_t cVertexDeclaration::GetMemoryFootprint() {
    if (!mDeclaration) return kDeclarationFootprint;
    uint32_t count = 0;
    // A null array asks only for the count, which includes the end record: three elements report
    // 4, giving 88 + 8 * 4 = 120.
    nBQGraphic4::ThrowIfFailed(mDeclaration->GetDeclaration(nullptr, &count));
    return kDeclarationFootprint + kElementFootprint * count;
}

uint32_t cVertexDeclaration::GetStreamStride(uint32_t stream) {
    return stream < kMaxVertexStreams ? mStrides[stream] : 0;
}

// Slot 0 is reserved so that id 0 can mean released, and a freeSlot of 0 can mean none found.
cVertexDeclarationTable::cVertexDeclarationTable() : mDeclarations(1, nullptr) {}

cVertexDeclarationTable::~cVertexDeclarationTable() {
    // Entries empty themselves as their declarations release.
    for (size_t id = 1; id < mDeclarations.size(); ++id)
        if (cVertexDeclaration* declaration = mDeclarations[id]) declaration->ReleaseDeviceObject();
}

bool cVertexDeclarationTable::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cIVertexDeclarationTable*>(this);
    return true;
}

bool cVertexDeclarationTable::CreateDeclaration(cIDevice* device, cIVertexFormat* format,
                                                cIVertexDeclaration** out) {
    if (!device || !device->IsUsable()) return false;
    size_t freeSlot = 0;
    // The scan goes on past a free slot because a match may lie further along. With slots 1 and 3
    // taken and 2 empty, a new pair gets id 2; with none empty, it gets id 4.
    for (size_t id = 1; id < mDeclarations.size(); ++id) {
        cVertexDeclaration* declaration = mDeclarations[id];
        if (!declaration) {
            if (freeSlot == 0) freeSlot = id;
            continue;
        }
        // Formats are compared by address, so two equal but separate format objects get separate
        // declarations.
        if (declaration->GetDevice() == device && declaration->GetVertexFormat() == format) {
            declaration->AddRef();
            *out = declaration;
            return true;
        }
    }
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!BuildVertexElements(format, &elements)) return false;
    IDirect3DVertexDeclaration9* d3dDeclaration = nullptr;
    const HRESULT result = device->GetD3DDevice()->CreateVertexDeclaration(elements.data(), &d3dDeclaration);
    if (IsMemoryLike(result)) return false;
    nBQGraphic4::ThrowIfFailed(result);
    if (freeSlot == 0) {
        freeSlot = mDeclarations.size();
        mDeclarations.push_back(nullptr);
    }
    auto* declaration =
        new cVertexDeclaration(this, static_cast<int32_t>(freeSlot), device, d3dDeclaration, format);
    // The table's reference, which keeps the declaration available for sharing after callers let
    // go, until ReleaseDeviceObject leads to Forget.
    declaration->AddRef();
    device->GetResourceRegistry()->Register(declaration);
    mDeclarations[freeSlot] = declaration;
    // The caller's own reference, as on the shared path above.
    declaration->AddRef();
    *out = declaration;
    return true;
}

// Ids are reused after a release, so a stored id may later yield null or a different declaration.
cIVertexDeclaration* cVertexDeclarationTable::GetDeclaration(uint32_t id) {
    return id < mDeclarations.size() ? mDeclarations[id] : nullptr;
}

const D3DXMACRO* cVertexDeclarationTable::GetSemanticRenames() { return kSemanticRenames; }

void cVertexDeclarationTable::Forget(int32_t id) {
    if (id <= 0 || static_cast<size_t>(id) >= mDeclarations.size()) return;
    // The slot is emptied before the release, so the table never holds a pointer to a destroyed
    // declaration.
    cVertexDeclaration* declaration = std::exchange(mDeclarations[id], nullptr);
    // The table's own reference; the caller still holds one while it releases.
    if (declaration) declaration->Release();
}

cIVertexDeclarationTable* GetVertexDeclarationTable() {
    static cVertexDeclarationTable table;
    return &table;
}

}  // namespace nKRGraphic4
