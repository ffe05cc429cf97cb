#pragma once
#include "framework/com/KRUnknownOwned.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"

#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

class cIDevice;

// Interns vertex formats: the same layout always yields the same format object and id.
// Calling order: BeginFormat, any number of AddElement, CommitFormat. A process-wide
// static object: AddRef and Release do nothing.
class cIVertexFormatRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9bb38afb;

    // Drops the formats nobody else holds, then starts a new one.
    virtual void BeginFormat() = 0;
    virtual void AddElement(uint32_t stream, int32_t type, uint32_t componentId, uint32_t usageIndex) = 0;
    // Hands out the registered format equal to the one built, with one reference.
    virtual void CommitFormat(cIVertexFormat** out) = 0;
    virtual bool IsBuilding() = 0;
    // Entries of the id array, the empty entry 0 included.
    virtual uint32_t GetSlotCount() = 0;
    // No reference added; null for an empty entry or an id beyond the slot count.
    virtual cIVertexFormat* GetFormat(uint32_t id) = 0;

protected:
    ~cIVertexFormatRegistry() override = default;
};

class cVertexFormatRegistry final : public cKRUnknownOwned<cIVertexFormatRegistry> {
public:
    cVertexFormatRegistry();
    ~cVertexFormatRegistry() override;

    bool QueryInterface(uint32_t iid, void** out) override;

    void BeginFormat() override;
    void AddElement(uint32_t stream, int32_t type, uint32_t componentId, uint32_t usageIndex) override;
    void CommitFormat(cIVertexFormat** out) override;
    bool IsBuilding() override { return mBuilding; }
    uint32_t GetSlotCount() override { return static_cast<uint32_t>(mFormats.size()); }
    cIVertexFormat* GetFormat(uint32_t id) override;

private:
    void CollectUnused();

    std::vector<cVertexFormat*> mFormats;  // index = id; entry 0 stays empty
    cVertexFormat* mScratch;
    bool mBuilding = false;
};

// The sort key of CommitFormat: the fixed-function vertex order first, then by component.
int32_t GetVertexElementRank(const sVertexElement& element);

// The process-wide registry, built on first request and kept until exit.
cIVertexFormatRegistry* GetVertexFormatRegistry();

// The registered format of the description as the device can take it: streams beyond the
// device's last folded into it, ":ub4" as ":argb" without UBYTE4 support. False for a
// device without streams (out untouched) or a stream wider than the device allows.
bool ValidateVertexStreamFormat(cIVertexFormat** out, cIDevice* device, cIVertexDescription* description);
// The registered format of one source stream's elements, placed in the target stream.
void ValidateVertexElement(cIVertexFormat** out, cIVertexDescription* description, uint32_t targetStream,
                           uint32_t sourceStream);

}  // namespace nKRGraphic4
