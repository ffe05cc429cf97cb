/*
 * Checks how device state is captured into shared blocks and replayed through a recording device.
 * A test sets some state, captures it with Create or Capture, clears the recorded calls and
 * compares the calls that applying the block then makes. Expected calls are plain text in a
 * vector, so their order matters as much as their values. The fixture's state, recorder and device
 * are shared by the steps of a test, so what one step leaves set is the starting point of the
 * next.
 */
#include "graphics/tests/DeviceStateTestSupport.h"

#include "framework/log/tests/LogTestSupport.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"

#include <cstring>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

std::string RS(uint64_t state, uint64_t value) { return CallText("SetRenderState", {state, value}); }

class StateBlocks : public DeviceStateFixture {
protected:
    // The block comes back through an out parameter: Receive gives CreateStateBlock the place to
    // store it, and the returned holder keeps the block referenced.
    cKRAutoRef<cIStateBlock> Create(uint32_t flags) {
        cKRAutoRef<cIStateBlock> block;
        state->CreateStateBlock(flags, block.Receive());
        return block;
    }
    // Captures the records applied on top of the defaults, leaving the defaults behind.
    cKRAutoRef<cIStateBlock> Capture(std::initializer_list<const cStateValue*> records) {
        // Clears whatever earlier steps of the test set, so that the block differs from the
        // defaults by the given records alone.
        state->ResetToDefaults(kStatePixel | kStateVertexInput);
        for (const cStateValue* record : records) state->ApplyStateValue(*record);
        // The block has to be taken before the second reset, which would otherwise leave it
        // nothing but defaults to capture.
        cKRAutoRef<cIStateBlock> block = Create(kStatePixel | kStateVertexInput);
        state->ResetToDefaults(kStatePixel | kStateVertexInput);
        return block;
    }
    // COM objects have no getter for their reference count, but Release returns the count that is
    // left. Pairing it with AddRef reads the count without changing it.
    static uint32_t References(IKRD3DUnknown* object) {
        object->AddRef();
        return object->Release();
    }
};

TEST_F(StateBlocks, EqualStateGivesTheSameBlock) {
    cCullModeState cull;
    state->ApplyStateValue(cull);
    cKRAutoRef<cIStateBlock> first = Create(kStatePixel | kStateVertexInput);
    cKRAutoRef<cIStateBlock> second = Create(kStatePixel | kStateVertexInput);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(state->GetStateBlockCount(), 1u);
    // Other flags or other state: another record.
    cKRAutoRef<cIStateBlock> pixelOnly = Create(kStatePixel);
    // The device state is the same as before, so the flags alone are enough to make a separate
    // block.
    EXPECT_NE(pixelOnly.Get(), first.Get());
    EXPECT_EQ(state->GetStateBlockCount(), 2u);
    // The shared block keeps its creation serial; the later block has a later one.
    EXPECT_NE(first->GetCreationSerial(), 0u);
    EXPECT_GT(pixelOnly->GetCreationSerial(), first->GetCreationSerial());
    // Both holders have their own reference.
    first->AddRef();
    // The count goes from two (first and second) to three and back, so Release reports 2.
    EXPECT_EQ(first->Release(), 2u);
    // Three holders exist, but the registry counts distinct blocks: the shared one and the
    // pixel-only one.
    EXPECT_EQ(device->registry->GetRegisteredCount(), 2u);
}

