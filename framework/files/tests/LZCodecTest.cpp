/*
 * Checks an LZ codec at three levels: free functions that pack and unpack a stream, cKRLZCodec,
 * which puts a 4-byte length before that stream, and long-header functions for larger inputs.
 * Fixed bytes pin the format, generated data checks round trips, and damaged streams must give -1.
 * StreamBuilder tests the decoder without the compressor, and PlainCommands computes the
 * compressor's expected output by a plain search. The generators use fixed seeds, so a failure
 * repeats; adding or moving one random draw changes all the data after it.
 */
#include "framework/files/KRLZ.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The buffer has the worst-case size and is then cut to the bytes used. EXPECT_GE does not stop
// the test, so a failure is turned into an empty result instead of a huge resize.
Bytes Pack(const Bytes& source, bool fast = false) {
    Bytes packed(KRLZMaxPackedSize(uint32_t(source.size())));
    const int32_t size = KRLZPack(source.data(), uint32_t(source.size()), packed.data(), fast);
    EXPECT_GE(size, 0);
    packed.resize(size < 0 ? 0 : size_t(size));
    return packed;
}

// Decodes into an exactly sized buffer; -1 on failure.
int32_t Unpack(const Bytes& packed, Bytes& out, uint32_t capacity) {
    // out keeps capacity bytes even when the stream decodes to fewer; the decoded length is in the
    // return value alone.
    out.assign(capacity, 0);
    return KRLZUnpack(packed.data(), uint32_t(packed.size()), nullptr, out.data(), capacity);
}

struct PackCase {
    const char* name;
    Bytes input;
    Bytes packed;
};

// A stream is 0x10 0xFB, the unpacked size in three bytes with the high byte first, then commands.
// 0xFC to 0xFF ends it and carries 0 to 3 last literals, so abc is 0xFF and its three letters.
// 0xE1 is a literal run of (1 + 1) * 4 = 8 bytes.
TEST(LZCodec, PacksTheReferenceStreams) {
    // In 0x1B 0x02 the low two bits give 3 literals, the next three bits give length 6 + 3 = 9,
    // and the second byte gives offset 2 + 1 = 3, so 3 + 9 makes 12 bytes. In the long run, 0xC1
    // carries one literal, offset 0 + 1 and length 0x5E + 5 = 99, together 100 bytes.
    const std::vector<PackCase> cases = {
        {"empty", {}, {0x10, 0xFB, 0, 0, 0, 0xFC}},
        {"abc", FromText("abc"), {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}},
        {"eight literals", FromText("abcdefgh"),
         {0x10, 0xFB, 0, 0, 8, 0xE1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFC}},
        {"short match with literals", FromText("abcabcabcabc"),
         {0x10, 0xFB, 0, 0, 12, 0x1B, 0x02, 'a', 'b', 'c', 0xFC}},
        {"long run", Bytes(100, 0x41), {0x10, 0xFB, 0, 0, 100, 0xC1, 0, 0, 0x5E, 0x41, 0xFC}},
    };
    for (const PackCase& c : cases) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " normal"));
            const Bytes packed = Pack(c.input, fast);
            EXPECT_EQ(packed, c.packed);
            Bytes out;
            uint32_t consumed = 0;
            out.assign(c.input.size(), 0);
            EXPECT_EQ(KRLZUnpack(packed.data(), uint32_t(packed.size()), &consumed, out.data(),
                                 uint32_t(out.size())),
                      int32_t(c.input.size()));
            // The count of input bytes used includes the end command, so it equals the whole
            // stream here.
            EXPECT_EQ(consumed, packed.size());
            EXPECT_EQ(out, c.input);
        }
    }
}

TEST(LZCodec, CompressWritesTheRecordPrefix) {
    cKRLZCodec codec;
    Bytes record(codec.GetMaxCompressedSize(0));
    // 99 is a stale value that Compress must replace with the real length.
    uint32_t length = 99;
    ASSERT_TRUE(codec.Compress(nullptr, 0, record.data(), length));
    record.resize(length);
    // The prefix 0x0A counts the whole record, its own 4 bytes plus 6 of packed stream. It is
    // stored low byte first, unlike the size in the packed header.
    EXPECT_EQ(record, (Bytes{0x0A, 0, 0, 0, 0x10, 0xFB, 0, 0, 0, 0xFC}));
    EXPECT_EQ(codec.GetCompressedSize(record.data(), length), 10u);
    EXPECT_EQ(codec.GetUncompressedSize(record.data(), length), 0u);
    EXPECT_TRUE(codec.IsCompressed(record.data(), length));
    // Starts at 7 to show that an empty record sets the size to zero, even with a null output
    // buffer.
    uint32_t size = 7;
    EXPECT_TRUE(codec.Decompress(record.data(), length, nullptr, 0, size));
    EXPECT_EQ(size, 0u);
}

