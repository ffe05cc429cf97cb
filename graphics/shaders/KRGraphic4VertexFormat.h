#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

class cIKRString;

namespace nKRGraphic4 {

// Vertex component kinds: formats store the id; the name serves the text form.
inline constexpr uint32_t kComponentPos = 0x5b830781;
inline constexpr uint32_t kComponentNorm = 0x3b83078b;
inline constexpr uint32_t kComponentCol = 0xdb830795;
inline constexpr uint32_t kComponentTc = 0xbb8307ab;
inline constexpr uint32_t kComponentWeights = 0x3bd70105;
inline constexpr uint32_t kComponentBlendIdx = 0xfbd70111;
inline constexpr uint32_t kComponentTangent = 0x89d92ba0;
inline constexpr uint32_t kComponentBinorm = 0x69d92b93;
inline constexpr uint32_t kComponentPosDelta = 0x5cf2cfe1;
inline constexpr uint32_t kComponentNormDelta = 0xcb6f3a6a;
inline constexpr uint32_t kComponentColDelta = 0xeb720693;
inline constexpr uint32_t kComponentUVDelta = 0xcb7206a1;
inline constexpr uint32_t kComponentTargetIdx = 0xdcf2cfdc;

// Element types; kElementNone is the type of the "not found" record.
enum eVertexElementType : int32_t {
    kElementFloat1 = 0,
    kElementFloat2 = 1,
    kElementFloat3 = 2,
    kElementFloat4 = 3,
    kElementUByte4 = 4,
    kElementARGB = 5,
    kElementNone = 6,
};

// The size in bytes of an element type; 0 for none or an unknown value.
uint32_t GetVertexElementSize(int32_t type);
// The component's name, or "UNKNOWN".
const char* GetVertexComponentName(uint32_t componentId);
bool IsVertexComponentId(uint32_t componentId);

struct sVertexElement {
    uint32_t componentId = 0;
    uint8_t usageIndex = 0;
    int32_t type = kElementNone;
    uint8_t stream = 0;
    uint8_t position = 0;
};

// What the format builders read of a vertex layout: a format, or a geometry's layout.
class cIVertexDescription : public cIKRUnknown {
public:
    virtual uint32_t GetStreamCount() = 0;
    // Elements of the stream; 0 for a stream beyond the count.
    virtual uint32_t GetElementCount(uint32_t stream) = 0;
    // The element at (stream, index), or the "none" record when either is out of range.
    virtual void GetElement(sVertexElement* out, uint32_t stream, uint32_t index) = 0;

protected:
    ~cIVertexDescription() override = default;
};

// An interned vertex layout: compared by identity once registered.
class cIVertexFormat : public cIVertexDescription {
public:
    static constexpr uint32_t kIID = 0x1bb36b8b;

    virtual int32_t GetId() = 0;
    virtual uint32_t GetTotalElementCount() = 0;
    virtual void FindElementInStream(sVertexElement* out, uint32_t stream, uint32_t componentId,
                                     uint32_t usageIndex) = 0;
    // Streams in ascending order.
    virtual void FindElement(sVertexElement* out, uint32_t componentId, uint32_t usageIndex) = 0;
    // The highest usage index of the component, -1 when absent.
    virtual int32_t GetMaxUsageIndex(uint32_t componentId) = 0;
    virtual uint32_t GetStreamStride(uint32_t stream) = 0;
    virtual uint32_t GetElementSize(uint32_t stream, uint32_t index) = 0;
    // Sum of the sizes of the first count elements of the stream.
    virtual uint32_t GetOffsetBefore(uint32_t stream, uint32_t count) = 0;
    // Offsets within the element's own stream; 0 when absent.
    virtual uint32_t GetElementOffsetInStream(uint32_t stream, uint32_t componentId, uint32_t usageIndex) = 0;
    virtual uint32_t GetElementOffset(uint32_t componentId, uint32_t usageIndex) = 0;
    // "id:N" then "{s name<usage><suffix> ...}" per stream.
    virtual void ToText(cIKRString* out) = 0;

protected:
    ~cIVertexFormat() override = default;
};

using tVertexStream = std::vector<sVertexElement>;

class cVertexFormat final : public cKRUnknownOf<cIVertexFormat> {
public:
    cVertexFormat() = default;
    cVertexFormat(int32_t id, std::vector<tVertexStream> streams) : mId(id), mStreams(std::move(streams)) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetStreamCount() override { return static_cast<uint32_t>(mStreams.size()); }
    uint32_t GetElementCount(uint32_t stream) override;
    void GetElement(sVertexElement* out, uint32_t stream, uint32_t index) override;
    int32_t GetId() override { return mId; }
    uint32_t GetTotalElementCount() override;
    void FindElementInStream(sVertexElement* out, uint32_t stream, uint32_t componentId,
                             uint32_t usageIndex) override;
    void FindElement(sVertexElement* out, uint32_t componentId, uint32_t usageIndex) override;
    int32_t GetMaxUsageIndex(uint32_t componentId) override;
    uint32_t GetStreamStride(uint32_t stream) override;
    uint32_t GetElementSize(uint32_t stream, uint32_t index) override;
    uint32_t GetOffsetBefore(uint32_t stream, uint32_t count) override;
    uint32_t GetElementOffsetInStream(uint32_t stream, uint32_t componentId, uint32_t usageIndex) override;
    uint32_t GetElementOffset(uint32_t componentId, uint32_t usageIndex) override;
    void ToText(cIKRString* out) override;

    // The registry's side: it assembles the scratch format in place.
    void SetId(int32_t id) { mId = id; }
    std::vector<tVertexStream>& Streams() { return mStreams; }
    // Same stream and element counts, and equal component, usage and type at each position.
    bool HasSameLayout(const cVertexFormat& other) const;

private:
    ~cVertexFormat() override = default;
    sVertexElement NoneRecord() const;
    // Index of the first match in the stream, or -1.
    int32_t FindIndex(uint32_t stream, uint32_t componentId, uint32_t usageIndex) const;

    int32_t mId = 0;
    std::vector<tVertexStream> mStreams;
};

}  // namespace nKRGraphic4
