#pragma once
#include "camera/cameras/INQCameraRegistry.h"
#include "camera/cameras/NQCameraDefinition.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/script/KRCommand.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cINQCameraController;

// The camera registry: camera types in registration order and the definitions in the
// order the scripts made them; the commands write to the last definition.
class cNQCameraRegistry final : public cKRUnknownOf<cINQCameraRegistry> {
public:
    static constexpr uint32_t kOrbitCLSID = 0x0af75334;
    static constexpr uint32_t kOrbitIID = 0xeaf75329;
    static constexpr uint32_t kFramingCLSID = 0x8af06940;
    static constexpr uint32_t kFraming2CLSID = 0xaafc73d2;

    struct sCameraType {
        cKRString name;
        uint32_t classId;
    };

    cNQCameraRegistry() = default;
    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool RegisterStandardCameraTypes() override;
    bool ShutdownCameras() override;
    void ClearDefinitions() override { mDefinitions.clear(); }
    void ApplyDefinitions(cINQViewController* view) override;
    void RegisterCameraType(const char* name, uint32_t classId) override;
    void RegisterCommands(cIKRCommandParser* parser) override;

    // Makes an orbit camera controller (its own interface) through the component system.
    bool CreateOrbitCameraController(cIKRUnknown** out);

    // What the commands use.
    // The class id of the type of exactly that name; false when none.
    bool FindCameraType(const char* name, uint32_t* classId) const;
    // Appends a definition of that name and class.
    cNQCameraDefinition& AddDefinition(const char* name, uint32_t classId);
    // The definition the commands write to; a script error when no "camera" came yet.
    cNQCameraDefinition& CurrentDefinition();
    void RemoveLastDefinition();

    const std::vector<cNQCameraDefinition>& GetDefinitions() const { return mDefinitions; }
    const std::vector<sCameraType>& GetCameraTypes() const { return mTypes; }

private:
    ~cNQCameraRegistry() override = default;
    // The camera for the definition: the view's camera of that name or a new one added to
    // the view; null when the class cannot be made. A reference for the caller.
    cINQCameraController* CameraFor(cINQViewController* view, const cNQCameraDefinition& definition);

    std::vector<cNQCameraDefinition> mDefinitions;
    std::vector<sCameraType> mTypes;
    // The context the commands are registered with; lives as long as the registry.
    sKRCommandContext mCommandContext;
};
