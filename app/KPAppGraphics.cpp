// The program's graphics device: the render settings make the graphics configuration
// manager, which runs the program's "Graphics Rules.zgr" once for every adapter; the
// device settings then make the device on the adapter the switch "dev" names, else on the
// one used last, else on the first other adapter that passed its configuration.
#include "app/KPAppFW.h"

#include "properties/KPPropertyService.h"
#include "app/start/KPGraphicsErrorText.h"
#include "console/INQConfigurationManager.h"
#include "console/NQConfigScript.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/MessageBox.h"
#include "platform/d3d9/D3D9Device.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"

#include <cstdio>
#include <string>

namespace {

// A caption with the system menu and the minimise box; no sizing frame.
constexpr int32_t kWindowStyle = 10;
// The code of the graphics-error text shown when no device can be made.
constexpr int32_t kNoAdapterError = 2;
constexpr const char* kScriptName = "Graphics Rules.zgr";

// The index of the current device among the graphics system's adapters; -1 when none.
int32_t CurrentAdapter() {
    cKRServiceRef<nKRGraphic4::cISystem> system(nKRGraphic4::kSystemServiceID);
    nKRGraphic4::cIDevice* current = nKRGraphic4::GetCurrentDevice();
    if (!system || !current) return -1;
    for (int32_t i = 0; i < system->GetDeviceCount(); ++i)
        if (system->GetDevice(i) == current) return i;
    return -1;
}

// Which Direct3D the current device draws through: the program's own software device when
// the configuration forced it, else the system's.
const char* CurrentDeviceKind() {
    nKRGraphic4::cIDevice* current = nKRGraphic4::GetCurrentDevice();
    IDirect3DDevice9* device = current ? current->GetD3DDevice() : nullptr;
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    if (!device || device->GetCreationParameters(&parameters) != D3D_OK) return "no Direct3D device";
    return parameters.DeviceType == D3DDEVTYPE_SW ? "the software device" : "the system's Direct3D device";
}

std::string ConfigFolders() {
    tNQPathList folders;
    NQGetDirectoryPathList(kNQDirConfig, &folders);
    std::string text;
    for (const cKRString& folder : folders) text += (text.empty() ? "" : ", ") + folder.ToStdString();
    return text.empty() ? std::string("(none)") : text;
}

// Why no device was made: the script is missing, no adapter passed it (the log holds the
// script's error), or no adapter that passed gave a device.
std::string NoDeviceReason(cINQConfigurationManager* manager) {
    if (!manager) return "the graphics configuration manager could not be made";
    const cKRString script = NQFindConfigScript();
    if (script.IsEmpty())
        return std::string("\"") + kScriptName + "\" is in none of the configuration folders: " + ConfigFolders();
    cKRServiceRef<nKRGraphic4::cISystem> system(nKRGraphic4::kSystemServiceID);
    const int32_t count = system ? system->GetDeviceCount() : 0;
    int32_t configured = 0;
    for (int32_t i = 0; i < count; ++i)
        if (manager->IsDeviceConfigured(i)) ++configured;
    if (count == 0) return "the graphics system has no adapter";
    if (configured == 0) {
        cKRString logs;
        NQGetDirectoryPath(kNQDirLogs, &logs);
        return "none of the " + std::to_string(count) + " adapters passed " + script.ToStdString() +
               "; the log in " + (logs.IsEmpty() ? std::string("the logs folder") : logs.ToStdString()) + " says why";
    }
    return std::to_string(configured) + " of " + std::to_string(count) +
           " adapters passed the configuration, but none made a device";
}

}  // namespace

// The render settings, their configuration manager and the device settings; then the device
// in the window, its caption and its style. No device: the user is told, never left with a
// silent end, and the reason goes to the error output.
bool cKPAppFW::OpenDeviceOrTell() {
    cIKRCOM* com = KRGetCOM();
    if (com && com->CreateInstance(cINQRenderSettings::kCLSID, cINQRenderSettings::kIID, mRenderSettings.ReceiveVoid()) &&
        !mRenderSettings->Init())
        std::fprintf(stderr, "render settings: the graphics configuration has no property service\n");
    cKRAutoRef<cINQConfigurationManager> manager;
    if (cIKRUnknown* held = mRenderSettings ? mRenderSettings->GetConfigurationManager() : nullptr)
        held->QueryInterface(cINQConfigurationManager::kIID, manager.ReceiveVoid());
    mDeviceSettings.Adopt(new cKPDeviceSettings);
    mDeviceSettings->AddRef();
    const bool opened = manager && mDeviceSettings->SelectDevice(manager.Get());
    if (!opened) {
        std::printf("graphics device: none\n");
        std::fprintf(stderr, "no graphics device: %s\n", NoDeviceReason(manager.Get()).c_str());
        // A start that fails is not shut down: nothing may stay connected to the graphics system.
        manager.Reset();
        ReleaseGraphicsSettings();
        std::fflush(stdout);
        platform::ShowMessageBox(mProductName.c_str(), KPGraphicsErrorText(kNoAdapterError),
                                 platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    // The chosen adapter is remembered, so that a configuration run after the adapters
    // changed finds it again.
    manager->SaveActiveDevice(nKRGraphic4::GetCurrentDevice());
    mRenderSettings->RegisterProperties();
    if (cKRServiceRef<nKRGraphic4::cIDeviceWindow> window(nKRGraphic4::kDeviceWindowServiceID); window) {
        window->SetCaption(mProductName.c_str());
        window->SetStyleFlags(kWindowStyle);
    }
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    AnyString mode("");
    if (properties) properties->GetPropertyValue("activeDeviceDisplayMode", mode);
    std::printf("graphics device %d in the window: opened in display mode %s\n", CurrentAdapter(), mode.Text().CStr());
    std::printf("graphics device %d draws through %s\n", CurrentAdapter(), CurrentDeviceKind());
    return true;
}

// The device settings stop following the adapters and the render settings take their
// manager and their listener down, while the graphics system still runs.
void cKPAppFW::ReleaseGraphicsSettings() {
    mDeviceSettings.Reset();
    if (mRenderSettings) mRenderSettings->Shutdown();
    mRenderSettings.Reset();
}
