// The memory handler's limits and clean-up on error, and input streams at their ends.
#include "fonts/scaler/ScalerStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace nKRScaler;

namespace {

// Most tests run handler and stream calls inside Call, which passes a lambda to ScalerCallVoid and
// returns the error code it ends with. A false result there means the handler is destroyed, so
// Call clears the pointer and TearDown leaves it alone. StreamTest adds the opening and closing of
// streams on the same handler. A test that continues after a raised error must call SetUp for a
// new handler, and it does not close a stream that was open when the error came.
struct HandlerTest : ::testing::Test {
    void SetUp() override {
        // Starting from -1 shows that a successful creation really writes 0.
        int32_t error = -1;
        handler = CreateMemoryHandler(&error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(handler, nullptr);
    }
    void TearDown() override {
        if (handler) DestroyMemoryHandler(handler);
    }
    // Runs body as a public operation; the handler is gone after an error.
    template <typename Body>
    int32_t Call(Body&& body) {
        int32_t error = 0;
        if (!ScalerCallVoid(handler, &error, body)) handler = nullptr;
        return error;
    }
    MemoryHandler* handler = nullptr;
};

TEST_F(HandlerTest, FreshHandlerHasStampsAndEmptyTable) {
    EXPECT_EQ(handler->stamp1, kHandlerStamp1);
    EXPECT_EQ(handler->stamp2, kHandlerStamp2);
    EXPECT_EQ(handler->stamp3, kHandlerStamp3);
    EXPECT_EQ(handler->tableSize, 501);
    EXPECT_EQ(handler->liveBlocks, 0);
    // A value of 1 marks a cached buffer as free to be taken.
    for (int i = 0; i < kCachedBufferCount; ++i) EXPECT_EQ(handler->cachedFree[i], 1);
}

TEST_F(HandlerTest, BlocksCarryHeaderAndTrailerAndAreCounted) {
    EXPECT_EQ(Call([&] {
        // The trailer starts right behind the five requested bytes, at data[5], with no padding
        // between, so an overrun of a single byte damages it. The header begins 16 bytes before
        // the data.
        auto* data = static_cast<uint8_t*>(ScalerAlloc(handler, 5));
        uint32_t word;
        std::memcpy(&word, data - 16, 4);
        EXPECT_EQ(word, kBlockHeaderWord);
        EXPECT_EQ(data[5], 0x5A);
        EXPECT_EQ(data[6], 0xF0);
        EXPECT_EQ(handler->liveBlocks, 1);
        data = static_cast<uint8_t*>(ScalerRealloc(handler, data, 300));
        EXPECT_EQ(data[300], 0x5A);
        ScalerFree(handler, data);
        EXPECT_EQ(handler->liveBlocks, 0);
        // Unlike the C library's realloc, a null block yields null instead of a new allocation;
        // freeing null passes without an error.
        EXPECT_EQ(ScalerRealloc(handler, nullptr, 8), nullptr);
        ScalerFree(handler, nullptr);
    }), 0);
}

TEST_F(HandlerTest, The502ndLiveBlockRaisesTableFullAndFreesEverything) {
    // The sanitizer build proves that the 501 live blocks are freed with the handler.
    const int32_t error = Call([&] {
        // The first 501 calls fill the table and the next one raises. The pointers are dropped
        // because the handler's table keeps track of the blocks.
        for (int i = 0; i < 502; ++i) ScalerAlloc(handler, 16);
    });
    EXPECT_EQ(error, kErrTableFull);
    EXPECT_EQ(handler, nullptr);
}

TEST_F(HandlerTest, FreeingForeignOrDamagedBlocksRaises) {
    // The pointer passed lies 16 bytes into the array, so the place where a header would be is
    // inside it and holds zeros instead of the header word.
    alignas(8) uint8_t foreign[64] = {};
    EXPECT_EQ(Call([&] { ScalerFree(handler, foreign + 16); }), kErrBadBlock);
    SetUp();
    EXPECT_EQ(Call([&] {
        auto* data = static_cast<uint8_t*>(ScalerAlloc(handler, 4));
        data[4] = 0;  // overrun into the trailer
        ScalerFree(handler, data);
    }), kErrBadBlock);
    SetUp();
    EXPECT_EQ(Call([&] {
        auto* data = static_cast<uint8_t*>(ScalerAlloc(handler, 4));
        // The header word at data - 16 stays intact, so the block is recognised and the error is
        // the one for a wrong slot.
        data[-8] = 77;  // the block's slot
        ScalerFree(handler, data);
    }), kErrBadBlockSlot);
    SetUp();
    EXPECT_EQ(Call([&] { ScalerAlloc(handler, -1); }), kErrAllocFailed);
}

TEST_F(HandlerTest, CachedBuffersAreReusedAndGrown) {
    EXPECT_EQ(Call([&] {
        void* a = TakeCachedBuffer(handler, 100, 0);
        void* b = TakeCachedBuffer(handler, 50, 0);  // taken: a plain block
        EXPECT_NE(a, b);
        ReleaseBufferOrBlock(handler, b, 0);
        ReleaseBufferOrBlock(handler, a, 0);
        // Releasing a cached buffer only marks it free: a request for 80 fits its capacity of 100
        // and gets the same memory, while the 200 below makes it grow.
        EXPECT_EQ(TakeCachedBuffer(handler, 80, 0), a);
        ReleaseBufferOrBlock(handler, a, 0);
        void* c = TakeCachedBuffer(handler, 200, 0);
        EXPECT_EQ(handler->cachedCapacities[0], 200);
        EXPECT_EQ(handler->cachedBuffers[0], c);
        ReleaseBufferOrBlock(handler, c, 0);
        // The plain block b is gone, but the cached buffer stays allocated after its release and
        // still counts as one live block.
        EXPECT_EQ(handler->liveBlocks, 1);
    }), 0);
}

struct StreamTest : HandlerTest {
    InputStream* Memory(const std::vector<uint8_t>& bytes) {
        int32_t error = 0;
        InputStream* s = OpenMemoryStream(handler, bytes.data(), int64_t(bytes.size()), &error);
        EXPECT_EQ(error, 0);
        return s;
    }
    // This form of CloseStream reports through an error pointer and is used outside Call; inside
    // Call the tests use the form without one.
    void Close(InputStream* s) {
        int32_t error = 0;
        CloseStream(s, &error);
        EXPECT_EQ(error, 0);
    }
};

TEST_F(StreamTest, ReadsBigEndianValuesAndVarUInt) {
    const std::vector<uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x96, 0x01};
    InputStream* s = Memory(bytes);
    EXPECT_EQ(Call([&] {
        EXPECT_EQ(ReadU8(s), 0x12);
        EXPECT_EQ(ReadU16(s), 0x3456);
        EXPECT_EQ(ReadU32(s), 0x789ABCDEu);
        // The low seven bits come first: 0x96 gives 22 and has its continuation bit set, 0x01 adds
        // 1 << 7, making 150. With 1 + 2 + 4 bytes read before, the position ends at 9.
        EXPECT_EQ(ReadVarUInt(s), 150u);
        EXPECT_EQ(TellStream(s), 9);
    }), 0);
    Close(s);
}

TEST_F(StreamTest, ReadBytesAtTheEndZeroFillsAndReadsPastItRaise) {
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    InputStream* s = Memory(bytes);
    EXPECT_EQ(Call([&] {
        SeekStream(s, 4);
        uint8_t out[10];
        // The filler shows that the six bytes past the end are really written as zeros. The
        // position stops at 8, the stream's length, not at 14.
        std::memset(out, 0xEE, sizeof out);
        ReadBytes(s, out, 10);
        const uint8_t expected[10] = {5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(out, expected, 10), 0);
        EXPECT_EQ(TellStream(s), 8);
    }), 0);
    Close(s);
    // Single values are checked too (the reads of every table rely on it).
    s = Memory(bytes);
    EXPECT_EQ(Call([&] {
        // One byte is left at offset 7, and a 16-bit value needs two.
        SeekStream(s, 7);
        ReadU16(s);
    }), kErrBadFontData);
}

TEST_F(StreamTest, SubStreamsAreWindowsOfTheirParent) {
    const std::vector<uint8_t> bytes{0, 1, 2, 3, 4, 5, 6, 7};
    InputStream* s = Memory(bytes);
    EXPECT_EQ(Call([&] {
        // The window covers parent offsets 2 to 5, so its offset 3 is the parent's byte 5.
        InputStream* sub = OpenSubStream(handler, s, 2, 4, true);
        EXPECT_EQ(StreamLength(sub), 4);
        EXPECT_EQ(ReadU8(sub), 2);
        SeekStream(sub, 3);
        EXPECT_EQ(ReadU8(sub), 5);
        EXPECT_EQ(StreamData(sub)[0], 2);
        CloseStream(sub);
        EXPECT_EQ(handler->cachedFree[kCachedSubStream], 1);
    }), 0);
    Close(s);
    s = Memory(bytes);
    // The window would end at 6 + 4 = 10, past the parent's 8 bytes.
    EXPECT_EQ(Call([&] { OpenSubStream(handler, s, 6, 4, false); }), kErrBadFontData);
}

// A callback stream over a buffer that counts the callbacks.
struct CallbackSource {
    std::vector<uint8_t> bytes;
    int calls = 0;
    bool fail = false;
    // The stream hands back the user pointer given at opening, which is how this static function
    // finds its source. Failed calls are counted too.
    static int32_t Read(void* user, void* destination, int32_t offset, int32_t length) {
        auto* self = static_cast<CallbackSource*>(user);
        self->calls++;
        if (self->fail) return -1;
        std::memcpy(destination, self->bytes.data() + offset, size_t(length));
        return length;
    }
};

TEST_F(StreamTest, CallbackSubStreamsReadAheadThroughTheirCache) {
    CallbackSource source;
    for (int i = 0; i < 2000; ++i) source.bytes.push_back(uint8_t(i * 7));
    int32_t error = 0;
    InputStream* s = OpenCallbackStream(handler, &source, CallbackSource::Read, 2000, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Call([&] {
        InputStream* sub = OpenSubStream(handler, s, 100, 1500, false);
        EXPECT_EQ(source.calls, 1);
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(ReadU8(sub), uint8_t((100 + i) * 7)) << i;
        // 1500 bytes take three fills, of 512, 512 and 476 bytes.
        EXPECT_LE(source.calls, 4);  // 512-byte fills, not one call per byte
        SeekStream(sub, 0);
        EXPECT_EQ(ReadU16(sub), ((100 * 7) & 0xFF) << 8 | ((101 * 7) & 0xFF));
        CloseStream(sub);
        // Without a cache the stream reads exactly what is asked.
        EXPECT_EQ(ReadU32(s), 0x00070E15u);
        // Asking for the data as a whole loads the callback stream into memory, which the changed
        // kind confirms.
        EXPECT_EQ(StreamData(s)[1999], uint8_t(1999 * 7));
        EXPECT_EQ(s->kind, kStreamLoadedWhole);
    }), 0);
    Close(s);
    s = OpenCallbackStream(handler, &source, CallbackSource::Read, 2000, &error);
    // The failure is switched on after opening, so that it is the read inside Call that meets it.
    source.fail = true;
    EXPECT_EQ(Call([&] { ReadU8(s); }), kErrReadFailed);
}

TEST(ScalerFrame, BadStreamLengthReportsAndDestroysTheHandler) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    uint8_t byte = 0;
    // Opening is a public operation of its own and destroys the handler when it fails, so the test
    // must not destroy it again.
    EXPECT_EQ(OpenMemoryStream(handler, &byte, -1, &error), nullptr);
    EXPECT_EQ(error, kErrBadFontData);
}

}  // namespace
