#include "graphics/resources/KRGraphic4BufferUsage.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/tests/BackBufferPixels.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// Both bits are expected in all three dynamic rows of the table test, so a change here moves every
// dynamic expectation at once.
constexpr uint32_t kDynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

// The four vertex-processing capability flags from the bits of a number 0-15.
void SetVertexProcessing(FakeDeviceCaps* caps, uint32_t bits) {
    // The enumerator serves both as array index and as shift count, so the four flags must stay
    // consecutive and in the order the test's masks 0x5 and 0xA assume. The shift binds tighter
    // than the &, so each flag gets exactly one bit.
    for (int32_t flag = kFlagHWFixedFunction; flag <= kFlagSWVertexShaders; ++flag) caps->flags[flag] = bits >> flag & 1;
}

// Walks all 16 flag combinations against all 4 usage kinds, working out the expected row
// independently of the functions under test.
TEST(BufferUsage, StaticAndDynamicTablesOverEveryCapabilityCombination) {
    // The reference keeps the object alive for the plain pointer beside it, which is there to
    // reach the writable flags.
    cKRAutoRef<cIDeviceCaps> held = new FakeDeviceCaps;
    auto* caps = static_cast<FakeDeviceCaps*>(held.Get());
    // Indexed by kind read as a bit mask: 1 asks for hardware use, 2 for software use, 3 for both.
    // The hardware bit selects the managed pool, the software bit adds the software-processing
    // usage.
    const sBufferUsage staticByKind[] = {{0, D3DPOOL_SYSTEMMEM},
                                         {0, D3DPOOL_MANAGED},
                                         {D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM},
                                         {D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_MANAGED}};
    const sBufferUsage hardwareDynamic{kDynamic, D3DPOOL_DEFAULT};
    const sBufferUsage softwareDynamic{kDynamic | D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM};
    // Expected for kinds 0 and 3 whatever the device can do: neither names a single side to
    // prefer.
    const sBufferUsage plainDynamic{kDynamic, D3DPOOL_SYSTEMMEM};
    for (uint32_t bits = 0; bits < 16; ++bits) {
        SetVertexProcessing(caps, bits);
        // Hardware: fixed function (bit 0) or shaders (bit 2); software: bits 1 or 3.
        const bool hardware = bits & 0x5, software = bits & 0xA;
        for (uint32_t kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(::testing::Message() << "flags " << bits << " kind " << kind);
            // A static buffer loses the uses the device lacks. With flags 2 (software only) the
            // mask is 2, so kind 3 becomes 2 and kind 1 becomes 0, a plain system-memory buffer.
            const uint32_t kept = kind & ((hardware ? 1 : 0) | (software ? 2 : 0));
            EXPECT_EQ(GetStaticBufferUsage(kind, caps), staticByKind[kept]);
            sBufferUsage dynamic = plainDynamic;
            // Each kind falls back to the other when the device cannot do it at all.
            if (kind == 1) dynamic = hardware ? hardwareDynamic : softwareDynamic;
            // With no flags set the two fallbacks cross over: kind 1 expects the software row and
            // kind 2 the hardware row.
            if (kind == 2) dynamic = software ? softwareDynamic : hardwareDynamic;
            EXPECT_EQ(GetDynamicBufferUsage(kind, caps), dynamic);
        }
    }
}

TEST(BufferClasses, AreMadeEmptyByClassIdAndAnswerTheirInterfaces) {
    struct Case {
        uint32_t classId, iid;
        bool dynamic;
    } cases[] = {{cVertexBuffer::kCLSID, cIVertexBuffer::kIID, false},
                 {cDynamicVertexBuffer::kCLSID, cIDynamicVertexBuffer::kIID, true},
                 {cIndexBuffer::kCLSID, cIIndexBuffer::kIID, false},
                 {cDynamicIndexBuffer::kCLSID, cIDynamicIndexBuffer::kIID, true}};
    for (const Case& c : cases) {
        // The director fills this through a void pointer with the interface named by c.iid, so the
        // test relies on that pointer also serving as a cIBuffer.
        cKRAutoRef<cIBuffer> buffer;
        ASSERT_TRUE(GetKRGraphic4DXCOMDirector()->GetClassObject(c.classId, c.iid, buffer.ReceiveVoid()));
        EXPECT_FALSE(buffer->IsValid());
        EXPECT_EQ(buffer->GetUsageKind(), 0u);
        for (uint32_t iid : {cIKRUnknown::kIID, cIDeviceObject::kIID, cIResource::kIID, cIBuffer::kIID}) {
            cKRAutoRef<cIKRUnknown> answer;
            EXPECT_TRUE(buffer->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
        }
        cKRAutoRef<cIKRUnknown> dynamic;
        // The dynamic interface must be refused by the two static classes, not just answered by
        // the dynamic ones.
        EXPECT_EQ(buffer->QueryInterface(cIDynamicBuffer::kIID, dynamic.ReceiveVoid()), c.dynamic);
    }
}

class BufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
    }
    // The fixture's list holds the reference; the returned pointer is borrowed and needs no
    // Release in the test.
    template <class T>
    T* Make() {
        T* buffer = new T;
        buffers.push_back(static_cast<cIBuffer*>(buffer));
        return buffer;
    }
    // Asks the Direct3D buffer itself, so it shows what was really created. The buffer must have
    // been created first, since the pointer is used unchecked.
    template <class T>
    static typename T::tDesc Desc(T* buffer) {
        typename T::tDesc desc{};
        buffer->GetD3DBuffer()->GetDesc(&desc);
        return desc;
    }

    StandInDirect3D standIn;
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    std::vector<cKRAutoRef<cIBuffer>> buffers;
};

