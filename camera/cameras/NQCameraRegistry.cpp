/*
 * Keeps two lists, camera types by name and camera definitions, and turns the definitions into
 * cameras of a view. Types have to be registered before the definitions that name them, because a
 * definition stores the class id and not the type. Script commands append a definition and then
 * fill in the last one, so their order matters. ApplyDefinitions finally finds or creates one
 * camera per definition and hands it the values; it can run again on the same view, which reuses
 * cameras found by name.
 */
#include "camera/cameras/NQCameraRegistry.h"

#include "camera/cameras/INQCameraController.h"
#include "camera/cameras/NQCameraCommands.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandError.h"
#include "resdb/packagesets/INQGameSetupService.h"

#include <cstring>

namespace {

// The camera types every view knows, in registration order.
struct sStandardType {
    const char* name;
    uint32_t classId;
};
constexpr sStandardType kStandardTypes[] = {
    {"SmoothZums1", cNQCameraRegistry::kOrbitCLSID},   {"Neighborhood", cNQCameraRegistry::kOrbitCLSID},
    {"Live", cNQCameraRegistry::kOrbitCLSID},          {"Build", cNQCameraRegistry::kOrbitCLSID},
    {"Mouse", cNQCameraRegistry::kFramingCLSID},       {"Maya", cNQCameraRegistry::kFraming2CLSID},
    {"Animated", cINQSimpleCameraController::kCLSID},
};

}  // namespace

cIKRUnknown* cNQCameraRegistry::Create() { return static_cast<cINQCameraRegistry*>(new cNQCameraRegistry); }

bool cNQCameraRegistry::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid != cINQCameraRegistry::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cINQCameraRegistry>(this, out);
}

bool cNQCameraRegistry::RegisterStandardCameraTypes() {
    for (const sStandardType& type : kStandardTypes) RegisterCameraType(type.name, type.classId);
    return true;
}

// Names compare exactly, case included. A known name keeps its place and takes the new class id;
// definitions already made keep the id they were given.
void cNQCameraRegistry::RegisterCameraType(const char* name, uint32_t classId) {
    if (!name) return;
    for (sCameraType& type : mTypes) {
        if (std::strcmp(type.name.CStr(), name) != 0) continue;
        type.classId = classId;
        return;
    }
    mTypes.push_back({cKRString(name), classId});
}

// Writes classId only on success, so the caller's value survives a miss. Both pointers must be
// valid, as neither is checked.
bool cNQCameraRegistry::FindCameraType(const char* name, uint32_t* classId) const {
    for (const sCameraType& type : mTypes) {
        if (std::strcmp(type.name.CStr(), name) != 0) continue;
        *classId = type.classId;
        return true;
    }
    return false;
}

// The reference points into the vector and holds only until a definition is added or removed. A
// name used twice gives two definitions, applied in order.
cNQCameraDefinition& cNQCameraRegistry::AddDefinition(const char* name, uint32_t classId) {
    cNQCameraDefinition& definition = mDefinitions.emplace_back();
    definition.name.AssignCString(name);
    definition.controllerClassId = classId;
    return definition;
}

cNQCameraDefinition& cNQCameraRegistry::CurrentDefinition() {
    // A command before any "camera" has no definition to write to.
    if (mDefinitions.empty()) throw nKRCommandParser::cError("no camera defined");
    return mDefinitions.back();
}

// The definition before it, if there is one, becomes the current one again.
void cNQCameraRegistry::RemoveLastDefinition() {
    if (!mDefinitions.empty()) mDefinitions.pop_back();
}

void cNQCameraRegistry::RegisterCommands(cIKRCommandParser* parser) {
    if (!parser) return;
    mCommandContext.owner = this;
    // Has to come before the commands are added, since a command is registered with the context
    // set at that moment.
    parser->SetCommandContext(&mCommandContext);
    NQAddCameraCommands(parser);
    // The context lives in this registry, which the parser may outlive: commands added
    // later get the parser's own again.
    parser->SetCommandContext(nullptr);
}

// Returns true on every path: without a setup service, view controller or matching interface there
// are no cameras to shut down.
bool cNQCameraRegistry::ShutdownCameras() {
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (!setup) return true;
    cIKRUnknown* component = setup->GetViewController();
    cKRAutoRef<cINQViewController> view;
    if (!component || !component->QueryInterface(cINQViewController::kIID, view.ReceiveVoid())) return true;
    for (int32_t i = 0; i < view->GetCameraCount(); ++i)
        if (cINQCameraController* camera = view->GetCamera(i)) camera->Shutdown();
    return true;
}

cINQCameraController* cNQCameraRegistry::CameraFor(cINQViewController* view, const cNQCameraDefinition& definition) {
    // The result of FindCamera goes straight to GetCamera, and a null from there means no camera
    // has that name. A camera that is found is kept even if the definition names another class.
    cINQCameraController* camera = view->GetCamera(view->FindCamera(definition.name.CStr()));
    if (camera) {
        // GetCamera's pointer is borrowed, so this makes both paths hand the caller one reference
        // to release.
        camera->AddRef();
        return camera;
    }
    if (!KRCreateInstance(definition.controllerClassId, &camera)) return nullptr;
    camera->Init();
    camera->SetName(definition.name.CStr());
    view->AddCamera(camera);
    return camera;
}

void cNQCameraRegistry::ApplyDefinitions(cINQViewController* view) {
    if (!view) return;
    for (const cNQCameraDefinition& definition : mDefinitions) {
        cINQCameraController* camera = CameraFor(view, definition);
        // A camera that cannot be made skips its own definition; the later ones are still applied.
        if (!camera) continue;
        camera->ApplyDefinition(definition);
        // No time passes and no viewer is given: the camera takes up its new values without
        // writing a pose anywhere.
        camera->Update(0, nullptr);
        camera->Release();
    }
}

bool cNQCameraRegistry::CreateOrbitCameraController(cIKRUnknown** out) {
    // The pointer stored in out is the orbit interface, despite its declared type.
    cIKRCOM* com = KRGetCOM();
    return com && out && com->CreateInstance(kOrbitCLSID, kOrbitIID, reinterpret_cast<void**>(out));
}