TEST(LZCodec, SizeQueries) {
    cKRLZCodec codec;
    EXPECT_EQ(codec.GetMaxCompressedSize(0), 1024u);
    // 2524 is one and a half times the input, 1500, plus the 1024 that an empty input also gets.
    EXPECT_EQ(codec.GetMaxCompressedSize(1000), 2524u);
    // Prefix and magic are present, but the size field is cut off, so the record does not count as
    // compressed and its unpacked size reads as 0.
    const uint8_t shortRecord[6] = {6, 0, 0, 0, 0x10, 0xFB};
    EXPECT_FALSE(codec.IsCompressed(shortRecord, sizeof shortRecord));
    EXPECT_EQ(codec.GetUncompressedSize(shortRecord, sizeof shortRecord), 0u);
    EXPECT_EQ(codec.GetCompressedSize(shortRecord, 3), 0u);
    const uint8_t notPacked[12] = {12, 0, 0, 0, 0x10, 0xFA, 0, 0, 1, 0xFD, 'x', 0};
    EXPECT_FALSE(codec.IsCompressed(notPacked, sizeof notPacked));
    // After magic 0x11 0xFB three bytes are skipped, the 9s here, and the size follows: 0, 0, 7.
    // No command comes after it, so these queries look at the header and not at the stream.
    const uint8_t alternate[12] = {12, 0, 0, 0, 0x11, 0xFB, 9, 9, 9, 0, 0, 7};
    EXPECT_TRUE(codec.IsCompressed(alternate, sizeof alternate));
    EXPECT_EQ(codec.GetUncompressedSize(alternate, sizeof alternate), 7u);
    cKRString version;
    codec.GetVersion(version);
    EXPECT_STREQ(version.CStr(), "0.90");
}

TEST(LZCodec, AnswersItsInterfaceAndDiesInLastRelease) {
    cKRLZCodec* codec = new cKRLZCodec;
    cIKRLZCodec* asCodec = nullptr;
    // A new object starts with no reference counted. This query and the next successful one add
    // one each, which is why the first Release leaves 1 and the second frees the object.
    ASSERT_TRUE(KRQueryInterface(codec, &asCodec));
    void* unknown = nullptr;
    ASSERT_TRUE(codec->QueryInterface(1, &unknown));
    EXPECT_EQ(unknown, static_cast<void*>(asCodec));
    void* other = nullptr;
    // An unknown id must add no reference, or the two releases below would not reach zero.
    EXPECT_FALSE(codec->QueryInterface(0x12345678, &other));
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(asCodec->Release(), 1u);
    EXPECT_EQ(asCodec->Release(), 0u);  // ASan reports a leak if this did not free it
}

TEST(LZCodec, AlternateMagicSkipsThreeBytes) {
    const Bytes normal = Pack(FromText("abcabcabcabc"));
    Bytes alternate = {0x11, 0xFB, 0xAA, 0xBB, 0xCC};
    // Only the magic is replaced and three filler bytes put in; the size field and the commands
    // are taken over from the normal stream.
    alternate.insert(alternate.end(), normal.begin() + 2, normal.end());
    Bytes a, b;
    ASSERT_EQ(Unpack(normal, a, 12), 12);
    ASSERT_EQ(Unpack(alternate, b, 12), 12);
    EXPECT_EQ(a, b);
}

// Inputs that exercise every command form: literals, near and far matches, long runs,
// distances past 16 KB and 64 KB, incompressible stretches.
Bytes GenerateCorpus(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    const char* words[] = {"texture", "mesh", "group", "instance", " ", "\n", "0x1C4A276C", "skin"};
    while (data.size() < size) {
        switch (random() % 6) {
        case 0:  // random bytes
            for (int i = 0, n = int(random() % 64); i < n; ++i) data.push_back(uint8_t(random()));
            break;
        case 1: {  // words
            for (int i = 0, n = int(random() % 32); i < n; ++i) {
                const char* w = words[random() % 8];
                data.insert(data.end(), w, w + std::strlen(w));
            }
            break;
        }
        case 2:  // a run, sometimes longer than the longest match
            // Up to 2999 equal bytes, while one match covers at most 1028, so long runs need
            // several matches.
            data.insert(data.end(), random() % 3000, uint8_t(random()));
            break;
        case 3:  // repeat something far back
            if (data.size() > 100) {
                // Distances go up to 140000, past the compressor's window of 131071, so some
                // repeats lie out of its reach.
                const size_t distance = 1 + random() % std::min<size_t>(data.size(), 140000);
                const size_t length = 3 + random() % 1200;
                const size_t from = data.size() - distance;
                // from stays fixed while data grows, so a length above the distance reads bytes
                // this loop has just added and repeats them.
                for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
            }
            break;
        case 4:  // short repeat nearby
            if (data.size() > 20) {
                const size_t distance = 1 + random() % 20;
                const size_t from = data.size() - distance;
                for (size_t i = 0, n = 3 + random() % 12; i < n; ++i) data.push_back(data[from + i]);
            }
            break;
        default:  // counting bytes, poorly compressible but structured
            for (int i = 0, n = int(random() % 200); i < n; ++i) data.push_back(uint8_t(i * 7));
            break;
        }
    }
    // The last piece usually overshoots the wanted size and is cut here.
    data.resize(size);
    return data;
}