TEST_F(BufferTest, StaticBuffersFollowTheDeviceLifeCycle) {
    cVertexBuffer* vertices = Make<cVertexBuffer>();
    // Starts as a non-null value so that a null written by the query can be told from an output
    // left untouched.
    void* raw = &raw;
    EXPECT_TRUE(vertices->QueryInterface(kD3DVertexBufferQuery, &raw));  // never created: null
    EXPECT_EQ(raw, nullptr);
    EXPECT_FALSE(vertices->QueryInterface(kD3DVertexBufferQuery, nullptr));
    EXPECT_EQ(vertices->GetMemoryFootprint(), kBufferObjectFootprint);

    // Hardware use on a device with software vertex processing only.
    ASSERT_TRUE(vertices->Create(device, 600, kBufferUsageHardware));
    EXPECT_EQ(vertices->GetUsageKind(), uint32_t(kBufferUsageHardware));
    // Kind 1 on a software-only device keeps no bit, which gives row 0 of the static table: no
    // usage flags, system memory.
    EXPECT_EQ(Desc(vertices).Usage, 0u);
    EXPECT_EQ(Desc(vertices).Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(Desc(vertices).FVF, 0u);
    EXPECT_EQ(vertices->GetSize(), 600u);
    EXPECT_EQ(vertices->GetMemoryFootprint(), kBufferObjectFootprint + 600);
    EXPECT_EQ(vertices->GetVideoMemorySize(), 0u);
    EXPECT_TRUE(vertices->SurvivesReset());
    EXPECT_TRUE(vertices->MatchesDevice());
    // The registry lists cIDeviceObject pointers, so the buffer is cast to that base before
    // comparing.
    EXPECT_EQ(device->registry->EnumerateResources(), (tRegisteredObjects{static_cast<cIDeviceObject*>(vertices)}));
    ASSERT_TRUE(vertices->QueryInterface(kD3DVertexBufferQuery, &raw));
    EXPECT_EQ(raw, vertices->GetD3DBuffer());

    // Filled through locks; a read-only lock reads what was written.
    auto* bytes = static_cast<uint8_t*>(vertices->Lock(true, 100, 4));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "abcd", 4);
    EXPECT_EQ(vertices->GetLockCount(), 1);
    vertices->Unlock();
    // Offset and size 0 open the whole buffer, which is why the bytes written at offset 100 are
    // looked for at read + 100.
    auto* read = static_cast<const uint8_t*>(vertices->Lock(false, 0, 0));
    EXPECT_EQ(std::memcmp(read + 100, "abcd", 4), 0);
    vertices->Unlock();
    EXPECT_EQ(vertices->GetLockCount(), 0);

    // The device gains hardware vertex processing: the buffer no longer fits it.
    device->caps->flags[kFlagHWFixedFunction] = true;
    // The kind asked for is still hardware, but the table now answers the managed pool while the
    // buffer sits in system memory.
    EXPECT_FALSE(vertices->MatchesDevice());
    device->registry->ReleaseMismatched();
    // The object lives on as an empty shell: kind, footprint and device return to their initial
    // state and it leaves the registry, ready for another Create.
    EXPECT_FALSE(vertices->IsValid());
    EXPECT_EQ(vertices->GetUsageKind(), 0u);
    EXPECT_EQ(vertices->GetMemoryFootprint(), kBufferObjectFootprint);
    EXPECT_EQ(vertices->GetDevice(), nullptr);
    EXPECT_EQ(device->registry->GetRegisteredCount(), 0u);
    // Its owner makes it again, now managed for hardware use.
    ASSERT_TRUE(vertices->Create(device, 600, kBufferUsageBoth));
    // Both uses are now supported, so kind 3 keeps both bits and lands in the last row of the
    // static table.
    EXPECT_EQ(Desc(vertices).Usage, D3DUSAGE_SOFTWAREPROCESSING);
    EXPECT_EQ(Desc(vertices).Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vertices->GetVideoMemorySize(), 600u);

    cIndexBuffer* indices = Make<cIndexBuffer>();
    ASSERT_TRUE(indices->Create(device, 64, kBufferUsageSoftware));
    EXPECT_EQ(Desc(indices).Format, D3DFMT_INDEX16);
    // The link leads from the Direct3D buffer back to the object that owns it. It is a plain
    // pointer, so the reference from the query is given back by hand below.
    cIResourceOwnerLink* link = nullptr;
    ASSERT_TRUE(indices->QueryInterface(cIResourceOwnerLink::kIndexBufferIID, reinterpret_cast<void**>(&link)));
    EXPECT_EQ(link->GetOwner(), static_cast<cIResource*>(indices));
    EXPECT_EQ(link->GetDevice(), device);
    EXPECT_EQ(link->GetD3DResource(), indices->GetD3DBuffer());
    link->Release();

    // A lost device drops everything.
    device->registry->ReleaseAll();
    // Neither buffer is in the default pool, so this goes further than the release before a reset,
    // which spares system memory.
    EXPECT_FALSE(vertices->IsValid());
    EXPECT_FALSE(indices->IsValid());
}

