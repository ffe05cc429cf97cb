// The chunked-body decoder on its own: each message is fed whole and one byte at a time,
// and both must give the same status and body.
#include "content/net/BQHTTPChunkDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using eStatus = cBQHTTPChunkDecoder::eStatus;

struct sOutcome {
    eStatus status;
    std::string body;
    std::string faultField;
    bool sinkRefused;
};

sOutcome Decode(const std::string& message, size_t piece, int64_t limit, bool sinkRefuses = false) {
    cBQHTTPChunkDecoder decoder(limit);
    std::string body;
    const auto sink = [&](const char* data, size_t size) {
        if (sinkRefuses) return false;
        body.append(data, size);
        return true;
    };
    for (size_t at = 0; at < message.size() && decoder.Status() == eStatus::kNeedMore; at += piece)
        decoder.Feed(std::string_view(message).substr(at, piece), sink);
    return {decoder.Status(), body, decoder.Fault().field, decoder.SinkRefused()};
}

}  // namespace

TEST(HTTPChunkDecoder, DecodesOrRefusesAlikeWhereverTheBytesAreCut) {
    const std::string longLine(1025, '0');
    const std::string longestLine = std::string(1023, '0') + "5";
    const struct {
        const char* what;
        std::string message;
        eStatus status;
        std::string body;
        const char* fault;
    } cases[] = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", eStatus::kDone, "hello", ""},
        {"extensions and a trailer", "4;x=1\r\nWiki\r\nA\r\npedia is 1\r\n0\r\nX-T: 1\r\n\r\n", eStatus::kDone,
         "Wikipedia is 1", ""},
        {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", eStatus::kDone, "0123456789", ""},
        {"bytes after the end are left", "1\r\na\r\n0\r\n\r\nGET /", eStatus::kDone, "a", ""},
        {"cut in the data", "5\r\nhel", eStatus::kNeedMore, "hel", ""},
        {"no trailer yet", "1\r\na\r\n0\r\n", eStatus::kNeedMore, "a", ""},
        {"not a size", "zz\r\n", eStatus::kFault, "", "chunk size"},
        {"empty size line", "\r\n", eStatus::kFault, "", "chunk size"},
        {"chunk without its CR LF", "3\r\nabcX\r\n", eStatus::kFault, "abc", "chunk end"},
        {"size line too long", longLine + "\r\n", eStatus::kFault, "", "chunk size line"},
        {"size line too long, no end yet", longLine + "0", eStatus::kFault, "", "chunk size line"},
        {"longest size line", longestLine + "\r\nhello\r\n0\r\n\r\n", eStatus::kDone, "hello", ""},
        {"beyond the limit", "11\r\n", eStatus::kFault, "", "chunk size"},
        {"beyond the limit in all", "8\r\n01234567\r\n9\r\n", eStatus::kFault, "01234567", "chunk size"},
        {"huge size", "FFFFFFFFFFFFFFFFFFFF\r\n", eStatus::kFault, "", "chunk size"},
        {"trailer too long", "0\r\n" + std::string(70000, 'x'), eStatus::kFault, "", "chunk trailer"},
    };
    for (const auto& c : cases) {
        for (size_t piece : {c.message.size() + 1, size_t(1), size_t(7)}) {
            const sOutcome got = Decode(c.message, piece, 16);
            EXPECT_EQ(got.status, c.status) << c.what << ", pieces of " << piece;
            EXPECT_EQ(got.body, c.body) << c.what << ", pieces of " << piece;
            EXPECT_EQ(got.faultField, c.fault) << c.what << ", pieces of " << piece;
            EXPECT_FALSE(got.sinkRefused) << c.what;
        }
    }
}

TEST(HTTPChunkDecoder, ASinkThatRefusesStopsTheBody) {
    const sOutcome got = Decode("5\r\nhello\r\n0\r\n\r\n", 100, 16, true);
    EXPECT_EQ(got.status, eStatus::kFault);
    EXPECT_EQ(got.faultField, "chunk data");
    EXPECT_TRUE(got.sinkRefused);
}

TEST(HTTPChunkDecoder, AsksForTheRestOfTheChunkAndItsLineEnd) {
    cBQHTTPChunkDecoder decoder(1 << 20);
    const auto sink = [](const char*, size_t) { return true; };
    EXPECT_EQ(decoder.Wanted(65536), 65536u);
    decoder.Feed("100\r\nab", sink);
    EXPECT_EQ(decoder.Wanted(65536), 0x100u - 2 + 2);
    EXPECT_EQ(decoder.Wanted(10), 10u);
}