TEST(LZCodec, RoundTripsGeneratedCorpora) {
    // The small sizes leave too little for a full match or run. 113 is one more than the longest
    // literal run, 1029 one more than the longest match, and 400000 lies well beyond the window.
    const size_t sizes[] = {1, 2, 3, 4, 5, 7, 113, 1029, 70000, 400000};
    uint32_t seed = 1;
    for (size_t size : sizes) {
        const Bytes input = GenerateCorpus(seed++, size);
        for (bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (fast ? " fast" : " normal"));
            cKRLZCodec codec;
            codec.SetFastMode(fast);
            Bytes record(codec.GetMaxCompressedSize(uint32_t(size)));
            uint32_t length = 0;
            ASSERT_TRUE(codec.Compress(input.data(), uint32_t(size), record.data(), length));
            // The 4 is the record's length prefix, which the worst case of the bare stream does
            // not include.
            ASSERT_LE(length, KRLZMaxPackedSize(uint32_t(size)) + 4);
            EXPECT_EQ(codec.GetCompressedSize(record.data(), length), length);
            EXPECT_EQ(codec.GetUncompressedSize(record.data(), length), size);
            Bytes out(size);
            uint32_t outSize = 0;
            ASSERT_TRUE(codec.Decompress(record.data(), length, out.data(), uint32_t(size), outSize));
            EXPECT_EQ(outSize, size);
            EXPECT_TRUE(out == input);
        }
    }
}

TEST(LZCodec, IncompressibleInputStaysWithinTheWorstCase) {
    std::mt19937 random(4242);
    // Noise is nearly all literals, which cost one command byte for a run of up to 112, so about
    // 450 bytes are added to these 50000.
    Bytes noise(50000);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    for (bool fast : {false, true}) {
        const Bytes packed = Pack(noise, fast);
        EXPECT_LE(packed.size(), KRLZMaxPackedSize(uint32_t(noise.size())));
        Bytes out;
        ASSERT_EQ(Unpack(packed, out, uint32_t(noise.size())), int32_t(noise.size()));
        EXPECT_TRUE(out == noise);
    }
}

TEST(LZCodec, FastModeTradesRatioForSpeed) {
    const Bytes input = GenerateCorpus(99, 200000);
    const Bytes normal = Pack(input, false);
    const Bytes fast = Pack(input, true);
    EXPECT_LT(normal.size(), input.size() / 2);
    // Fast mode does not enter the positions inside a match into the search chains, so later
    // searches see fewer candidates. The search is greedy, so this order of sizes holds for this
    // corpus and is not a law for every input.
    EXPECT_LE(normal.size(), fast.size());
}