// A failed Create must leave an empty buffer empty and a filled one with its old storage and
// capacity.
TEST_F(BufferTest, CreateFailsWithoutAUsableDeviceOrMemoryAndKeepsWhatItHad) {
    cDynamicVertexBuffer* ring = Make<cDynamicVertexBuffer>();
    device->usable = false;
    EXPECT_FALSE(ring->Create(device, 1000, kBufferUsageHardware));
    EXPECT_FALSE(ring->IsValid());
    device->usable = true;

    // Hardware use puts a dynamic buffer in video memory, which is nearly all gone.
    device->caps->flags[kFlagHWFixedFunction] = true;
    standIn.device->SetVideoMemoryBudget(standIn.device->GetVideoMemoryUsed() + 4096);
    // Takes the 4096 bytes left in the budget exactly, so the 8192 asked for next cannot fit.
    ASSERT_TRUE(ring->Create(device, 4096, kBufferUsageHardware));
    EXPECT_EQ(Desc(ring).Pool, D3DPOOL_DEFAULT);
    EXPECT_FALSE(ring->SurvivesReset());
    IDirect3DVertexBuffer9* before = ring->GetD3DBuffer();
    EXPECT_FALSE(ring->Create(device, 8192, kBufferUsageHardware));
    EXPECT_EQ(ring->GetD3DBuffer(), before);
    EXPECT_EQ(ring->GetCapacity(), 4096u);

    // Before a reset the video-memory buffer goes; a system-memory one stays.
    cVertexBuffer* kept = Make<cVertexBuffer>();
    ASSERT_TRUE(kept->Create(device, 100, kBufferUsageSoftware));
    device->registry->ReleaseBeforeReset();
    EXPECT_FALSE(ring->IsValid());
    EXPECT_EQ(ring->GetCapacity(), 0u);
    EXPECT_TRUE(kept->IsValid());
    // After the reset, dynamic buffers never match the device.
    ASSERT_TRUE(ring->Create(device, 100, kBufferUsageSoftware));
    // This ring is in system memory, so the mismatch comes from its being dynamic, not from its
    // pool.
    EXPECT_FALSE(ring->MatchesDevice());
    device->registry->ReleaseMismatched();
    EXPECT_FALSE(ring->IsValid());
    EXPECT_TRUE(kept->IsValid());
}

TEST_F(BufferTest, ABufferMadeOnAnotherDeviceLeavesTheFirstDevicesRegistry) {
    StandInDirect3D otherStandIn;
    cKRAutoRef<cIDevice> other = new FakeDevice(otherStandIn.device);
    cIndexBuffer* indices = Make<cIndexBuffer>();
    ASSERT_TRUE(indices->Create(device, 64, kBufferUsageSoftware));
    ASSERT_TRUE(indices->Create(other, 64, kBufferUsageSoftware));
    EXPECT_EQ(device->registry->GetRegisteredCount(), 0u);
    EXPECT_EQ(static_cast<FakeDevice*>(other.Get())->registry->GetRegisteredCount(), 1u);
    EXPECT_EQ(indices->GetDevice(), other.Get());
    // The buffer is held by the fixture and would outlive the local second device, so it lets go
    // of that device before the test ends.
    indices->ReleaseDeviceObject();
}

