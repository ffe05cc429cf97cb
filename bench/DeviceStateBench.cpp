// Switching between two state blocks that differ in every one of their states, against
// setting the same states one by one on the stand-in device in the same run: what the
// device state's blocks cost per state that really changes.
#include "bench/BenchRatio.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <vector>

namespace {

using namespace nKRGraphic4;

// Tells which of the three setters a row goes to, and so which table its index belongs to: the
// same index names a different state under each kind.
enum eKind { kRender, kStage, kSampler };

// One state of the blocks with its value in block A and in block B.
struct sSwitched {
    eKind kind;
    // Used as it stands by cDeviceState; SetOnDevice turns it into Direct3D's own state number
    // through the d3dState column of the kind's table.
    uint8_t index;  // compact
    // The two values have to differ in every row, or the item counts below would include states
    // that an apply does not change.
    uint32_t a, b;
};

// The states the 2D drawing's image modes switch: blending, the alpha test, stage 0's
// combiner, sampler 0's addressing and filters, the texture factor.
const std::vector<sSwitched> kSwitched = {
    {kRender, kRsAlphaBlendEnable, 0, 1},
    {kRender, kRsSrcBlend, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
    {kRender, kRsDestBlend, D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO},
    {kRender, kRsAlphaTestEnable, 1, 0},
    {kRender, kRsAlphaRef, 128, 1},
    {kRender, kRsAlphaFunc, D3DCMP_GREATEREQUAL, D3DCMP_GREATER},
    {kRender, kRsCullMode, D3DCULL_NONE, D3DCULL_CCW},
    {kRender, kRsZWriteEnable, 0, 1},
    {kRender, kRsTextureFactor, 0x80808080, 0x40404040},
    {kStage, kTssColorOp, D3DTOP_SELECTARG1, D3DTOP_MODULATE},
    {kStage, kTssColorArg1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {kStage, kTssAlphaOp, D3DTOP_MODULATE, D3DTOP_SELECTARG2},
    {kStage, kTssAlphaArg2, D3DTA_TFACTOR, D3DTA_TEXTURE},
    {kSampler, kSampAddressU, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
    {kSampler, kSampAddressV, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
    {kSampler, kSampMagFilter, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC},
    {kSampler, kSampMinFilter, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC},
};

// Puts one row's A or B value into the device state. Stage and sampler rows go to stage 0 and
// sampler 0; the sampler setter takes arrays, so it gets a run of one index and one value.
void SetThroughState(cDeviceState& state, const sSwitched& s, bool b) {
    const uint32_t value = b ? s.b : s.a;
    switch (s.kind) {
        case kRender: state.SetRenderState(s.index, value); break;
        case kStage: state.SetTextureStageState(0, s.index, value); break;
        case kSampler: state.SetSamplerStates(0, 1, &s.index, &value); break;
    }
}

// The reference path for the same row: it goes straight to the Direct3D device, with no
// cDeviceState between.
void SetOnDevice(IDirect3DDevice9* device, const sSwitched& s, bool b) {
    const uint32_t value = b ? s.b : s.a;
    switch (s.kind) {
        case kRender: device->SetRenderState(kRenderStateTable[s.index].d3dState, value); break;
        case kStage: device->SetTextureStageState(0, kTextureStageStateTable[s.index].d3dState, value); break;
        case kSampler: device->SetSamplerState(0, kSamplerStateTable[s.index].d3dState, value); break;
    }
}

void BM_ApplyStateBlocks(benchmark::State& bench) {
    testing::StandInDirect3D standIn;
    if (!standIn.device) {
        bench.SkipWithError("no stand-in device");
        return;
    }
    testing::FakeDevice* device = new testing::FakeDevice(standIn.device);
    // Holds the fake device for the whole function, while the plain pointer gives access to its
    // caps.
    cKRAutoRef<cIDevice> held = device;
    // Filled in before the cDeviceState is built, since its constructor is handed these caps.
    device->caps->limits = {{1, 1}, {11, 16}, {17, 256}, {19, 16}, {21, 16}, {26, 8}};
    cKRAutoRef<cDeviceState> state = new cDeviceState(device, device->caps);
    state->InitializeFromDevice(standIn.device);
    cKRAutoRef<cIStateBlock> blocks[2];
    for (int which = 0; which < 2; ++which) {
        // Both blocks start from the same defaults, so block B carries nothing over from block A
        // and the two differ just in the rows of kSwitched.
        state->ResetToDefaults(kStatePixel | kStateVertexInput);
        for (const sSwitched& s : kSwitched) SetThroughState(*state, s, which == 1);
        state->CreateStateBlock(kStatePixel | kStateVertexInput, blocks[which].Receive());
    }
    for (auto _ : bench) {
        // Each apply finds the other block's values in force, so all 17 rows change every time.
        // Applying one block twice in a row would measure an apply without changes.
        state->ApplyStateBlock(blocks[0]);
        state->ApplyStateBlock(blocks[1]);
    }
    // Two applies of 17 rows make 34 items per iteration, the same count as in the reference.
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 2 * int64_t(kSwitched.size()));
    // The blocks are let go while the state that created them still exists.
    for (cKRAutoRef<cIStateBlock>& block : blocks) block = nullptr;
    state->ResetToDefaults(kStateAll);
    state->Flush(kStateAll);
    state->ReleaseDeviceObjects();
}
BENCHMARK(BM_ApplyStateBlocks);

void BM_SetStatesOneByOne(benchmark::State& bench) {
    testing::StandInDirect3D standIn;
    if (!standIn.device) {
        bench.SkipWithError("no stand-in device");
        return;
    }
    for (auto _ : bench) {
        // A whole pass of A values comes before the pass of B values, so every call changes its
        // state, as in the block benchmark.
        for (const sSwitched& s : kSwitched) SetOnDevice(standIn.device, s, false);
        for (const sSwitched& s : kSwitched) SetOnDevice(standIn.device, s, true);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 2 * int64_t(kSwitched.size()));
}
BENCHMARK(BM_SetStatesOneByOne);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ApplyStateBlocks", "BM_SetStatesOneByOne"}});
}
