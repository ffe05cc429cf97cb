/*
 * Checks the text form of keyboard accelerators at two levels: single lines through
 * BQParseKeyAcceleratorLine, and a whole record through the resource factory. The line test
 * compares the parsed bindings with expected ones by position, so the order of the output matters
 * as well as its content. The record test builds a resource from an in-memory record and reads it
 * back through a visitor, because Enumerate hands the bindings out by callback.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/persist/BQWinKeyAcceleratorRes.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct sCase {
    const char* line;
    std::vector<sBQKeyAcceleratorBinding> expected;
};

// The code is a key number plus modifier bits: control is 0x20000 and control, shift and alt
// together are 0x70000, so all three with Q (0x51) make 0x70051.
sBQKeyAcceleratorBinding Bind(int32_t code, int32_t command, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0) {
    return {code, {command, {p1, p2, p3}}};
}

std::vector<sBQKeyAcceleratorBinding> AllOf(int32_t key, int32_t command) {
    std::vector<sBQKeyAcceleratorBinding> out;
    // This is the order in which a line with "all" must yield its eight modifier combinations. It
    // is not numeric: 0x60000 comes before 0x50000.
    for (int32_t m : {0, 0x20000, 0x10000, 0x30000, 0x40000, 0x60000, 0x50000, 0x70000})
        out.push_back(Bind(key + m, command));
    return out;
}

class Collector final : public cIBQWinKeyAcceleratorVisitor {
public:
    void OnAccelerator(int32_t code, const sBQKeyAcceleratorEntry& entry) override { seen.push_back({code, entry}); }
    std::vector<sBQKeyAcceleratorBinding> seen;
};

}  // namespace

TEST(KeyAcceleratorText, ReadsTheLinesOfTheTable) {
    // A modifier with no key after it is the key itself, so "shift" gives 16. In "control = = 0x8"
    // the first sign is the key 187 and the second the separator. "7" is the digit key, but "65"
    // is a key code. Parameters follow C notation and stop after three: "-1 010 7 9" gives -1, 8
    // and 7. A command without 0x, as in "a = 12", yields no binding.
    const sCase cases[] = {
        {"control s = 0x00001234", {Bind(0x20053, 0x1234)}},
        {"s control up = 0x1234 5", {Bind(0x10020053, 0x1234, 5)}},
        {"shift = 0x10", {Bind(16, 0x10)}},
        {"control = 0x1", {Bind(17, 1)}},
        {"alt = 0x1", {Bind(18, 1)}},
        {"all f5 = 0x20", AllOf(116, 0x20)},
        {"a down = 0x1", {Bind(0x41, 1)}},
        {"down = 0x1", {Bind(40, 1)}},
        {"up = 0x1", {Bind(38, 1)}},
        {"backspace = 0x2", {Bind(8, 2)}},
        {"escape = 0x2", {Bind(27, 2)}},
        {"numpad7 = 0x3", {Bind(103, 3)}},
        {"numpad* = 0x3", {Bind(106, 3)}},
        {"f12 = 0x4", {Bind(123, 4)}},
        {"  Control Shift Alt Q  =  0x5 -1 010 7 9", {Bind(0x70051, 5, -1, 8, 7)}},
        {"semicolon = 0x6", {Bind(186, 6)}},
        {"[ = 0x6", {Bind(219, 6)}},
        {"0x70 = 0x6", {Bind(0x70, 6)}},
        {"65 = 0x6", {Bind(65, 6)}},
        {"7 = 0x6", {Bind('7', 6)}},
        {"control = = 0x8", {Bind(0x20000 + 187, 8)}},
        {"a = 0x1 \"comment 3 4\"", {Bind(0x41, 1)}},
        {"a = 0x1 x2 2", {Bind(0x41, 1, 2)}},
        {"a = 12", {}},
        {"a 0x1", {}},
        {"; a = 0x1", {}},
        {"// a = 0x1", {}},
        {"a", {}},
        {"gibberish = 0x1", {}},
    };
    for (const sCase& c : cases) {
        std::vector<sBQKeyAcceleratorBinding> got;
        BQParseKeyAcceleratorLine(c.line, got);
        // Must stop the test on a mismatch, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.line;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.expected[i].code) << c.line << " #" << i;
            EXPECT_EQ(got[i].entry, c.expected[i].entry) << c.line << " #" << i;
        }
    }
}

TEST(KeyAcceleratorResource, ReadsARecordKeepsTheFirstOfTwoDefinitionsAndEnumeratesInOrder) {
    // Mixes the three line endings, blank lines and a comment, and leaves the last line
    // unterminated. Key a is defined twice.
    const std::string text = "\r\n; accelerators\r\nz = 0x3\n\n\na = 0x1\r\na = 0x2\rcontrol a = 0x4";
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::vector<uint8_t>(text.begin(), text.end())));

    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(cBQWinKeyAcceleratorResFactory::Create()->QueryInterface(cIKRPersistResourceFactory::kIID,
                                                                        factory.ReceiveVoid()));
    cKRAutoRef<cIBQWinKeyAcceleratorRes> other;
    EXPECT_FALSE(factory->CreateResource(0x1234, cIBQWinKeyAcceleratorRes::kIID, other.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(other);

    record->SetKey(cKRResKey(cBQWinKeyAcceleratorRes::kType, 0, 1));
    cKRAutoRef<cIBQWinKeyAcceleratorRes> table;
    ASSERT_TRUE(factory->CreateFromRecordDefault(record.Get(), cIBQWinKeyAcceleratorRes::kIID, table.ReceiveVoid()));
    Collector collector;
    EXPECT_TRUE(table->Enumerate(&collector));
    ASSERT_EQ(collector.seen.size(), 3u);
    // Enumeration goes by ascending code, not by place in the text: 0x41 precedes 0x5a although z
    // was defined first.
    EXPECT_EQ(collector.seen[0].code, 0x41);
    EXPECT_EQ(collector.seen[0].entry.command, 1);
    EXPECT_EQ(collector.seen[1].code, 0x5a);
    EXPECT_EQ(collector.seen[2].code, 0x20041);

    cKRString name;
    EXPECT_TRUE(table->GetClassName(&name));
    EXPECT_STREQ(name.CStr(), "cBQWinKeyAcceleratorRes");
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(table->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    cKRAutoRef<cMemoryTestRecord> target;
    target.Adopt(new cMemoryTestRecord(1));
    EXPECT_FALSE(factory->WriteResource(resource, target.Get()));
}