TEST(LZCodec, RefusesInputsTheHeaderCannotDescribe) {
    cKRLZCodec codec;
    // The size field has three bytes and ends at 16777215, so one byte more cannot be written into
    // the header.
    Bytes input(size_t(kKRLZMaxUncompressedSize) + 1, 0);
    Bytes record(codec.GetMaxCompressedSize(uint32_t(input.size())));
    // The 5 must be cleared by the failing call; the free function below reports the same refusal
    // as -1.
    uint32_t length = 5;
    EXPECT_FALSE(codec.Compress(input.data(), uint32_t(input.size()), record.data(), length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KRLZPack(input.data(), uint32_t(input.size()), record.data(), true), -1);
    // The largest describable input still works.
    input.pop_back();
    ASSERT_TRUE(codec.Compress(input.data(), uint32_t(input.size()), record.data(), length));
    uint32_t size = 0;
    // Filled with 1 because the input is all zeros, so a byte the decoder left unwritten would
    // show.
    Bytes out(input.size(), 1);
    ASSERT_TRUE(codec.Decompress(record.data(), length, out.data(), uint32_t(out.size()), size));
    EXPECT_EQ(size, kKRLZMaxUncompressedSize);
    EXPECT_TRUE(out == input);
}

TEST(LZCodec, RejectsDamagedStreams) {
    // capacity is the room given to the decoder. It is 16 where the stream itself must cause the
    // failure, and smaller where the room must.
    struct Damaged {
        const char* name;
        Bytes packed;
        uint32_t capacity;
    };
    // In the offset cases, 0x01 0x01 writes one literal and then reaches back 2 bytes, and 0x00
    // 0x00 reaches back 1 with nothing written. 0x01 0x00 writes one literal and a match of 3, so
    // 4 bytes against a size or capacity of 3. The stream without an end command produces all 4 of
    // its bytes and must still fail.
    const std::vector<Damaged> cases = {
        {"shorter than a header", {0x10, 0xFB, 0, 0}, 16},
        {"alternate header cut short", {0x11, 0xFB, 0, 0, 0, 0, 0}, 16},
        {"no command at all", {0x10, 0xFB, 0, 0, 0}, 16},
        {"no end command", {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}, 16},
        {"literals past the end", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b'}, 16},
        {"run past the end", {0x10, 0xFB, 0, 0, 8, 0xE1, 'a', 'b', 'c'}, 16},
        {"match command cut short", {0x10, 0xFB, 0, 0, 10, 0xC1}, 16},
        {"offset before the start", {0x10, 0xFB, 0, 0, 4, 0x01, 0x01, 'a', 0xFC}, 16},
        {"offset at the start", {0x10, 0xFB, 0, 0, 3, 0x00, 0x00, 0xFC}, 16},
        {"size says more", {0x10, 0xFB, 0, 0, 4, 0xFF, 'a', 'b', 'c'}, 16},
        {"size says less", {0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'}, 16},
        {"size above capacity", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}, 2},
        {"match past the size", {0x10, 0xFB, 0, 0, 3, 0x01, 0x00, 'a', 0xFC}, 16},
        {"match past the capacity", {0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 'a', 0xFC}, 3},
        {"huge size", {0x10, 0xFB, 0xFF, 0xFF, 0xFF, 0xFC}, 16},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(Unpack(c.packed, out, c.capacity), -1);
    }
    cKRLZCodec codec;
    uint32_t size = 0;
    uint8_t out[16];
    // The length prefix is right, but the 4 bytes after it are one short of the smallest header.
    const uint8_t tinyRecord[8] = {8, 0, 0, 0, 0x10, 0xFB, 0, 0};
    EXPECT_FALSE(codec.Decompress(tinyRecord, sizeof tinyRecord, out, sizeof out, size));
}

TEST(LZCodec, EveryTruncationFailsCleanly) {
    const Bytes input = GenerateCorpus(7, 3000);
    const Bytes packed = Pack(input);
    // The output has full room, so lost input is the sole cause of failure. cut runs from an empty
    // stream to one that lacks its last byte, where nearly all the output can already be decoded.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        Bytes truncated(packed.begin(), packed.begin() + cut);
        Bytes out;
        EXPECT_EQ(Unpack(truncated, out, uint32_t(input.size())), -1) << "cut at " << cut;
    }
}

// A bounded mutation run over valid records: every result is a clean failure or exactly
// the header's size; the sanitizers catch any stray access.
TEST(LZCodec, MutatedRecordsStayInBounds) {
    std::mt19937 random(12345);
    for (int round = 0; round < 3; ++round) {
        const Bytes input = GenerateCorpus(100 + round, 4000);
        // The middle round packs in fast mode, so streams of both modes get damaged.
        const Bytes packed = Pack(input, round == 1);
        for (int trial = 0; trial < 1500; ++trial) {
            Bytes damaged = packed;
            // Changes start at offset 5, behind magic and size, so the damage reaches the command
            // decoder instead of stopping at the header. A random byte may equal the old one, so a
            // trial can still succeed.
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                damaged[5 + random() % (damaged.size() - 5)] = uint8_t(random());
            // At least the 5 header bytes remain, which the size comparison below reads.
            if (random() % 4 == 0) damaged.resize(5 + random() % (damaged.size() - 5));
            const uint32_t capacity = uint32_t(input.size() + random() % 64);
            Bytes out(capacity);
            uint32_t consumed = 0;
            const int32_t result = KRLZUnpack(damaged.data(), uint32_t(damaged.size()), &consumed,
                                              out.data(), capacity);
            if (result >= 0) {
                EXPECT_EQ(uint32_t(result), KRReadBigEndian(damaged.data() + 2, 3));
                EXPECT_LE(consumed, damaged.size());
            }
        }
    }
}

// Hand-made streams: commands written one by one, beside the bytes they must produce
// when copied one byte at a time.
struct StreamBuilder {
    // Run and Match append to both vectors in step, so the order of calls is the order of the
    // stream, and expected is what a correct decoder has written up to that point.
    Bytes commands;
    Bytes expected;

    // A literal run of count bytes (a multiple of 4, at most 112).
    void Run(uint32_t count, uint8_t seed) {
        // 112 gives 0xFB. The next multiple, 116, would give 0xFC, which is the end command, hence
        // the limit.
        commands.push_back(uint8_t(0xE0 + count / 4 - 1));
        for (uint32_t i = 0; i < count; ++i) Literal(uint8_t(seed + i * 37));
    }
    // A match of the smallest form that holds it, carrying literals (0-3) before it.
    void Match(uint32_t offset, uint32_t length, uint32_t literals) {
        // The stream stores the offset less one, so offset 1, the byte just written, is 0. Length
        // 3 fits the shortest form alone, so it needs an offset of at most 1024.
        const uint32_t d = offset - 1;
        if (length <= 10 && d < 1024) {
            // Two bytes hold 10 bits of distance, 3 of length and 2 of literal count. Offset 300,
            // length 5 and one literal make d = 0x12B: its high bits give 0x20, the length 0x08
            // and the literal 0x01, so the bytes are 0x29 0x2B.
            commands.push_back(uint8_t(((d >> 3) & 0x60) | ((length - 3) << 2) | literals));
            commands.push_back(uint8_t(d));
        } else if (length <= 67 && d < 16384) {
            // Three bytes: six bits of length from 4 to 67, so 67 gives 0xBF, then the literal
            // count in the top two bits above a 14-bit distance.
            commands.push_back(uint8_t(0x80 | (length - 4)));
            commands.push_back(uint8_t((literals << 6) | (d >> 8)));
            commands.push_back(uint8_t(d));
        } else {
            // Four bytes: 17 bits of distance and 10 of length from 5 to 1028. Length 1028 is
            // stored as 1023, which puts 0x0C into the first byte and 0xFF into the last.
            commands.push_back(uint8_t(0xC0 | ((d >> 16) & 1) << 4 | ((length - 5) >> 8) << 2 | literals));
            commands.push_back(uint8_t(d >> 8));
            commands.push_back(uint8_t(d));
            commands.push_back(uint8_t(length - 5));
        }
        // The literals follow the command bytes but are output before the match is copied, so the
        // offset counts back from behind them.
        for (uint32_t i = 0; i < literals; ++i) Literal(uint8_t(0xA0 + i));
        if (offset > expected.size()) {  // a damaged stream: nothing to expect
            // The length is still added, so the default header size stays consistent and the
            // offset is the one thing wrong with the stream.
            expected.resize(expected.size() + length);
            return;
        }
        // The source is looked up again for each byte, so a match may read what it has just
        // written: offset 1 repeats the last byte length times.
        for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - offset]);
    }
    void Literal(uint8_t byte) {
        commands.push_back(byte);
        expected.push_back(byte);
    }
    // The packed stream: header with the given size (the expected size by default), the
    // commands and an end command.
    Bytes Packed(int64_t size = -1) const {
        // A size given by the caller may differ from what the commands produce, which is how tests
        // make a header that lies.
        const uint32_t header = size < 0 ? uint32_t(expected.size()) : uint32_t(size);
        Bytes packed = {0x10, 0xFB, uint8_t(header >> 16), uint8_t(header >> 8), uint8_t(header)};
        packed.insert(packed.end(), commands.begin(), commands.end());
        packed.push_back(0xFC);
        return packed;
    }
};

