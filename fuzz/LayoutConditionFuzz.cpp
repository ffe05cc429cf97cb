// Evaluates arbitrary text as the conditions a layout gives its windows ("visible if",
// "enabled if", "keep if"), over the application's properties and the cheat system's
// variables, as the layout loader does when it loads a layout: a condition either is
// evaluated or is refused, and the window keeps its other state.
#include "FuzzOptions.h"
#include "properties/KPPropertyService.h"
#include "app/ui/NQLayoutLoader.h"
#include "console/NQCheatSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRVariant.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class T>
T* AddService(cKRFrameWork* framework, cIKRUnknown* made) {
    auto* service = static_cast<T*>(static_cast<cIKRSystemService*>(made));
    framework->AddSystemService(static_cast<cIKRSystemService*>(service));
    static_cast<cIKRSystemService*>(service)->Init();
    return service;
}

// The properties and variables a condition can name: one of each kind the comparison
// knows and one it refuses.
void StartFrameWork() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        auto* properties = new cKPPropertyService;
        made->AddSystemService(static_cast<cIKRSystemService*>(properties));
        properties->SetProperty("lod", AnySint32(2));
        properties->SetProperty("name", AnyString("Keepall"));
        properties->SetProperty("scale", AnyFloat32(0.5f));
        properties->SetProperty("web", AnyBoolean(true));
        properties->SetProperty("count", AnyUint32(7));
        properties->SetProperty("tags", AnyStringSet());
        auto* cheats = AddService<cNQCheatSystem>(made, cNQCheatSystem::Create());
        cheats->SetVariableExpanded("level", "2");
        return made;
    }();
    (void)framework;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 10); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFrameWork();
    const std::string text(reinterpret_cast<const char*>(data), size);
    cKRAutoRef<cKRWin> window(new cKRWin);
    cKRAutoRef<cKRVariant> value(new cKRVariant);
    value->SetFromString(text.c_str(), kKRVariantString, 1, ',');
    for (uint32_t property : {kNQLayoutPropVisibleIf, kNQLayoutPropEnabledIf, kNQLayoutPropKeepIf})
        window->SetProperty(property, value.Get());
    for (uint32_t property : {kNQLayoutPropVisibleIf, kNQLayoutPropEnabledIf, kNQLayoutPropKeepIf}) {
        uint8_t result = 0;
        if (NQEvaluateCondition(property, window, &result) && result > 1) std::abort();
    }
    NQApplyLayoutConditions(window);
    return 0;
}
