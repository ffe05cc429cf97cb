#pragma once
#include "camera/render/INQRenderSettings.h"
#include "camera/render/NQPostProcessingShape.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"

#include <atomic>
#include <cstdint>

class AnyValue;
struct sNQRenderProperty;

// Hears the rendering properties change and carries each change to where it acts: the
// framework's background flags, the device's mode flags, the material language and
// the renderer. Made by the render settings, not by class id.
class cNQRenderSettingsListener final : public cKRUnknownOfMT<cIKRMessageTarget2> {
public:
    // Bits of the framework's flag word the background properties drive.
    static constexpr uint32_t kFrameWorkSleepInBackground = 0x04;
    static constexpr uint32_t kFrameWorkRenderInBackground = 0x10;
    // Device mode flags.
    static constexpr uint32_t kModeVSync = 0x01;
    static constexpr uint32_t kModeKeepBackBuffer = 0x40;
    static constexpr const char* kMirrorReflectionsVariable = "mirrorReflectionsEnabled";

    cNQRenderSettingsListener() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    // A change of one of the rendering properties: true when the id is one of them.
    bool DoMessage(cIKRMessage2* message) override;

    // Registers the eleven properties once (until Shutdown).
    void RegisterProperties();
    // Releases the renderer and takes the listener off the property service; true when
    // the property service was there to do so.
    bool Shutdown();

    void SetSceneRoot(cIKRUnknown* node);
    // The post-processing shape below the scene root ("enablePostProcessing" true and
    // false); nothing without a root.
    void CreatePostProcessingShape();
    void RemovePostProcessingShape();
    // Writes one effect parameter's floats into the shape's node when it exists.
    void SetPostProcessingParameter(eNQPostProcessingParameter parameter, const float* values);
    cINQRenderer* GetRenderer() const { return mRenderer.Get(); }
    // Asks the renderer component, when there is one, to take the options again.
    void RefreshRenderer();

private:
    ~cNQRenderSettingsListener() = default;

    // Acts on one property's new value, which has the property's type.
    void Apply(const sNQRenderProperty& property, const AnyValue& value);

    cIKRUnknown* mSceneRoot = nullptr;  // not counted
    // The node rows of bloom, vignette, film grain and letterbox; kept when the shape goes.
    tNQPostProcessingIndices mPostIndices{-1, -1, -1, -1};
    bool mPropertiesRegistered = false;
    cKRAutoRef<cINQRenderer> mRenderer;
};

// Sets or clears bits of the framework's flag word; false without a framework.
bool NQChangeFrameWorkFlags(uint32_t mask, bool set);
// Sets the material language's global variable to "true" or "false" when the scene-graph
// system has a material parser; false otherwise.
bool NQSetMaterialLanguageFlag(const char* name, bool on);