// Every short offset against lengths around the word sizes, with and without literals,
// between literal runs long enough that the match is decoded far from either end.
TEST(LZCodec, MatchesCopyAsOneByteAtATime) {
    // The lengths include both sides of the form limits, 10 and 11, 67 and 68, and the longest
    // match, 1028.
    const uint32_t offsets[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23, 31, 32, 33, 63, 64, 65, 100};
    const uint32_t lengths[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 31, 32, 33, 48, 67, 68, 200, 1028};
    for (uint32_t offset : offsets)
        for (uint32_t length : lengths)
            for (uint32_t literals : {0u, 1u, 3u}) {
                StreamBuilder stream;
                // The first run puts 112 bytes in place, so even offset 100, and 101 in the second
                // match, reach written data.
                stream.Run(112, uint8_t(offset));
                stream.Match(offset, length, literals);
                // Follows without literals, so its source can lie in the bytes the first match has
                // just produced.
                stream.Match(offset + 1, length, 0);
                stream.Run(112, 7);
                stream.Run(112, 9);
                Bytes out;
                ASSERT_EQ(Unpack(stream.Packed(), out, uint32_t(stream.expected.size())),
                          int32_t(stream.expected.size()));
                ASSERT_TRUE(out == stream.expected)
                    << "offset " << offset << " length " << length << " literals " << literals;
            }
}