TEST_F(BufferTest, VertexReservationsFillTheRingAndWrapWithoutWaiting) {
    cDynamicVertexBuffer* ring = Make<cDynamicVertexBuffer>();
    ASSERT_TRUE(ring->Create(device, 200, kBufferUsageSoftware));
    EXPECT_EQ(Desc(ring).Usage, kDynamic | D3DUSAGE_SOFTWAREPROCESSING);
    // Three reservations fill 200 bytes exactly: consecutive, no discard.
    EXPECT_EQ(ring->Reserve(20, 4), 0u);
    // After a Reserve, offset and size 0 mean the reserved range, here 80 bytes at the start of
    // the buffer.
    auto* first = static_cast<uint8_t*>(ring->Lock(true, 0, 0));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, 80);
    ring->Unlock();
    EXPECT_EQ(ring->Reserve(20, 3), 4u);
    // The write offset is where the latest reservation starts, not where it ends, and the size is
    // that reservation's bytes: 4 x 20 = 80, then 3 x 20 = 60.
    EXPECT_EQ(ring->GetWriteOffset(), 80u);
    EXPECT_EQ(ring->GetSize(), 60u);
    EXPECT_EQ(ring->Reserve(20, 3), 7u);
    // Not discarded: the same storage, with the first reservation's bytes.
    auto storage = [&] {
        void* whole = nullptr;
        EXPECT_EQ(ring->GetD3DBuffer()->Lock(0, 0, &whole, D3DLOCK_READONLY), D3D_OK);
        ring->GetD3DBuffer()->Unlock();
        return static_cast<uint8_t*>(whole);
    };
    // The probe locks the Direct3D buffer directly and without the discard flag, so it changes
    // neither the ring's lock count nor its storage. An equal address means no discard happened.
    EXPECT_EQ(storage(), first);
    EXPECT_EQ(first[79], 0x5A);
    // One more vertex wraps to the start of other storage (the discard).
    EXPECT_EQ(ring->Reserve(20, 1), 0u);
    EXPECT_NE(storage(), first);

    // A new stride starts on the next whole vertex of that stride.
    EXPECT_EQ(ring->Reserve(20, 2), 1u);  // bytes 20-59
    // The answer counts vertices of the new stride from the start of the buffer, so the offset
    // must be a multiple of it: 3 x 24 = 72.
    EXPECT_EQ(ring->Reserve(24, 1), 3u);  // 60 rounds up to 72
    EXPECT_EQ(ring->GetWriteOffset(), 72u);
    EXPECT_EQ(ring->GetLockCount(), 0);
}

TEST_F(BufferTest, AReservationLargerThanTheRingFailsAndLocksNothing) {
    cDynamicVertexBuffer* ring = Make<cDynamicVertexBuffer>();
    ASSERT_TRUE(ring->Create(device, 200, kBufferUsageSoftware));
    EXPECT_EQ(ring->Reserve(20, 4), 0u);
    // 11 x 20 = 220 bytes exceed the 200 of the ring. The failure also clears the current
    // reservation, so the Lock below has no range to open, but it does not move the ring: the next
    // success is vertex 4, right after the first 80 bytes.
    EXPECT_EQ(ring->Reserve(20, 11), cIDynamicBuffer::kReserveFailed);
    EXPECT_EQ(ring->GetSize(), 0u);
    EXPECT_EQ(ring->Lock(true, 0, 0), nullptr);
    EXPECT_EQ(ring->GetLockCount(), 0);
    // A count whose byte size overflows 32 bits fails the same way, as does stride 0.
    EXPECT_EQ(ring->Reserve(0x10000, 0x10001), cIDynamicBuffer::kReserveFailed);
    EXPECT_EQ(ring->Reserve(0, 5), cIDynamicBuffer::kReserveFailed);
    // The ring goes on after the consumed reservation.
    EXPECT_EQ(ring->Reserve(20, 2), 4u);
    // A ring that was never created has no room, so even one vertex is refused.
    cDynamicVertexBuffer* empty = Make<cDynamicVertexBuffer>();
    EXPECT_EQ(empty->Reserve(20, 1), cIDynamicBuffer::kReserveFailed);
}

