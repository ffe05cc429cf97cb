/*
 * Checks address description, module lookup, source-line reading and memory counters against the
 * running test program itself. CaptureProbe records a real call address and stores its line in
 * gProbeLine, and Describe turns the address into text to compare. Descriptions are cached and the
 * symbol reader is a switch for the whole process, so tests empty the cache when they need fresh
 * text and turn the reader back on afterwards.
 */
#include "framework/log/KRDebugHelp.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

int gProbeLine = 0;

// Returns the address of its own call into the capture (the return address minus one, so
// the call's own line is named).
[[gnu::noinline]] uintptr_t CaptureProbe() {
    uintptr_t addresses[4];
    uint32_t count = 4;
    // Must stay directly above the call, because __LINE__ + 1 names the next line and the first
    // test expects that number in the description.
    gProbeLine = __LINE__ + 1;
    KRCaptureCallStack(addresses, count);  // the probe's line
    asm volatile("" ::: "memory");          // keeps the call from being a tail call
    return count ? addresses[0] - 1 : 0;
}

std::string Describe(uintptr_t address, bool fullPaths, bool withSource) {
    cKRString text;
    cKRAddressDescriber(fullPaths).Describe(text, address, withSource);
    return text.CStr();
}

TEST(DebugHelp, DescribesAFunctionWithItsFileLineAndSourceText) {
    // A description left by an earlier test would be returned from the cache in the form asked for
    // then.
    KRForgetAddressDescriptions();
    const uintptr_t probe = CaptureProbe();
    ASSERT_NE(probe, 0u);
    const std::string text = Describe(probe, false, true);
    const std::string expected = "DebugHelpTest.cpp(" + std::to_string(gProbeLine) + "): ";
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_NE(text.find("CaptureProbe"), std::string::npos) << text;
    EXPECT_NE(text.find("\nKRCaptureCallStack(addresses, count);  // the probe's line"), std::string::npos)
        << text;
    // The same address again gives the cached text, whatever form is asked.
    EXPECT_EQ(Describe(probe, true, false), text);
    KRForgetAddressDescriptions();
    // With the cache empty the new form takes effect: a full path starts with a slash, and without
    // source text there is no second line.
    const std::string full = Describe(probe, true, false);
    EXPECT_EQ(full.find('/'), 0u) << full;
    EXPECT_EQ(full.find('\n'), std::string::npos) << full;
}

TEST(DebugHelp, WithoutSymbolsADescriptionNamesTheModuleSegment) {
    KRSetDebugHelpEnabled(false);
    KRForgetAddressDescriptions();
    const uintptr_t probe = CaptureProbe();
    EXPECT_EQ(probe, 0u);  // no stacks without the reader either
    const std::string text = Describe(uintptr_t(&CaptureProbe), false, true);
    // Turn the reader on again and drop the text made without it, or later tests would get the
    // "unknown.cpp" form for this address.
    KRSetDebugHelpEnabled(true);
    KRForgetAddressDescriptions();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(unknown\.cpp\(\?\?\): 0x000[1-9]:0x[0-9a-f]{8,} /.*framework_log_tests)")))
        << text;
}

TEST(DebugHelp, ModuleSectionsAndTheModuleList) {
    cKRString path;
    uint32_t section = 0;
    uintptr_t offset = 0;
    const uintptr_t code = uintptr_t(&CaptureProbe);
    ASSERT_TRUE(KRGetModuleSection(code, path, section, offset));
    EXPECT_GE(section, 1u);
    EXPECT_NE(std::string(path.CStr()).find("framework_log_tests"), std::string::npos);

    int local = 0;
    // A stack address lies in no module, and the failed lookup overwrites the results of the
    // successful one above.
    EXPECT_FALSE(KRGetModuleSection(uintptr_t(&local), path, section, offset));
    EXPECT_EQ(section, 0u);
    EXPECT_STREQ(path.CStr(), "");

    tKRModuleList modules;
    ASSERT_TRUE(KRListModules(modules));
    bool holdsCode = false;
    // The base is compared first because the unsigned subtraction would wrap for an address below
    // it.
    for (const sKRModuleEntry& module : modules)
        holdsCode |= code >= module.base && code - module.base < module.size &&
                     std::string(module.name.CStr()) == "framework_log_tests";
    EXPECT_TRUE(holdsCode);
}

TEST(DebugHelp, ReadsASourceLineByIndex) {
    TempFolder folder;
    std::ofstream(folder.HostPath("lines.txt")) << "first\nsecond\r\nthird";
    cKRString file(folder.Program("lines.txt").c_str());
    cKRString text;
    // Indexes count from zero, so 1 is the second line and 3 is past the end; -4 gives the first
    // line. The carriage return of the second line is not part of the result.
    struct Case {
        int32_t index;
        bool found;
        const char* text;
    } cases[] = {{1, true, "second"}, {-4, true, "first"}, {2, true, "third"}, {3, false, ""}};
    for (const Case& c : cases) {
        text = "";
        EXPECT_EQ(KRReadSourceLine(c.index, text, file), c.found) << c.index;
        if (c.found) {
            EXPECT_STREQ(text.CStr(), c.text);
        }
    }
    EXPECT_FALSE(KRReadSourceLine(0, text, cKRString(folder.Program("missing.txt").c_str())));
}

TEST(DebugHelp, ProcessMemoryCounters) {
    cKRProcessMemoryInfo info;
    EXPECT_GT(info.GetWorkingSet(), 0u);
    EXPECT_GE(info.GetPeakWorkingSet(), info.GetWorkingSet());
    sKRProcessMemoryCounters copy;
    EXPECT_TRUE(info.Refresh(&copy));
    EXPECT_GT(copy.pageFileUsage, 0u);
    EXPECT_GE(copy.peakPageFileUsage, copy.pageFileUsage);
    EXPECT_FALSE(KRIsDebuggerPresent());
}

}  // namespace