// Damage far from either end of the stream, where commands are decoded without
// re-checking each byte, must fail as cleanly as near the ends.
TEST(LZCodec, RejectsDamageInsideLongStreams) {
    struct Damaged {
        const char* name;
        Bytes packed;
    };
    // Offset 200 reaches back beyond the 112 + 3 + 2 = 117 bytes that are out when the second
    // match starts to copy.
    StreamBuilder reachesBefore;
    reachesBefore.Run(112, 1);
    reachesBefore.Match(4, 3, 0);
    reachesBefore.Match(200, 5, 2);  // 117 + 2 bytes written so far
    reachesBefore.Run(112, 2);
    StreamBuilder fine;
    fine.Run(112, 1);
    fine.Match(4, 40, 1);
    fine.Run(112, 2);
    fine.Run(112, 3);
    Bytes runPastInput = fine.Packed();
    // Header 5, first run 1 + 112, match command 3 and its literal 1. The last 20 bytes are the
    // second run's command and 19 of its 112 literals.
    runPastInput.resize(5 + 1 + 112 + 3 + 1 + 20);  // the second run is cut short
    // fine writes 153 bytes up to the end of its match and 265 up to the end of the second run. A
    // header size of 132 is therefore passed inside the match, and 203 inside that run.
    const std::vector<Damaged> cases = {
        {"offset before the start", reachesBefore.Packed()},
        {"match past the size", fine.Packed(112 + 20)},
        {"run past the size", fine.Packed(112 + 1 + 40 + 50)},
        {"run past the input", runPastInput},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        // Room for 4096 bytes keeps the capacity out of play, so the header size or the stream
        // must stop the decoder.
        EXPECT_EQ(Unpack(c.packed, out, 4096), -1);
    }
    Bytes out;
    // The undamaged stream decodes, which shows that the failures above come from the damage.
    EXPECT_EQ(Unpack(fine.Packed(), out, 4096), int32_t(fine.expected.size()));
}

TEST(LZCodec, BigEndianFields) {
    uint8_t bytes[4] = {};
    KRWriteBigEndian(bytes, 0x123456, 3);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[2], 0x56);
    // The last argument is the number of bytes: 0x123456 in 3 bytes is 12 34 56. Reading fewer
    // than were written gives the high bytes, as the 0xA1 below shows.
    EXPECT_EQ(KRReadBigEndian(bytes, 3), 0x123456u);
    KRWriteBigEndian(bytes, 0xA1B2C3D4, 4);
    EXPECT_EQ(KRReadBigEndian(bytes, 4), 0xA1B2C3D4u);
    EXPECT_EQ(KRReadBigEndian(bytes, 1), 0xA1u);
}

}  // namespace

namespace {

// The long header forms: each case a header in front of the command stream of "abcabcabc".
struct LongHeaderCase {
    const char* name;
    Bytes header;
    bool accepted;
};

}  // namespace

// The low bit of the first byte adds filler to skip, the 7s, and 0x80 widens the size from three
// bytes to four. In the short 0x90 case the first command byte, 0x0F, is taken as the last size
// byte, so the size reads as 0x90F = 2319, too much for the 9-byte output.
TEST(LZCodec, LongHeadersCarryTheirSizeField) {
    const Bytes text = FromText("abcabcabc");
    Bytes commands(KRLZMaxPackedSize(uint32_t(text.size())));
    // Returns the commands with their end command but without a header, so one command stream
    // serves every header below.
    const int32_t n = KRLZCompressCommands(text.data(), uint32_t(text.size()), commands.data(), false);
    ASSERT_GT(n, 0);
    commands.resize(size_t(n));
    const std::vector<LongHeaderCase> cases = {
        {"10FB", {0x10, 0xFB, 0, 0, 9}, true},
        {"11FB", {0x11, 0xFB, 7, 7, 7, 0, 0, 9}, true},
        {"90FB", {0x90, 0xFB, 0, 0, 0, 9}, true},
        {"91FB", {0x91, 0xFB, 7, 7, 7, 7, 0, 0, 0, 9}, true},
        {"90FB short", {0x90, 0xFB, 0, 0, 9}, false},
        {"12FB", {0x12, 0xFB, 0, 0, 9}, false},
        {"10FA", {0x10, 0xFA, 0, 0, 9}, false},
    };
    for (const LongHeaderCase& c : cases) {
        Bytes packed = c.header;
        packed.insert(packed.end(), commands.begin(), commands.end());
        Bytes out(text.size());
        const int32_t size = KRLZUnpackLong(packed.data(), uint32_t(packed.size()), nullptr, out.data(), uint32_t(out.size()));
        EXPECT_EQ(size, c.accepted ? int32_t(text.size()) : -1) << c.name;
        if (c.accepted) {
            EXPECT_EQ(out, text) << c.name;
        }
    }
}

TEST(LZCodec, PackLongChoosesTheHeaderBySize) {
    const Bytes small = FromText("short text");
    Bytes packed(KRLZLongMaxPackedSize(uint32_t(small.size())));
    ASSERT_GT(KRLZPackLong(small.data(), uint32_t(small.size()), packed.data(), false), 0);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 5), (Bytes{0x10, 0xFB, 0, 0, 10}));

    // 0x01000005 needs a fourth size byte, which selects the 0x90 header.
    const uint32_t big = (1u << 24) + 5;
    Bytes source(big);
    // The value changes about every 73 bytes, so the data is mostly short runs and packs well.
    for (uint32_t i = 0; i < big; ++i) source[i] = uint8_t((i * 7) >> 9);
    Bytes packedBig(KRLZLongMaxPackedSize(big));
    const int32_t n = KRLZPackLong(source.data(), big, packedBig.data(), true);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Bytes(packedBig.begin(), packedBig.begin() + 6), (Bytes{0x90, 0xFB, 0x01, 0, 0, 5}));
    Bytes out(big);
    EXPECT_EQ(KRLZUnpackLong(packedBig.data(), uint32_t(n), nullptr, out.data(), big), int32_t(big));
    EXPECT_TRUE(out == source);
    // The package records' decoder keeps the 3-byte form only.
    EXPECT_EQ(KRLZPack(source.data(), big, packedBig.data(), true), -1);
}

