/*
 * Tests a buffer whose rows can belong to someone else: wrapped directly with an owner object, or
 * supplied on demand by a provider when the buffer is locked. Owner and provider are counting
 * objects, so the tests can follow which references the buffer takes and when it drops them, and
 * the provider's call log fixes the order of attach, supply, release and detach. The fixture's
 * buffer outlives the objects local to a test, so references to these must be dropped before the
 * test body ends.
 */
#include "BufferTestSupport.h"
#include "buffers2d/ITovHeapBuffer.h"
#include "buffers2d/TovHeapBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A reference-counted object that notes its release.
class Owner final : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    // Starts at 1 for the test's own reference, so a count of 2 means that the buffer holds one
    // too.
    uint32_t count = 1;
};

// A provider that supplies rows of its own and logs the calls.
class Provider final : public cITovStorageProvider {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    void AttachBuffer(cITovHeapBuffer*) override { calls.push_back("attach"); }
    void DetachBuffer(cITovHeapBuffer*) override { calls.push_back("detach"); }
    bool SupplyStorage(cITovHeapBuffer* buffer) override {
        calls.push_back("supply");
        // The call is logged before this refusal, so a failed attempt shows up in the log as well.
        if (!supplies) return false;
        // Four rows of 16 bytes use exactly the 64 bytes of the vector; changing the size or pitch
        // means changing it too.
        buffer->SetExternalStorage(rows.data(), 16, 4, 4, kTovFormatX8R8G8B8, &owner);
        return true;
    }
    bool ReleaseStorage(cITovHeapBuffer* buffer) override {
        calls.push_back("release");
        // Passing null rows and a null owner makes the buffer drop its reference to the previous
        // owner.
        buffer->SetExternalStorage(nullptr, 0, 4, 4, kTovFormatX8R8G8B8, nullptr);
        return true;
    }

    uint32_t count = 1;
    bool supplies = true;
    std::vector<uint8_t> rows = std::vector<uint8_t>(64, 0x5a);
    Owner owner;
    std::vector<std::string> calls;
};

class TovHeapBufferTest : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cTovHeapBuffer::kCLSID, heap.Receive()));
        buffer = heap->GetBuffer();
    }

    cKRAutoRef<cITovHeapBuffer> heap;
    // Borrowed from heap without a reference to release, so it must not be used after heap is
    // reset.
    cITovBuffer* buffer = nullptr;
};

TEST_F(TovHeapBufferTest, WrapsExternalRowsAndLeavesThemAlone) {
    std::vector<uint8_t> rows(1000, 0xee);
    Owner owner;
    // The pitch of 100 is wider than the 80 bytes that 20 pixels need, which shows that the given
    // pitch is used and not one worked out from the width.
    heap->SetExternalStorage(rows.data(), 100, 20, 10, kTovFormatA8R8G8B8, &owner);
    EXPECT_EQ(owner.count, 2u);
    EXPECT_TRUE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetWidth(), 20);
    EXPECT_EQ(buffer->GetHeight(), 10);
    EXPECT_EQ(buffer->GetBitsPerPixel(), 32u);
    EXPECT_EQ(buffer->GetPitch(), 100);
    EXPECT_EQ(buffer->GetData(), rows.data());
    ASSERT_TRUE(buffer->Lock(kTovLockWrite));
    buffer->SetPixel(1, 1, 0x11223344);
    buffer->Unlock(kTovLockWrite);
    // Pixel (1, 1) starts one pitch and four bytes in, and its lowest byte is stored first.
    EXPECT_EQ(rows[100 + 4], 0x44);

    // Swapping owners frees nothing; Shutdown lets the owner go and the rows stay.
    Owner second;
    heap->SetExternalStorage(rows.data(), 100, 20, 10, kTovFormatA8R8G8B8, &second);
    EXPECT_EQ(owner.count, 1u);
    EXPECT_EQ(second.count, 2u);
    EXPECT_TRUE(buffer->Shutdown());
    EXPECT_EQ(second.count, 1u);
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_EQ(rows[0], 0xee);
    EXPECT_EQ(rows[100 + 4], 0x44);
}

