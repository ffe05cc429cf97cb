#pragma once
#include "framework/com/KRCreationSerial.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/state/KRGraphic4DeviceStateImage.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateBlockRecord.h"
#include "graphics/base/KRGraphic4PooledObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// State blocks: packed, immutable records of the states that differ from the device
// state's default image, shared between equal records. The program's own blocks take
// the place of Direct3D's; no Direct3D state-block object is made.
namespace nKRGraphic4 {

class cDeviceState;

// The scratch record CreateStateBlock builds from the images before packing.
struct cStateDelta {
    struct sTexture {
        uint8_t sampler;
        IDirect3DBaseTexture9* texture;
    };
    struct sValue {
        uint8_t index;
        uint32_t value;
    };
    struct sTransform {
        uint8_t stage;
        D3DMATRIX matrix;
    };
    struct sStream {
        uint8_t stream;
        sStreamBinding binding;
    };

    uint32_t changeCount;
    sPixelMasks pixelMasks;
    uint32_t textureCount;
    sTexture textures[kSamplerCount];
    bool hasVertexShader;
    uint8_t softwareVertexProcessing;
    IDirect3DVertexShader9* vertexShader;
    bool hasPixelShader;
    IDirect3DPixelShader9* pixelShader;
    uint32_t renderStateCount;
    sValue renderStates[kRenderStateCount];
    uint32_t stageStateCounts[kStageCount];
    sValue stageStates[kStageCount][kStageStateCount];
    uint32_t samplerStateCounts[kSamplerCount];
    sValue samplerStates[kSamplerCount][kSamplerStateCount];
    uint32_t transformCount;
    sTransform transforms[kStageCount];
    bool hasMaterial;
    D3DMATERIAL9 material;
    sVertexMasks vertexMasks;
    bool hasDeclaration;
    IDirect3DVertexDeclaration9* declaration;
    uint32_t streamCount;
    sStream streams[kStreamCount];
    bool hasIndices;
    IDirect3DIndexBuffer9* indices;
};

// Packs the delta into a record of exactly its size; every non-null Direct3D pointer
// written gains one reference.
cStateBlockRecord PackStateBlockRecord(uint32_t flags, const cStateDelta& delta);

// Shorter records first; records of equal length by their bytes as unsigned values.
bool StateBlockRecordLess(const cStateBlockRecord& a, const cStateBlockRecord& b);

// Reads a record front to back; the record was written by PackStateBlockRecord (the
// program's own bytes, so reads are not checked). Inline: blocks are applied often.
class cStateBlockReader {
public:
    cStateBlockReader(const cStateBlockRecord& record, size_t offset) : mAt(record.data() + offset) {}
    uint8_t Byte() { return *mAt++; }
    uint32_t Word() {
        uint32_t value;
        Read(value);
        return value;
    }
    template <class tPointer>
    tPointer* Pointer() {
        uintptr_t value;
        Read(value);
        return reinterpret_cast<tPointer*>(value);
    }
    template <class T>
    void Read(T& out) {
        std::memcpy(&out, mAt, sizeof(T));
        mAt += sizeof(T);
    }

private:
    const uint8_t* mAt;
};

class cStateBlock final : public cKRUnknownOf<cIStateBlock>, public cPooledObject<cStateBlock> {
public:
    explicit cStateBlock(cStateBlockRecord record) : mRecord(std::move(record)) {}
    cStateBlock(const cStateBlock&) = delete;
    cStateBlock& operator=(const cStateBlock&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    // Leaves the device state's list and registry, releases the record's Direct3D
    // references and empties it.
    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override;
    cIDevice* GetDeviceDX() override { return GetDevice(); }
    bool IsValid() override { return mDeviceState != nullptr; }
    uint64_t GetMemoryFootprint() override { return mRecord.size() + sizeof(cStateBlock); }
    bool SurvivesReset() override { return false; }
    bool MatchesDevice() override { return false; }
    uint8_t GetFlags() override { return mRecord.empty() ? 0 : mRecord[2]; }
    uint32_t GetCreationSerial() override { return mSerial; }

    const cStateBlockRecord& GetRecord() const { return mRecord; }
    uint8_t GetChangeCount() const { return mRecord.empty() ? 0 : mRecord[3]; }
    // Offsets of the parts; 0 when absent.
    size_t GetPixelOffset() const { return PartOffset(4); }
    size_t GetVertexOffset() const { return PartOffset(6); }
    // The mask block of the pixel part (the part must be present).
    sPixelMasks GetPixelMasks() const;
    sVertexMasks GetVertexMasks() const;
    cDeviceState* GetDeviceState() const { return mDeviceState; }
    // Joins a device state (which lists and registers it).
    void Attach(cDeviceState* state) { mDeviceState = state; }

private:
    ~cStateBlock() override;
    size_t PartOffset(size_t at) const;
    void ReleaseReferences();

    cDeviceState* mDeviceState = nullptr;  // not counted; null once released
    cStateBlockRecord mRecord;
    uint32_t mSerial = KRNextCreationSerial();
};

}  // namespace nKRGraphic4