namespace {

// The compressor's search written out step by step, as plainly as it can be: every
// candidate of the 3-byte hash chain within the window, newest first, compared byte by
// byte. The compressor must give exactly these command streams.
Bytes PlainCommands(const Bytes& input, bool fast) {
    // The window is one less than the number of links: the slot of position c is taken again by c
    // + 131072, so a candidate within the window still has its own link.
    constexpr uint32_t kHeads = 65536, kLinks = 131072, kWindow = 131071, kLongest = 1028;
    const uint32_t n = uint32_t(input.size());
    // The hash reads two bytes ahead, so positions past the end count as zero for the last two of
    // the input.
    const auto at = [&](uint32_t i) -> uint32_t { return i < n ? input[i] : 0; };
    // The result stays below 65536. Different bytes can share a value: 00 01 00 and 00 00 10 both
    // give 0x10, so a candidate still has to be compared.
    const auto hash = [&](uint32_t p) { return ((at(p) << 8) | at(p + 2)) ^ (at(p + 1) << 4); };
    std::vector<int32_t> head(kHeads, -1), chain(kLinks, -1);
    // The old head becomes the link of p and p the new head, which makes a walk along the chain go
    // from newest to oldest.
    const auto enter = [&](uint32_t p) {
        chain[p % kLinks] = head[hash(p)];
        head[hash(p)] = int32_t(p);
    };
    Bytes out;
    uint32_t literalStart = 0;
    // Writes runs in multiples of 4 until at most 3 literals are left, which the next match or the
    // end command can carry. With 118 pending it writes 112, then 4, and leaves 2.
    const auto flushRuns = [&](uint32_t upTo) {
        while (upTo - literalStart > 3) {
            const uint32_t run = std::min((upTo - literalStart) & ~3u, 112u);
            out.push_back(uint8_t(0xE0 + run / 4 - 1));
            out.insert(out.end(), input.begin() + literalStart, input.begin() + literalStart + run);
            literalStart += run;
        }
    };
    uint32_t p = 0;
    while (p < n) {
        const uint32_t longest = std::min(n - p, kLongest);
        // Length 2 at cost 2 is a gain of zero, so the first match taken must save at least one
        // byte: 3 bytes at cost 2 pass, 4 bytes at cost 4 do not.
        uint32_t bestLength = 2, bestCost = 2, bestD = 0;
        bool found = false;
        // Once the best is as long as the longest match, nothing later can beat it.
        for (int32_t c = head[hash(p)]; c >= 0 && uint32_t(c) + kWindow >= p && bestLength < longest;
             c = chain[uint32_t(c) % kLinks]) {
            // A longer match must agree at this index, so one comparison rules out most losers.
            // The loop condition keeps bestLength below longest and the index inside the input.
            if (input[p + bestLength] != input[uint32_t(c) + bestLength]) continue;
            uint32_t count = 0;
            while (count < longest && input[p + count] == input[uint32_t(c) + count]) ++count;
            if (count <= bestLength) continue;
            const uint32_t d = p - uint32_t(c) - 1;
            // The cost is the number of command bytes of the smallest form that holds the match;
            // literals are not counted.
            const uint32_t cost = d < 1024 && count <= 10 ? 2 : d < 16384 && count <= 67 ? 3 : 4;
            // Equal gains keep the earlier find, which is the nearer one. The signed type matters,
            // because 3 bytes at cost 4 gain -1, which would wrap to a huge unsigned value.
            if (int64_t(count) - cost > int64_t(bestLength) - bestCost) {
                bestLength = count, bestCost = cost, bestD = d, found = true;
                if (count >= kLongest) break;
            }
        }
        // Entered after the search, or p would find itself as a candidate at distance zero.
        enter(p);
        if (!found || bestCost >= bestLength) {
            ++p;
            continue;
        }
        flushRuns(p);
        const uint32_t k = p - literalStart, d = bestD, length = bestLength;
        // A taken match is longer than its cost, so the 3-byte form has at least length 4 and the
        // 4-byte form at least 5, and the subtractions below cannot go under zero.
        if (bestCost == 2) {
            out.insert(out.end(), {uint8_t(((d >> 3) & 0xE0) + ((length - 3) << 2) + k), uint8_t(d)});
        } else if (bestCost == 3) {
            out.insert(out.end(), {uint8_t(0x80 + length - 4), uint8_t((k << 6) + (d >> 8)), uint8_t(d)});
        } else {
            out.insert(out.end(), {uint8_t(0xC0 + (((d >> 16) & 1) << 4) + (((length - 5) >> 8) << 2) + k),
                                   uint8_t(d >> 8), uint8_t(d), uint8_t(length - 5)});
        }
        out.insert(out.end(), input.begin() + literalStart, input.begin() + p);
        // Normal mode makes each position inside the match available to later searches, while fast
        // mode leaves them out. p itself is already in.
        if (!fast)
            for (uint32_t q = p + 1; q < p + length; ++q) enter(q);
        p += length;
        literalStart = p;
    }
    flushRuns(n);
    // After the flush 0 to 3 literals remain; their count goes into the low bits of the end
    // command.
    out.push_back(uint8_t(0xFC | (n - literalStart)));
    out.insert(out.end(), input.begin() + literalStart, input.end());
    return out;
}

// An empty alphabet means that any byte value may occur.
Bytes RandomBytes(uint32_t seed, size_t size, const Bytes& alphabet = {}) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = alphabet.empty() ? uint8_t(random()) : alphabet[random() % alphabet.size()];
    return bytes;
}