TEST_F(StateBlocks, ABlockOfTheDefaultsHoldsOnlyMasksAndEmptyCounts) {
    struct Case {
        uint32_t flags;
        // An 8-byte header comes first, then 84 + 8 bytes for pixel state and 4 + 3 for vertex
        // input, each present only if its flag is set. With both, the record has 107 bytes and the
        // vertex part starts at 8 + 84 + 8 = 100. Without the pixel part it moves up to 8, and -1
        // marks a part that is absent.
        size_t size;
        int16_t pixel, vertex;
    } cases[] = {{kStatePixel | kStateVertexInput, 8 + 84 + 8 + 4 + 3, 8, 100},
                 {kStatePixel, 8 + 84 + 8, 8, -1},
                 {kStateVertexInput, 8 + 4 + 3, -1, 8},
                 {0, 8, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        cKRAutoRef<cIStateBlock> block = Create(c.flags);
        const cStateBlockRecord& record = static_cast<cStateBlock*>(block.Get())->GetRecord();
        ASSERT_EQ(record.size(), c.size);
        uint16_t size;
        int16_t pixel, vertex;
        // The record is a run of bytes, so its 16-bit fields are copied out instead of being read
        // through a cast pointer. Bytes 0 and 1 hold the size, 2 the flags, 3 the change count, 4
        // and 5 the pixel offset, 6 and 7 the vertex offset.
        std::memcpy(&size, &record[0], 2);
        std::memcpy(&pixel, &record[4], 2);
        std::memcpy(&vertex, &record[6], 2);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(record[2], c.flags);
        EXPECT_EQ(record[3], 0);  // no state changes
        EXPECT_EQ(pixel, c.pixel);
        EXPECT_EQ(vertex, c.vertex);
        for (size_t i = 8; i < record.size(); ++i) EXPECT_EQ(record[i], 0) << i;
        EXPECT_EQ(block->GetFlags(), c.flags);
    }
}

TEST_F(StateBlocks, ApplyingAnotherBlockReturnsWhatOnlyThePreviousOneSetToTheDefaults) {
    cCullModeState cull;  // none, in both
    cAlphaBlendState blend;
    blend.enabled = 1, blend.source = 4, blend.destination = 5;
    cTextureFactorState factor;
    factor.color = 0x80808080;
    cKRAutoRef<cIStateBlock> a = Capture({&cull, &blend});
    cKRAutoRef<cIStateBlock> b = Capture({&cull, &factor});

    state->ApplyStateBlock(a);
    EXPECT_EQ(Current().renderStates[kRsAlphaBlendEnable], 1u);
    recorder.calls.clear();
    const uint32_t before = Count();
    state->ApplyStateBlock(b);
    // The new block's own values come first, then the defaults for states that a set and b does
    // not. Cull mode is the same in both blocks, so no call is made for it.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{RS(D3DRS_TEXTUREFACTOR, 0x80808080),
                                                        RS(D3DRS_ALPHABLENDENABLE, 0), RS(D3DRS_SRCBLEND, D3DBLEND_ONE),
                                                        RS(D3DRS_DESTBLEND, D3DBLEND_ZERO)}));
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(Current().renderStates[kRsCullMode], uint32_t(D3DCULL_NONE));

    // The current block again, nothing changed in between: no call, one count.
    recorder.calls.clear();
    state->ApplyStateBlock(b);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(Count(), before + 2);
}

TEST_F(StateBlocks, DirectChangesBetweenTwoApplicationsAreUndone) {
    cCullModeState cull;
    cKRAutoRef<cIStateBlock> block = Capture({&cull});
    state->ApplyStateBlock(block);
    state->SetRenderState(kRsCullMode, D3DCULL_CCW);       // a state of the block
    state->SetRenderState(kRsFillMode, D3DFILL_WIREFRAME);  // one it leaves at the default
    recorder.calls.clear();
    state->ApplyStateBlock(block);
    // Both direct changes are found although the block is already the current one: cull mode
    // returns to the block's value, fill mode to the default.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{RS(D3DRS_CULLMODE, D3DCULL_NONE),
                                                        RS(D3DRS_FILLMODE, D3DFILL_SOLID)}));
    EXPECT_FALSE(state->GetPixelMasks().Any());
}

