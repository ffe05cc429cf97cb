#pragma once
// A fake device over the stand-in Direct3D device made the process's current device, with a
// framework whose component system makes the classes the benchmark names: set up once and
// kept for the process, as the benchmarks' repetitions share it.
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

struct sBenchStandInDevice {
    // classes: a director the component system keeps.
    explicit sBenchStandInDevice(cKRCOMDirector* classes) {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(classes);
        cKRSceneGraphNameRegistry::Get()->Init();
        device = new nKRGraphic4::testing::FakeDevice(standIn.device);
        device->AddRef();
        device->caps->limits = nKRGraphic4::testing::kBothProcessingLimits;
        state = new nKRGraphic4::cDeviceState(device, device->caps);
        state->AddRef();
        state->InitializeFromDevice(standIn.device);
        device->deviceState = state;
        auto* system = new OneDeviceSystem;
        system->device = device;
        framework->AddSystemService(system);
    }

    nKRGraphic4::testing::StandInDirect3D standIn{64, 32};
    nKRGraphic4::testing::FakeDevice* device = nullptr;
    nKRGraphic4::cDeviceState* state = nullptr;
};
