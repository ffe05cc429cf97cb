// Prints what the graphics layer sees of the Direct3D adapter: its identity, the
// display modes it lists and the cleaned capability flags and limits.
//   adapterinfo [--software]
// Headless runs use SDL's dummy video driver (SDL_VIDEODRIVER=dummy).

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include "framework/com/KRAutoRef.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace nKRGraphic4;

// One Direct3D object for every device type the adapter offers; no reference device.
class cAdapterHost final : public cIDeviceCapsHost {
public:
    // The pointer is kept without adding a reference, so whoever creates the host must hold the
    // Direct3D object until the host is no longer used.
    explicit cAdapterHost(IDirect3D9* d3d) : mD3D(d3d) {}
    // HAL and software share the same object; any other type gets null, in agreement with
    // HasDirect3D.
    IDirect3D9* GetDirect3D(int32_t type) override { return HasDirect3D(type) ? mD3D : nullptr; }
    bool HasDirect3D(int32_t type) override { return type == kDirect3DHAL || type == kDirect3DSoftware; }
    cIDevice* GetOwnerDevice() override { return nullptr; }
    void GetDisplaySettings(sDisplaySettings* out) override { *out = {}; }
    float GetMonitorAspect() override { return 0.0f; }

private:
    IDirect3D9* mD3D;
};

// Indexed by capability flag number, so the order must follow the flag numbering. A flag added to
// the count without a text here would leave a null pointer for printf.
const char* kFlagNames[kCapsFlagCount] = {
    "hardware fixed-function vertex processing", "software fixed-function vertex processing",
    "hardware vertex shaders", "software vertex shaders", "UBYTE4 declarations", "software vertex processing",
    "cube maps", "pure device", "alpha palettes", "textures of any size", "conditional non-power-of-two textures",
};

// Indexed by limit number under the same rule as the flag names: position decides which value a
// text is printed beside.
const char* kLimitNames[kCapsLimitCount] = {
    "video memory", "simultaneous render targets", "texture blend stages", "simultaneous textures",
    "hw vertex shader major", "hw vertex shader minor", "sw vertex shader major", "sw vertex shader minor",
    "pixel shader major", "pixel shader minor", "hw streams", "sw streams", "hw max vertex index",
    "sw max vertex index", "hw stream stride", "sw stream stride", "hw vertex shader float constants",
    "sw vertex shader float constants", "hw vertex shader integer constants", "sw vertex shader integer constants",
    "hw vertex shader boolean constants", "sw vertex shader boolean constants", "pixel shader float constants",
    "pixel shader integer constants", "pixel shader boolean constants", "hw active lights", "sw active lights",
};

// Creates Direct3D, lets the caps object examine the default adapter through the host, and prints
// the results to stdout. Failures leave as exceptions for main to report.
int Run(bool software) {
    IDirect3D9* d3d = KRDirect3DCreate9(D3D_SDK_VERSION);
    if (!d3d) throw cError(cError::kDirect3DCreateFailure);
    if (d3d->GetAdapterCount() == 0) {
        // The try block below has not been entered yet, so its handler would not release the
        // object for this throw.
        d3d->Release();
        throw cError(cError::kNoAdapters);
    }
    cAdapterHost host(d3d);
    int result = 0;
    try {
        // Declared inside the try block so that the caps reference is dropped before Direct3D is
        // released, both at the normal end of the block and when an exception unwinds it.
        cKRAutoRef<cDeviceCaps> caps(new cDeviceCaps(D3DADAPTER_DEFAULT, &host));
        // The returned type is the one printed below; the option only adds the software mode bit
        // to the request.
        D3DDEVTYPE type = caps->Initialize(nullptr, software ? uint32_t(kModeSoftwareDevice) : 0u);
        std::fputs(caps->FormatInfo().c_str(), stdout);
        std::printf("Device type: %s\n", type == D3DDEVTYPE_SW ? "software" : type == D3DDEVTYPE_REF ? "reference" : "HAL");
        std::printf("Display modes:\n");
        // A mode whose format is null is still listed, with "?" in place of the format name.
        for (const sDisplayMode& mode : caps->EnumDisplayModes(nullptr))
            std::printf("  %ux%u %u Hz %s\n", mode.width, mode.height, mode.refreshRate,
                        mode.format ? mode.format->GetName() : "?");
        std::printf("Capability flags:\n");
        for (int32_t i = 0; i < kCapsFlagCount; ++i)
            std::printf("  %2d %-42s %s\n", i, kFlagNames[i], caps->GetFlag(i) ? "yes" : "no");
        std::printf("Capability limits:\n");
        for (int32_t i = 0; i < kCapsLimitCount; ++i)
            std::printf("  %2d %-42s %u\n", i, kLimitNames[i], caps->GetLimit(i));
    } catch (...) {
        result = 1;
        // Balances the creation on the failure path; the rethrow then skips the release below, so
        // the object is released once either way.
        d3d->Release();
        throw;
    }
    d3d->Release();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    bool software = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--software") == 0) {
            software = true;
        } else {
            // Any other argument ends the program with code 2 before Direct3D is touched.
            std::fprintf(stderr, "usage: adapterinfo [--software]\n");
            return 2;
        }
    }
    try {
        return Run(software);
    } catch (const cIKRExceptionBase& error) {
        // Errors go to stderr with exit code 1, which keeps them apart from the report on stdout.
        std::fprintf(stderr, "adapterinfo: %s\n", error.GetMessage());
        return 1;
    }
}
