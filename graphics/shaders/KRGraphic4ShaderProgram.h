#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCreationSerial.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/base/KRGraphic4PooledObject.h"
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace nKRGraphic4 {

class cShaderProgramsManager;

// The Direct3D shader of a program, no reference added.
inline constexpr uint32_t kD3DVertexShaderQuery = 0x09b1b574;
inline constexpr uint32_t kD3DPixelShaderQuery = 0xcc433307;
// Answered by both program classes beside their named interfaces.
inline constexpr uint32_t kShaderProgramObjectIID = 0x5b82db15;

enum eShaderProgramKind : int32_t { kVertexProgramKind = 0, kPixelProgramKind = 1 };

// What a program is: kind, version and where its vertices are processed.
struct sShaderProgramInfo {
    int32_t kind = kVertexProgramKind;
    uint8_t major = 0;  // second byte of the version token
    uint8_t minor = 0;  // first byte; 0xFF for the "_sw" versions
    // The caller asked for software vertex processing (pixel programs: 0).
    uint8_t software = 0;
    // The device runs the program in hardware (pixel programs: 1); the device state
    // switches software vertex processing on for a vertex program without it.
    uint8_t hardware = 1;
};

// Interned fragment names a program was linked from, in link order; empty for programs
// made from whole texts.
using tFragmentList = std::vector<cKRAutoRef<cIKRString>>;

// A vertex or pixel shader of one device made from shader tokens, shared by everyone who
// asks for the same tokens. It loses its Direct3D shader with the device (reset, loss,
// release); its holders then ask the programs manager again.
class cIShaderProgram : public cIDeviceObject {
public:
    static constexpr uint32_t kIID = 0xccc09644;

    virtual sShaderProgramInfo GetInfo() = 0;
    // Null, and size 0, once the Direct3D shader is released.
    virtual const uint32_t* GetTokens() = 0;
    // In bytes.
    virtual uint32_t GetTokenSize() = 0;
    // IDirect3DVertexShader9 or IDirect3DPixelShader9; no reference added.
    virtual IKRD3DUnknown* GetD3DShader() = 0;
    // Stands for the program where its identity is hashed (shader passes): stable from run
    // to run, unlike its address.
    virtual uint32_t GetCreationSerial() = 0;

protected:
    ~cIShaderProgram() override = default;
};

class cIVertexProgram : public cIShaderProgram {
public:
    static constexpr uint32_t kIID = 0x5b840091;

protected:
    ~cIVertexProgram() override = default;
};

class cIPixelProgram : public cIShaderProgram {
public:
    static constexpr uint32_t kIID = 0xcc433302;

protected:
    ~cIPixelProgram() override = default;
};

// What programs are shared and sorted by, compared field by field in this order.
struct sShaderProgramKey {
    cIDevice* device = nullptr;
    const tFragmentList* fragments = nullptr;  // null counts as empty
    uint8_t software = 0;
    uint8_t hardware = 1;
    // Compared only when there are no fragments: byte count, then the bytes.
    std::span<const uint32_t> tokens;
};

// <0, 0 or >0 as a is ordered before, with or after b.
int CompareShaderProgramKeys(const sShaderProgramKey& a, const sShaderProgramKey& b);

// The one layout of both program classes; tInterface names the kind.
template <class tInterface>
class cShaderProgramOf : public cKRUnknownOf<tInterface> {
public:
    // Takes the shader's reference. The fragment list is copied (its references added).
    cShaderProgramOf(cShaderProgramsManager* manager, cIDevice* device, IKRD3DUnknown* shader,
                     std::vector<uint32_t> tokens, const tFragmentList& fragments, const sShaderProgramInfo& info);

    bool QueryInterface(uint32_t iid, void** out) override;

    // Leaves the device's resource registry and the manager, and drops the shader, the
    // tokens and the fragment list.
    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mShader != nullptr; }
    uint64_t GetMemoryFootprint() override;
    bool SurvivesReset() override { return false; }
    bool MatchesDevice() override { return false; }

    sShaderProgramInfo GetInfo() override { return mInfo; }
    const uint32_t* GetTokens() override { return mTokens.empty() ? nullptr : mTokens.data(); }
    uint32_t GetTokenSize() override { return static_cast<uint32_t>(mTokens.size() * sizeof(uint32_t)); }
    IKRD3DUnknown* GetD3DShader() override { return mShader; }
    uint32_t GetCreationSerial() override { return mSerial; }

    sShaderProgramKey GetKey() const { return {mDevice, &mFragments, mInfo.software, mInfo.hardware, mTokens}; }
    // The fragment names are dropped with the manager's fragments; the program is then
    // keyed by its tokens alone.
    void ForgetFragments() { mFragments.clear(); }

protected:
    ~cShaderProgramOf() override;

private:
    static constexpr bool kIsVertex = std::is_same_v<tInterface, cIVertexProgram>;

    cShaderProgramsManager* mManager;
    cIDevice* mDevice;  // not counted; null once released
    IKRD3DUnknown* mShader;  // counted; null once released
    std::vector<uint32_t> mTokens;
    tFragmentList mFragments;
    sShaderProgramInfo mInfo;
    uint32_t mSerial = KRNextCreationSerial();
};

class cVertexProgram final : public cShaderProgramOf<cIVertexProgram>, public cPooledObject<cVertexProgram> {
public:
    using cShaderProgramOf::cShaderProgramOf;

private:
    ~cVertexProgram() override = default;
};

class cPixelProgram final : public cShaderProgramOf<cIPixelProgram>, public cPooledObject<cPixelProgram> {
public:
    using cShaderProgramOf::cShaderProgramOf;

private:
    ~cPixelProgram() override = default;
};

}  // namespace nKRGraphic4
