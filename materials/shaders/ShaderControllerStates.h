/*
 * Pairs small setter interfaces with the final controller classes that carry them out. Most keep
 * their settings in a plain parameter struct through cShaderControllerOf; the notification
 * controller holds a std::string instead and so supplies its own hash, comparison and
 * reference-count forwarding. Settings are made through the interface and then validated, and
 * ApplyDynamicState does the work for each draw while GetDynamicStateFlags reports kDynamic.
 * Interface destructors are protected, so clients let go of a controller through Release, not
 * delete.
 */
#pragma once
#include "materials/shaders/ShaderControllerParameters.h"

#include <cstdint>
#include <string>

// The controllers that set device state from non-standard lights and for reflections.

class cIShaderControllerNonStandardLight : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c168bfe;
    // The index counts lights of the given type, not all lights of the entry.
    virtual void SetLight(int32_t type, int32_t index) = 0;

protected:
    ~cIShaderControllerNonStandardLight() override = default;
};

class cIShaderControllerForceDepthTestFail : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4d0817c1;
    // Only kModeNotTargetBounded has an effect; with another mode the controller sets nothing.
    virtual void SetMode(int32_t mode) = 0;
    // The depth function for the designated node, or -1 to leave that node's depth test as it is.
    virtual void SetDepthFunction(int32_t function) = 0;

protected:
    ~cIShaderControllerForceDepthTestFail() override = default;
};

// Has no settings; the interface only gives the controller an id of its own to be queried by.
class cIShaderControllerReflectionStencil : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6df17b79;

protected:
    ~cIShaderControllerReflectionStencil() override = default;
};

// Two 32-bit words hashed as the low word of HashUint64 of their HashUint32s.
uint32_t ShaderHashPair(int32_t high, int32_t low);

// The default type is none of those the controller accepts, so validation fails until SetLight has
// chosen one.
struct sShaderNonStandardLightParameters {
    int32_t type = 12;
    int32_t index = 0;
};
// Fog from a linear-fog light, cull and fill mode from a draw-state light.
class cShaderControllerNonStandardLight final
    : public cShaderControllerOf<sShaderNonStandardLightParameters, cIShaderControllerNonStandardLight> {
public:
    static constexpr uint32_t kCLSID = 0x4c168c03;
    // Recognised but refused by validation; only the next two types can be used.
    static constexpr int32_t kEnvironmentCube = 4;
    static constexpr int32_t kLinearFog = 5;
    static constexpr int32_t kDrawState = 6;
    // The class reaches cIKRUnknown through its setter interface as well as through
    // cIShaderController, so a direct conversion would be ambiguous. The cast picks the path.
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerNonStandardLight); }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    // Lights belong to the entry being drawn, so the state has to be set anew for each draw.
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    // Stores both values unchecked; a wrong type or index is only caught by validation.
    void SetLight(int32_t type, int32_t index) override {
        mParameters.type = type;
        mParameters.index = index;
    }

protected:
    uint32_t HashParameters() override { return ShaderHashPair(mParameters.type, mParameters.index); }
};

// In the default mode 0 the controller reports no dynamic state and does nothing.
struct sShaderForceDepthTestFailParameters {
    int32_t mode = 0;
    int32_t function = -1;  // none
};
// Rejects every pixel of the renderables other than the one the viewer reference node
// designates.
class cShaderControllerForceDepthTestFail final
    : public cShaderControllerOf<sShaderForceDepthTestFailParameters, cIShaderControllerForceDepthTestFail> {
public:
    static constexpr uint32_t kCLSID = 0xad081810;
    static constexpr int32_t kModeNotTargetBounded = 1;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerForceDepthTestFail); }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    // Follows the current mode, so SetMode also decides whether the controller takes part in
    // drawing. ApplyDynamicState tests the mode again for itself.
    int32_t GetDynamicStateFlags() override { return mParameters.mode == kModeNotTargetBounded ? kDynamic : 0; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void SetMode(int32_t mode) override { mParameters.mode = mode; }
    // Kept as 32 bits so that -1 can mean none; it is narrowed to a byte only when the device
    // record is filled.
    void SetDepthFunction(int32_t function) override { mParameters.function = function; }

protected:
    uint32_t HashParameters() override { return ShaderHashPair(mParameters.mode, mParameters.function); }
};

// Marks the stencil where the designated reflection is drawn, so that overlapping
// reflections do not draw twice.
class cShaderControllerReflectionStencil final
    : public cShaderControllerOf<sShaderNoParameters, cIShaderControllerReflectionStencil> {
public:
    static constexpr uint32_t kCLSID = 0x6df17b6f;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerReflectionStencil); }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;

protected:
    // Without parameters there is nothing to tell two instances apart, so a constant will do.
    uint32_t HashParameters() override { return 0; }
};

class cIKRMessageServer2;

class cIShaderControllerSendNotifyString : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2c4cc946;
    // Null: no text.
    virtual void SetText(const char* text) = 0;

protected:
    ~cIShaderControllerSendNotifyString() override = default;
};

// Posts a notification message with its text on the framework's second message server for
// every draw of its pass.
class cShaderControllerSendNotifyString final : public cShaderControllerBase,
                                                public cIShaderControllerSendNotifyString {
public:
    static constexpr uint32_t kCLSID = 0x2c4cc940;
    static constexpr uint32_t kMessageType = 0x0c4895b8;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerSendNotifyString); }
    cShaderControllerSendNotifyString();

    // Both base classes bring in these three virtual functions. Forwarding them to
    // cShaderControllerBase gives the object a single reference count, whichever interface a
    // caller holds.
    bool QueryInterface(uint32_t iid, void** out) override { return cShaderControllerBase::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cShaderControllerBase::AddRef(); }
    uint32_t Release() override { return cShaderControllerBase::Release(); }

    // Without a text there is nothing to post, so the controller asks for no call per draw.
    int32_t GetDynamicStateFlags() override { return mHasText ? kDynamic : 0; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void SetText(const char* text) override;
    const std::string& GetText() const { return mText; }

protected:
    // Hash and comparison have to agree: controllers that compare equal must hash equally. Both
    // therefore take mHasText into account along with the text.
    uint32_t HashParameters() override;
    bool HasEqualParameters(cShaderControllerBase* other) override;

private:
    ~cShaderControllerSendNotifyString() override;

    // Tells no text from an empty one, which mText alone cannot do.
    bool mHasText = false;
    std::string mText;
    // Fetched once, in the constructor. If there was no server at that time, this controller posts
    // nothing for the rest of its life.
    cIKRMessageServer2* mServer = nullptr;  // counted
};