// Blocks hold their Direct3D objects while they are valid; a reset releases them and
// leaves empty blocks that apply nothing.
TEST_F(StateBlocks, AResetEmptiesBlocksAndTheirDirect3DReferences) {
    cKRAutoRef<cTexture> texture(new cTexture);
    ASSERT_TRUE(texture->Create(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureManaged));
    cKRAutoRef<cVertexBuffer> vertices(new cVertexBuffer);
    ASSERT_TRUE(vertices->Create(device, 256, kBufferUsageHardware));
    IDirect3DBaseTexture9* rawTexture = texture->GetD3DTexture();
    IDirect3DVertexBuffer9* rawVertices = vertices->GetD3DBuffer();
    // These baselines are read before anything is bound, so the later differences count just the
    // references added by the binding and the block.
    const uint32_t textureRefs = References(rawTexture), vertexRefs = References(rawVertices);

    state->SetTexture(1, texture);
    // The arguments here are stride 20, then offset 40. Direct3D takes the offset first, which is
    // why the recorded call below ends in 40, 20.
    state->SetStreamSource(2, vertices, 20, 40);
    cKRAutoRef<cIStateBlock> block = Create(kStatePixel | kStateVertexInput);
    EXPECT_EQ(static_cast<cStateBlock*>(block.Get())->GetChangeCount(), 2u);
    // One reference for the device's binding, one for the record.
    EXPECT_EQ(References(rawTexture), textureRefs + 2);
    EXPECT_EQ(References(rawVertices), vertexRefs + 2);
    EXPECT_TRUE(block->IsValid());
    EXPECT_EQ(block->GetMemoryFootprint(),
              static_cast<cStateBlock*>(block.Get())->GetRecord().size() + sizeof(cStateBlock));

    // Applied over the defaults, the block binds them again.
    state->ResetToDefaults(kStatePixel | kStateVertexInput);
    recorder.calls.clear();
    state->ApplyStateBlock(block);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{CallText("SetTexture", {1, RecordingDevice::Ptr(rawTexture)}),
                                        CallText("SetStreamSource", {2, RecordingDevice::Ptr(rawVertices), 40, 20})}));

    // The bindings are dropped first, by resetting and flushing, and the registry then empties the
    // blocks. Both references counted above have to go for the counts to return to their
    // baselines.
    state->ResetToDefaults(kStateAll);
    state->Flush(kStateAll);
    state->ReleaseDeviceObjects();
    device->registry->ReleaseBeforeReset();
    // The test still holds the block, so the object outlives its contents: flags become 0 and the
    // footprint shrinks to the bare object.
    EXPECT_FALSE(block->IsValid());
    EXPECT_EQ(block->GetFlags(), 0u);
    EXPECT_EQ(block->GetMemoryFootprint(), sizeof(cStateBlock));
    EXPECT_EQ(state->GetStateBlockCount(), 0u);
    EXPECT_EQ(References(rawTexture), textureRefs);
    EXPECT_EQ(References(rawVertices), vertexRefs);

    state->InitializeFromDevice(&recorder);
    recorder.calls.clear();
    const uint32_t before = Count();
    state->ApplyStateBlock(block);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(Count(), before + 1);
}

TEST_F(StateBlocks, StatisticsCountTheLiveBlocks) {
    struct Case {
        int blocks;
        const char* text;
    } cases[] = {
        {0, "State block count: 0\nState blocks alloc size: 0.0KB, avg: 0.0bytes, avg state changes: 0.0\n"},
        // 107 bytes with no change and 112 with one render state.
        {2, "State block count: 2\nState blocks alloc size: 0.2KB, avg: 109.5bytes, avg state changes: 0.5\n"},
    };
    // Keeps the blocks alive until the statistics are printed, since live blocks are what they
    // count.
    std::vector<cKRAutoRef<cIStateBlock>> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        if (c.blocks) {
            held.push_back(Create(kStatePixel | kStateVertexInput));
            // Without a change between the two captures the second would share the first block,
            // and the count would be 1.
            state->SetRenderState(kRsCullMode, D3DCULL_NONE);
            held.push_back(Create(kStatePixel | kStateVertexInput));
        }
        cKRAutoRef<CaptureStream> stream(new CaptureStream);
        state->PrintStateBlockStatistics(stream.Get());
        // The two blocks have 107 + 112 = 219 bytes, printed as 0.2KB and an average of 109.5. One
        // change over two blocks averages 0.5.
        EXPECT_EQ(stream->Text(), c.text);
    }
}

}  // namespace