TEST_F(BufferTest, IndexReservationsAnswerWholeIndicesAndWrapAtTheEnd) {
    cDynamicIndexBuffer* ring = Make<cDynamicIndexBuffer>();
    ASSERT_TRUE(ring->Create(device, 64, kBufferUsageSoftware));
    EXPECT_EQ(Desc(ring).Format, D3DFMT_INDEX16);
    EXPECT_EQ(ring->Reserve(2, 6), 0u);
    EXPECT_EQ(ring->Reserve(2, 26), 6u);  // ends exactly at 64 bytes
    // Offsets are in bytes while answers are in indices: index 6 of 2 bytes each is byte 12, and
    // 12 + 26 x 2 = 64.
    EXPECT_EQ(ring->GetWriteOffset(), 12u);
    auto* indices = static_cast<uint16_t*>(ring->Lock(true, 0, 0));
    ASSERT_NE(indices, nullptr);
    // The lock starts at index 6, so element 25 is index 31 of the buffer, bytes 62 and 63.
    indices[25] = 7;  // the last index of the buffer
    ring->Unlock();
    EXPECT_EQ(ring->Reserve(2, 1), 0u);
    // 33 indices need 66 bytes, which no wrap can make fit in 64.
    EXPECT_EQ(ring->Reserve(2, 33), cIDynamicBuffer::kReserveFailed);
    void* whole = nullptr;
    EXPECT_TRUE(ring->QueryInterface(kD3DIndexBufferQuery, &whole));
    EXPECT_EQ(whole, ring->GetD3DBuffer());
}

// Pre-transformed vertices of 20 bytes: screen position, 1/w and colour.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
// The vertex format set below means four floats and a 32-bit colour back to back, and sizeof is
// passed as the stride, so padding would shift every vertex after the first.
static_assert(sizeof(ScreenVertex) == 20);


// Draws the same triangles twice, from plain memory as the reference and then through the ring,
// and compares the whole back buffer.
TEST_F(BufferTest, VerticesDrawnFromTheRingMatchTheSameVerticesFromPlainMemory) {
    IDirect3DDevice9* d3d = standIn.device;
    const std::vector<ScreenVertex> triangles = {
        {2, 2, 0, 1, 0xFFFF0000},   {40, 4, 0, 1, 0xFF00FF00},  {6, 28, 0, 1, 0xFF0000FF},
        {30, 6, 0, 1, 0xFFFFFF00},  {62, 10, 0, 1, 0xFF00FFFF}, {44, 30, 0, 1, 0xFFFF00FF},
        {10, 20, 0, 1, 0xFF808080}, {50, 22, 0, 1, 0xFFFFFFFF}, {20, 31, 0, 1, 0xFF102030},
    };
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    d3d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);

    // Plain memory.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    ASSERT_EQ(d3d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, triangles.data(), sizeof(ScreenVertex)), D3D_OK);
    d3d->EndScene();
    const std::vector<uint32_t> expected = ReadBackBufferPixels(d3d);

    // The ring holds two triangles, so the third wraps and discards.
    cDynamicVertexBuffer* ring = Make<cDynamicVertexBuffer>();
    // 2 x 3 x 20 = 120 bytes, so the three reservations start at vertices 0, 3 and 0 again. The
    // first triangle was already drawn from the range the third one reuses, and the discard is
    // what keeps its vertices apart.
    ASSERT_TRUE(ring->Create(device, 2 * 3 * sizeof(ScreenVertex), kBufferUsageSoftware));
    IDirect3DVertexBuffer9* raw = nullptr;
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    for (size_t t = 0; t < 3; ++t) {
        const uint32_t first = ring->Reserve(sizeof(ScreenVertex), 3);
        ASSERT_NE(first, cIDynamicBuffer::kReserveFailed);
        void* bytes = ring->Lock(true, 0, 0);
        ASSERT_NE(bytes, nullptr);
        // The lock already points at the reserved range, so the copy adds no offset; the draw
        // below applies it instead, as its start vertex with a stream offset of 0.
        std::memcpy(bytes, &triangles[t * 3], 3 * sizeof(ScreenVertex));
        ring->Unlock();
        ASSERT_TRUE(ring->QueryInterface(kD3DVertexBufferQuery, reinterpret_cast<void**>(&raw)));
        d3d->SetStreamSource(0, raw, 0, sizeof(ScreenVertex));
        ASSERT_EQ(d3d->DrawPrimitive(D3DPT_TRIANGLELIST, first, 1), D3D_OK);
    }
    d3d->EndScene();
    // Unbinds the ring's buffer so that the device no longer refers to it once the test is over.
    d3d->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(ReadBackBufferPixels(d3d), expected);
    // Two blank images would also compare equal, so at least one pixel must differ from the clear
    // colour. An empty read fails here too, with 0 black pixels out of 0.
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0xFF000000u), std::ptrdiff_t(expected.size()));
}

}  // namespace
