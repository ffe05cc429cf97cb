/*
 * Checks the queries for system version, memory, names, version strings and processor. The
 * functions that take their input as an argument get fixed values and exact answers, while calls
 * that ask the running machine are mostly held to loose properties, such as a total above zero.
 * cKRVersionInfo takes no table argument: the test installs one through KRSetVersionTable and then
 * constructs the object. The last round installs null, so no table stays behind for later tests.
 */
#include "framework/files/KRSystemInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemInfo, VersionTextOfTheSystemVersionWord) {
    // The low byte is the major number and the next byte the minor one, so 0x00000105 reads as
    // 5.1. The top bit drops NT from the text, and the 0x0A00 in the second word's upper half
    // leaves no trace in it.
    struct Case {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0x00000105, "Windows NT 5.1"},
        {0x0A000006, "Windows NT 6.0"},
        {0x80000004, "Windows 4.0"},
    };
    for (const Case& c : cases) {
        cKRString text;
        KRFormatSystemVersion(c.word, text);
        EXPECT_STREQ(text.CStr(), c.text) << std::hex << c.word;
    }
    cKRString text;
    EXPECT_TRUE(KRGetSystemVersionText(text));
    EXPECT_STREQ(text.CStr(), "Windows NT 5.1");
}

TEST(SystemInfo, MegabytesRiseToTheNextMultipleOfFour) {
    // Part megabytes count too: 511.5 MB gives 512, 513 MB goes on to 516, and zero stays zero.
    constexpr uint64_t kMB = 1u << 20;
    struct Case {
        uint64_t bytes;
        uint32_t megabytes;
    } cases[] = {{511 * kMB + kMB / 2, 512}, {512 * kMB, 512}, {513 * kMB, 516}, {kMB, 4}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(KRMegabytesRoundedUp(c.bytes), c.megabytes) << c.bytes;
    uint32_t total = 0, available = 0;
    EXPECT_TRUE(KRGetMemoryStatus(total, available));
    EXPECT_GT(total, 0u);
    EXPECT_EQ(total % 4, 0u);
    EXPECT_LE(available, total);
}

TEST(SystemInfo, NamesFallBackWhenTheSystemFails) {
    cKRString name;
    EXPECT_FALSE(KRChooseComputerName(nullptr, name, nullptr));
    EXPECT_STREQ(name.CStr(), "localhost");
    // name still holds localhost here, so spare also proves that a call returning false writes its
    // output.
    EXPECT_FALSE(KRChooseComputerName(nullptr, name, "spare"));
    EXPECT_STREQ(name.CStr(), "spare");
    EXPECT_FALSE(KRChooseUserName(nullptr, name, nullptr));
    EXPECT_STREQ(name.CStr(), "");
    const std::string given = "ann";
    EXPECT_TRUE(KRChooseUserName(&given, name, "spare"));
    EXPECT_STREQ(name.CStr(), "ann");
    EXPECT_TRUE(KRChooseComputerName(&given, name, nullptr));
    EXPECT_STREQ(name.CStr(), "ann");
    EXPECT_TRUE(KRGetComputerName(name));
    EXPECT_GT(name.Length(), 0u);
}

TEST(SystemInfo, VersionQueriesNeedATranslation) {
    static const sKRVersionString strings[] = {
        {"FileDescription", "Keepall"}, {"FileVersion", "1.2.3"}, {nullptr, nullptr}};
    static const sKRVersionTable withTranslation = {true, 0x0409, 0x04b0, strings};
    static const sKRVersionTable withoutTranslation = {false, 0, 0, strings};
    cKRString value;
    {
        KRSetVersionTable(&withTranslation);
        cKRVersionInfo info;
        EXPECT_TRUE(info.GetFileDescription(value));
        EXPECT_STREQ(value.CStr(), "Keepall");
        EXPECT_TRUE(info.GetFileVersion(value));
        EXPECT_STREQ(value.CStr(), "1.2.3");
        // The table has no such entry, and the failed query must clear value, which still holds
        // 1.2.3.
        EXPECT_FALSE(info.GetDebugVersion(value));
        EXPECT_STREQ(value.CStr(), "");
        EXPECT_TRUE(info.GetModulePath(value));
        EXPECT_GT(value.Length(), 0u);
    }
    // The cast gives both list elements one type, without which the range cannot be deduced.
    for (const sKRVersionTable* table : {&withoutTranslation, static_cast<const sKRVersionTable*>(nullptr)}) {
        KRSetVersionTable(table);
        cKRVersionInfo info;
        EXPECT_FALSE(info.GetFileDescription(value));
        EXPECT_FALSE(info.GetFileVersion(value));
        EXPECT_FALSE(info.GetDebugVersion(value));
    }
}

TEST(SystemInfo, ProcessorIdentification) {
    // Twelve characters are requested, so the zeroed thirteenth ends the string.
    char vendor[13] = {};
    EXPECT_EQ(KRGetProcessorVendorChars(vendor, 12), 1);
    cKRString text;
    EXPECT_TRUE(KRGetProcessorVendor(text));
    EXPECT_STREQ(text.CStr(), vendor);
    const uint16_t type = KRGetProcessorType();
    EXPECT_NE(type, 0xFFFF);
    EXPECT_EQ((type & kKRProcessorNotIntel) != 0, text != cKRString("GenuineIntel"));
    EXPECT_NE(KRGetProcessorFeatures() & (1u << 4), 0u);  // every x86-64 has a time-stamp counter
}

TEST(SystemInfo, GivenClocksTakeTheLoopMethodCappedAt150) {
    // 200 is cut to 150, giving 600000 cycles, while 10 passes unchanged and gives 40000.
    const sKRFrequency loop = KRMeasureProcessorSpeed(200);
    EXPECT_EQ(loop.cycles, 150u * 4000u);
    EXPECT_EQ(KRMeasureProcessorSpeed(10).cycles, 10u * 4000u);
    EXPECT_EQ(KRLoopCyclesOfFamily(3), 115u);
    EXPECT_EQ(KRLoopCyclesOfFamily(25), 38u);
    // Without clocks the time-stamp counter is counted for about 150 ms.
    EXPECT_GT(KRGetProcessorSpeed(), 0u);
}

}  // namespace
