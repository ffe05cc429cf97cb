#pragma once
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

struct Matrix4f;
struct cKRTransform;

namespace nKRGraphic4 {

class cIDevice;
class cIDeviceCaps;
class cIResourceRegistry;
class cIBaseTexture;
class cIVertexDeclaration;
class cIBuffer;
class cStateValue;

// Groups of pipeline state, shared by ResetToDefaults, Flush, CreateStateBlock and the
// state-block record.
enum eStateGroup : uint32_t {
    kStatePixel = 0x1,         // textures, shaders, software vertex processing, render, stage and
                               // sampler states, texture transforms, material
    kStateVertexInput = 0x2,   // declaration, streams, index buffer
    kStateConstants = 0x4,     // shader constants
    kStateTargets = 0x8,       // render targets, depth-stencil surface, scissor
    kStateViewport = 0x10,     // viewport and clipping
    kStateTransforms = 0x20,   // projection and world
    kStateLights = 0x40,       // lights and ambient
    kStateAll = 0x7F,
};

// A packed description of a whole pipeline configuration relative to the device state's
// default image, shared between equal configurations. Made by CreateStateBlock, made
// current by ApplyStateBlock; empty (and never applied again) once its device objects
// were released by a device reset.
class cIStateBlock : public cIDeviceObject {
public:
    static constexpr uint32_t kIID = 0xc9714531;

    // The flags the block was created with (low 8 bits); 0 once released.
    virtual uint8_t GetFlags() = 0;
    // Stands for the block where its identity is hashed (shader passes): stable from run to
    // run, unlike its address.
    virtual uint32_t GetCreationSerial() = 0;

protected:
    ~cIStateBlock() override = default;
};

// The one road of all pipeline state to a device's Direct3D device: a cache that drops
// redundant calls, defers targets, viewport, scissor and shader constants to Flush, tracks
// deviations from the default image for the state blocks, and applies and validates the
// render-state value records. Failed Direct3D calls throw nBQGraphic4::cD3DException, as
// do indexes beyond the arrays (sampler, stage, stream, light, constant register) with
// D3DERR_INVALIDCALL. Main thread only.
class cIDeviceState : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9b81aed2;

    // No references added.
    virtual cIDevice* GetDevice() = 0;
    virtual cIDevice* GetDeviceDX() = 0;
    virtual cIDeviceCaps* GetCapabilities() = 0;
    virtual cIDeviceCaps* GetCapabilitiesDX() = 0;
    virtual cIResourceRegistry* GetResourceRegistry() = 0;
    virtual cIResourceRegistry* GetResourceRegistryDX() = 0;

    // Returns the groups of state in flags (eStateGroup) to the default image.
    virtual void ResetToDefaults(uint32_t flags) = 0;
    // A block of the current state against the default image (flags 1 and 2 select the
    // parts); equal blocks are shared. The caller receives one reference.
    virtual void CreateStateBlock(uint32_t flags, cIStateBlock** out) = 0;
    // Sets the block's states and returns what the previous block or direct setters
    // changed to the defaults.
    virtual void ApplyStateBlock(cIStateBlock* block) = 0;
    // Sends the record through its kind's setters; kinds above 32 do nothing.
    virtual void ApplyStateValue(const cStateValue& value) = 0;

    virtual void SetTexture(uint32_t sampler, cIBaseTexture* texture) = 0;
    // A vertex program's Direct3D shader and whether the device runs it in hardware
    // (null: fixed-function processing). Also chooses software vertex processing.
    virtual void SetVertexShader(IDirect3DVertexShader9* shader, bool runsInHardware) = 0;
    virtual void SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual void SetVertexDeclaration(cIVertexDeclaration* declaration) = 0;
    // Static and dynamic buffers alike: a vertex buffer on a stream, an index buffer.
    virtual void SetStreamSource(uint32_t stream, cIBuffer* buffer, uint32_t stride, uint32_t offset) = 0;
    virtual void SetIndices(cIBuffer* indices) = 0;

    // The address of register first in a constant bank; the caller writes count
    // registers there, sent at the next Flush. Four values per float or integer
    // register, one per boolean.
    virtual float* WriteVertexShaderConstantsF(uint32_t first, uint32_t count) = 0;
    virtual int32_t* WriteVertexShaderConstantsI(uint32_t first, uint32_t count) = 0;
    virtual int32_t* WriteVertexShaderConstantsB(uint32_t first, uint32_t count) = 0;
    virtual float* WritePixelShaderConstantsF(uint32_t first, uint32_t count) = 0;
    virtual int32_t* WritePixelShaderConstantsI(uint32_t first, uint32_t count) = 0;
    virtual int32_t* WritePixelShaderConstantsB(uint32_t first, uint32_t count) = 0;

    // Sent on every call; counted only when it changed.
    virtual void SetProjectionTransform(const Matrix4f& projection) = 0;
    virtual void SetWorldTransform(const cKRTransform& world) = 0;

    // Checks the record against the capabilities of hardware (true) or software vertex
    // processing; messages to "Shader validation" only when report is set.
    virtual bool ValidateStateValue(const cStateValue& value, bool hardware, bool report) = 0;
    // Whether the pipeline state set up now can be drawn on this device (the states that
    // depend on each other and on the bound resources, Direct3D's own check, a test draw);
    // messages to "Shader validation" only when report is set. A Direct3D failure on the
    // way throws nBQGraphic4::cD3DException.
    virtual bool ValidateDevice(bool report) = 0;
    // Whether software vertex processing can run the current vertex program from the bound
    // streams into the declaration's layout: one vertex is processed into a temporary
    // buffer. Messages as ValidateDevice.
    virtual bool ValidateProcessVertices(cIVertexDeclaration* declaration, bool report) = 0;
    // Calls that reached the device or marked deferred state.
    virtual uint32_t GetStateChangeCount() = 0;

protected:
    ~cIDeviceState() override = default;
};

}  // namespace nKRGraphic4