// Noise, then a copy of `length` bytes from `distance` back, then more noise.
Bytes RepeatAt(uint32_t distance, uint32_t length) {
    // The extra 64 bytes put the copy's source inside the noise, not at its very start. Shifting
    // the length by 20 bits keeps it clear of the distance, so each pair used here gets its own
    // seed.
    Bytes bytes = RandomBytes(distance ^ (length << 20), distance + 64);
    for (uint32_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    const Bytes tail = RandomBytes(length, 40);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Skewed words: long hash chains of short matches, where the search does most of its work.
Bytes Words(uint32_t seed, size_t size) {
    static const char* const kWords[] = {"the ", "texture ", "mesh ", "the mesh ", "group\n", "skin ", "a ", "hair "};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        // The smaller of two draws favours the front of the list: index 0 comes up 15 times in 64,
        // index 7 once.
        const char* word = kWords[std::min<uint32_t>(random() % 8, random() % 8)];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

// The compressor visits only the candidates that can win; every case here must still give
// the plain walk's stream, and decode back to its input.
TEST(LZCodec, CompressorGivesThePlainWalksStreams) {
    struct Case {
        std::string name;
        Bytes input;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"1 byte", {7}},
        {"2 bytes", {7, 7}},
        {"3 bytes", {7, 7, 7}},
        {"zeros past the longest match", Bytes(3000, 0)},
        {"zeros past the window", Bytes(140000, 0)},
        {"text", Words(1, 60000)},
        {"noise", RandomBytes(2, 20000)},
        {"four letters", RandomBytes(3, 12000, FromText("abcd"))},
        // These bytes hash alike in many different orders.
        {"colliding hashes", RandomBytes(4, 12000, {0x00, 0x01, 0x10, 0x11})},
        {"generated corpus", GenerateCorpus(5, 150000)},
    };
    // Each pair sits on both sides of a limit: 1024 and 16384 are the farthest offsets of the
    // 2-byte and 3-byte forms, and 131072 is just outside the window. The lengths do the same for
    // 10, 67 and the longest match of 1028.
    for (uint32_t distance : {1024u, 1025u, 16384u, 16385u, 131071u, 131072u})
        for (uint32_t length : {10u, 11u, 67u, 68u, 1028u, 1029u})
            cases.push_back({"repeat of " + std::to_string(length) + " at " + std::to_string(distance),
                             RepeatAt(distance, length)});
    // Matches that end at the input's end, at every short remainder.
    for (uint32_t size = 4; size <= 40; ++size)
        cases.push_back({"pattern of " + std::to_string(size), Bytes(Words(size, size))});

    for (const Case& c : cases) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(c.name + (fast ? " fast" : " normal"));
            const Bytes expected = PlainCommands(c.input, fast);
            Bytes commands(KRLZMaxPackedSize(uint32_t(c.input.size())));
            const int32_t size = KRLZCompressCommands(c.input.data(), uint32_t(c.input.size()), commands.data(), fast);
            ASSERT_GE(size, 0);
            commands.resize(size_t(size));
            // Equal streams prove the choice of matches, not just that they decode. A change to
            // the search rule, even in how ties are settled, has to be made in PlainCommands too.
            ASSERT_TRUE(commands == expected);
            const Bytes packed = Pack(c.input, fast);
            Bytes out;
            // The round trip goes through Pack, so the header is checked along with the commands.
            ASSERT_EQ(Unpack(packed, out, uint32_t(c.input.size())), int32_t(c.input.size()));
            ASSERT_TRUE(out == c.input);
        }
    }
}
