#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRString;

// The game's rendering options between the property service, the graphics device and the
// scene-graph renderer. The application makes one at start-up: Init, then the device is
// chosen through GetConfigurationManager, then RegisterProperties; Shutdown before the
// last Release. The object is also a connectable object (cIKRConnectable): the graphics
// system tells it when the current device changes.
class cINQRenderSettings : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x2d1a2550;
    static constexpr uint32_t kIID = 0xed1a2513;

    // Makes the listener and the configuration manager and starts following the current
    // device; true when the configuration manager could be initialised.
    virtual bool Init() = 0;
    // Stops following the device and takes the listener off the property service.
    virtual bool Shutdown() = 0;
    // The configuration manager Init made (no reference added), or null.
    virtual cIKRUnknown* GetConfigurationManager() = 0;
    // Registers the rendering properties once until Shutdown.
    virtual void RegisterProperties() = 0;
    // Non-null attaches the scene the post-processing lives under; null detaches it.
    virtual void SetSceneRoot(cIKRUnknown* node) = 0;
    // The renderer component (no reference added), or null.
    virtual cIKRUnknown* GetRenderer() = 0;
    // Post-processing parameters (bloom, vignette, film grain, letterbox), written into the
    // post-processing shape's material: nothing happens while no shape exists.
    virtual void SetBloom(float a, float b, float c, float d) = 0;
    virtual void SetVignette(float a, float b, float c) = 0;
    virtual void SetFilmGrain(float a) = 0;
    virtual void SetLetterbox(float a) = 0;
    virtual bool QueryUnsupported(const float* vector, int32_t value, cIKRUnknown* object) = 0;
    // The one-line render summary ("AA:..,DR:..,RFL:..,FAD:..,<letters>,RT:a/b").
    virtual void GetSummary(cIKRString& out) = 0;
};

// The renderer component the settings install into the display list. No module of this
// program registers its class, so it is never made here.
class cINQRenderer : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x0bf07804;
    static constexpr uint32_t kIID = 0x2ca4c07d;
    // Takes the current rendering options again.
    virtual void Refresh() = 0;
};