TEST_F(TovHeapBufferTest, DepthFollowsTheFormatCode) {
    uint8_t pixel[4] = {};
    struct Case {
        uint32_t format, bits;
    };
    // The first and last entries have no depth of their own and report 0 bits, yet wrapping them
    // still records the code.
    for (const Case c : {Case{kTovFormatAuto, 0}, Case{kTovFormat8, 8}, Case{kTovFormatAuto16, 16},
                         Case{kTovFormatA4R4G4B4, 16}, Case{kTovFormatX8R8G8B8, 32}, Case{kTovFormatA8R8G8B8, 32},
                         Case{10, 0}}) {
        SCOPED_TRACE(c.format);
        heap->SetExternalStorage(pixel, 4, 1, 1, c.format, nullptr);
        EXPECT_EQ(buffer->GetBitsPerPixel(), c.bits);
        EXPECT_EQ(buffer->GetBytesPerPixel(), c.bits / 8);
        cTovBufferFormat format;
        EXPECT_EQ(buffer->GetFormat(&format)->format, c.format);  // not resolved
    }
}

TEST_F(TovHeapBufferTest, OwnRowsAreFreedBeforeWrapping) {
    ASSERT_TRUE(buffer->Init(8, 8, kTovFormatR5G6B5, 16));
    EXPECT_EQ(buffer->GetPitch(), 16);
    uint8_t pixel[4] = {};
    heap->SetExternalStorage(pixel, 4, 1, 1, kTovFormatX8R8G8B8, nullptr);  // ASan reports a leak otherwise
    EXPECT_EQ(buffer->GetData(), pixel);
}

TEST_F(TovHeapBufferTest, LockAsksTheProviderAndCountsEveryRequest) {
    Provider provider;
    heap->SetProvider(&provider);
    EXPECT_EQ(provider.count, 2u);
    EXPECT_FALSE(heap->Unrealize());  // no rows yet
    provider.supplies = false;
    EXPECT_FALSE(buffer->Lock(1));
    provider.supplies = true;
    ASSERT_TRUE(buffer->Lock(1));
    EXPECT_EQ(buffer->GetPixel(0, 0), 0x5a5a5a5au);
    buffer->Unlock(1);
    // The refused lock and the successful one both count, and both asked the provider, hence the
    // two supply entries in the log below.
    EXPECT_EQ(heap->GetLockRequestCount(), 2u);
    EXPECT_TRUE(heap->Unrealize());
    EXPECT_FALSE(buffer->IsInitialized());
    // Unrealize gave the rows back through the provider, which let their owner go; the provider
    // itself stays attached.
    EXPECT_EQ(provider.owner.count, 1u);
    EXPECT_EQ(provider.calls, (std::vector<std::string>{"attach", "supply", "supply", "release"}));

    // Without a provider, a buffer with no rows fails and still counts.
    heap->SetProvider(nullptr);
    EXPECT_EQ(provider.count, 1u);
    EXPECT_FALSE(buffer->Lock(1));
    EXPECT_EQ(heap->GetLockRequestCount(), 3u);
    EXPECT_EQ(provider.calls.back(), "detach");
}

TEST_F(TovHeapBufferTest, DestructionReleasesThenDetaches) {
    Provider provider;
    heap->SetProvider(&provider);
    ASSERT_TRUE(heap->Realize());
    EXPECT_EQ(provider.owner.count, 2u);
    // Drops the last reference while the provider still exists. The rows go back first, since that
    // needs a provider that is still attached.
    heap.Reset();
    EXPECT_EQ(provider.calls, (std::vector<std::string>{"attach", "supply", "release", "detach"}));
    EXPECT_EQ(provider.count, 1u);
    EXPECT_EQ(provider.owner.count, 1u);
    EXPECT_EQ(provider.rows[0], 0x5a);
}

TEST_F(TovHeapBufferTest, AnswersItsOwnInterfaceEvenWithAnOuter) {
    Owner outer;
    void* aggregate = nullptr;
    ASSERT_TRUE(buffer->QueryInterface(cIKRAggregate::kIID, &aggregate));
    static_cast<cIKRAggregate*>(aggregate)->SetOuter(&outer);
    void* face = nullptr;
    ASSERT_TRUE(buffer->QueryInterface(cITovHeapBuffer::kIID, &face));
    EXPECT_EQ(face, heap.Get());
    EXPECT_EQ(outer.count, 2u);  // references go to the outer object
    // Sets the count back by hand in place of releasing the interface obtained above.
    outer.count = 1;
    // The outer is local while heap is released later by the fixture, so it is taken off here;
    // otherwise that release would be counted on an object that no longer exists.
    static_cast<cIKRAggregate*>(aggregate)->SetOuter(nullptr);
    static_cast<cIKRAggregate*>(aggregate)->Release();
}

}  // namespace
