/*
 * Checks allocation tracking by feeding allocations and frees in by hand, then reading either the
 * counters or the text files that WriteReport leaves in a temporary folder. Register comes first,
 * because it fills in the index that OnAlloc and OnFree take. Sites are told apart by call stack,
 * so the helper functions build stacks of a known shape and are kept out of the optimiser's reach.
 * Each report object numbers its files from 1 and measures deltas against its previous report.
 */
#include "framework/log/KRMemoryReport.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

TEST(MemoryReport, ParseFlags) {
    cKRMemoryReport report;
    // Words are combined in any case, and empty or unknown ones are skipped. NONE clears what came
    // before it, so "ALL;NONE;AppCAB" leaves 0x400. The App flags are the plain ones shifted left
    // by ten bits: CAB 0x1 becomes 0x400, and ALL 0x3F becomes 0xFC00.
    struct Case {
        const char* text;
        uint32_t flags;
    } cases[] = {
        {"cab;TABD", 0x9},  {"ALL;NONE;AppCAB", 0x400}, {"AppALL", 0xFC00}, {"objects;CACD", 0x10010},
        {"", 0},            {"CAB;bogus;;TACD", 0x21},  {"ALL", 0x3F},
    };
    for (const Case& c : cases) EXPECT_EQ(report.ParseFlags(c.text), c.flags) << c.text;
}

TEST(MemoryReport, TheExportedServiceIsArmedUntilDisarmed) {
    cIKRMemoryReport* service = __export__GetMemoryReport();
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->IsBusy());
    cKRMemoryReport own;
    EXPECT_TRUE(own.IsArmed());
    own.Disarm();
    EXPECT_FALSE(own.IsArmed());
    TempFolder folder;
    // Asks for every plain kind of report, so the empty folder below is due to Disarm and not to
    // missing flags.
    own.WriteReport(folder.Program("report").c_str(), 0x3F, nullptr, 0, 0, 5, false, nullptr, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Host()));
}

TEST(MemoryReport, IdBucketsFollowTheByteHash) {
    // h = (0x01 ^ 0x80) = 0x81; then (0x81 << 5) ^ 0x02, (.. << 5) ^ 0x03, (.. << 5) ^ 0x04.
    uint32_t h = 0x81;
    h = (h << 5) ^ 0x02;
    h = (h << 5) ^ 0x03;
    h = (h << 5) ^ 0x04;
    // The id's bytes are taken lowest first: 0x81, 0x1022, 0x20443, 0x408864. A bucket count of 0
    // returns the hash itself; with 97 buckets the result is 4229220 % 97 = 20.
    EXPECT_EQ(cKRMemoryTracker::IdBucket(0x04030201, 0), h);
    EXPECT_EQ(cKRMemoryTracker::IdBucket(0x04030201, 97), h % 97);
}

// Allocators reach the report through a few frames of their own, which sites leave out:
// the eight frames nearest the report are dropped.
[[gnu::noipa]] void AllocatorFrames(cKRMemoryReport& report, int depth, int32_t index, int32_t size, int32_t id) {
    if (depth == 0)
        report.OnAlloc(index, size, id);
    else
        AllocatorFrames(report, depth - 1, index, size, id);
    // Something must follow the call, or the compiler could turn it into a jump and this frame
    // would vanish from the stack.
    asm volatile("" ::: "memory");
}

[[gnu::noipa]] void AllocateHere(cKRMemoryReport& report, int32_t index, int32_t size, int32_t id) {
    // Depths 7 down to 0 make eight frames, enough to fill the part that is dropped, so
    // AllocateHere itself stays in the site.
    AllocatorFrames(report, 7, index, size, id);
    asm volatile("" ::: "memory");
}

TEST(MemoryReport, CountsAllocationsPerModuleAndSite) {
    cKRMemoryReport report;
    int32_t plain = -1, sites = -1;
    // Register writes the module's index through the pointer, counting up from 0. Plain is
    // registered without site tracking, so it keeps totals only.
    report.Register("Plain", &plain, false, false, 0, nullptr);
    report.Register("Sites", &sites, true, true, 16, nullptr);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(sites, 1);
    // One call in a loop gives all three allocations the same return addresses, and so a single
    // site.
    for (int32_t id = 10; id < 13; ++id) AllocateHere(report, sites, 100, id);
    report.OnAlloc(plain, 7, 1);
    report.OnFree(sites, 100, 11);
    // An id below the site's first allocation changes the totals but not the site.
    report.OnFree(sites, 50, 5);
    const cKRMemoryTracker& tracker = *report.Trackers()[1];
    // 3 * 100 allocated, less 100 and 50 freed, leaves 150. totalBytes stays at 300, since frees
    // do not lower it.
    EXPECT_EQ(tracker.current.currentBytes, 150);
    EXPECT_EQ(tracker.current.allocations, 3);
    EXPECT_EQ(tracker.current.frees, 2);
    EXPECT_EQ(tracker.current.highestId, 12);
    EXPECT_EQ(tracker.current.totalBytes, 300);
    ASSERT_EQ(tracker.sites.size(), 1u);  // one call stack
    const sKRAllocationBlock& site = tracker.sites[0]->current;
    // Only the free of id 11 counts here, 300 - 100 = 200; id 5 lies below the site's firstId of
    // 10.
    EXPECT_EQ(site.currentBytes, 200);
    EXPECT_EQ(site.allocations, 3);
    EXPECT_EQ(site.frees, 1);
    EXPECT_EQ(site.firstId, 10);
    EXPECT_EQ(site.smallest, 100);
    EXPECT_EQ(site.largest, 100);
    EXPECT_EQ(report.Trackers()[0]->sites.size(), 0u);
    EXPECT_EQ(report.Trackers()[0]->current.currentBytes, 7);
}

// Has the same body as AllocateHere; only its place in the code differs, which is enough for a
// second site. The attribute also keeps the compiler from merging the two twins.
[[gnu::noipa]] void AllocateThere(cKRMemoryReport& report, int32_t index, int32_t size, int32_t id) {
    AllocatorFrames(report, 7, index, size, id);
    asm volatile("" ::: "memory");
}

// Both probes, called from here so that the test's own frame is the same for both: an
// optimiser unrolls a loop over the two into two call sites, whose return addresses would
// keep the sites apart. This frame's name matches the filter too.
[[gnu::noipa]] void AllocateWithBothProbes(cKRMemoryReport& report, int32_t index, int32_t size, int32_t firstId) {
    AllocateHere(report, index, size, firstId);
    AllocateThere(report, index, size, firstId + 1);
    asm volatile("" ::: "memory");
}

TEST(MemoryReport, FrameFiltersMergeSitesThatDifferOnlyInFilteredFrames) {
    cKRMemoryReport report;
    int32_t index = -1;
    report.Register("Heap", &index, true, false, 0, nullptr);
    AllocateWithBothProbes(report, index, 64, 1);
    ASSERT_EQ(report.Trackers()[0]->sites.size(), 2u);
    TempFolder folder;
    const std::string path = folder.Program("report.txt");
    // Matches AllocateHere, AllocateThere and AllocateWithBothProbes despite the capitals. With
    // those frames left out, both stacks are equal.
    const std::vector<std::string> filters = {"*ALLOCATE*"};
    report.WriteReport(path.c_str(), kKRMemoryCurrentBytes, nullptr, 0, 0, 5, false, nullptr, 0);
    report.WriteReport(path.c_str(), kKRMemoryCurrentBytes, &filters, 0, 0, 5, false, nullptr, 0);
    const std::string apart = testsupport::ReadHostFile(folder.HostPath("MemoryReport1_Heap_CurrentAllocBytes.txt"));
    const std::string merged = testsupport::ReadHostFile(folder.HostPath("MemoryReport2_Heap_CurrentAllocBytes.txt"));
    EXPECT_NE(apart.find(" #2 Heap"), std::string::npos) << apart;
    EXPECT_EQ(merged.find(" #2 Heap"), std::string::npos) << merged;
    // The merged site adds up its two parts, 64 + 64 = 128 bytes in 2 allocations, while smallest
    // and largest stay at 64.
    EXPECT_NE(merged.find("curBytes: 128, min/maxBytes: 64 64, curAlloc: 2, totAlloc: 2"), std::string::npos) << merged;
    EXPECT_EQ(merged.find("Allocate"), std::string::npos) << merged;
}

TEST(MemoryReport, TwoReportsWithoutChangeShowZeroDeltas) {
    cKRMemoryReport report;
    int32_t index = -1;
    report.Register("Heap", &index, true, true, 0, nullptr);
    for (int32_t id = 1; id <= 4; ++id) AllocateHere(report, index, 1 << 20, id);
    TempFolder folder;
    const std::string path = folder.Program("reports\\report.txt");
    sKRMemoryReportRow extra{"Textures", 3 << 20, 2, 0};
    report.WriteReport(path.c_str(), report.ParseFlags("CAB;CABD"), nullptr, 0, 0, 3, true, &extra, 1);
    // Nothing is allocated or freed between the two reports, so every delta in the second must be
    // zero.
    report.WriteReport(path.c_str(), report.ParseFlags("CAB;CABD;AppCAB"), nullptr, 0, 0, 0, true, &extra, 1);

    const std::string first = testsupport::ReadHostFile(folder.HostPath("reports/MemoryReport1.txt"));
    const std::string second = testsupport::ReadHostFile(folder.HostPath("reports/MemoryReport2.txt"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const std::string rule(76, '-');
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // file begins.
    EXPECT_EQ(first.rfind(rule + "\nAPP\n" + rule + "\n", 0), 0u) << first;
    // With no earlier report the delta equals the total, 4 MB. The last column is the average
    // size, 4194304 / 4 = 1048576.
    EXPECT_NE(first.find("Heap                         +4.00000MB         +4.00000MB       4  1048576.0"), std::string::npos)
        << first;
    EXPECT_NE(first.find("Textures                     +3.00000MB         +3.00000MB       2  1572864.0"), std::string::npos)
        << first;
    EXPECT_NE(second.find("Heap                         +4.00000MB         +0.00000MB       4  1048576.0"), std::string::npos)
        << second;
    EXPECT_NE(second.find("Textures                     +3.00000MB         +0.00000MB       2  1572864.0"), std::string::npos)
        << second;
    EXPECT_NE(second.find("Heap                         +4.00000MB         +0.00000MB       4       0\n"), std::string::npos)
        << second;
    EXPECT_NE(second.find("MACHINE MEMORY\n"), std::string::npos);
    // These figures depend on the machine, so only their form is checked.
    EXPECT_TRUE(std::regex_search(second, std::regex("PMem Total +[0-9]+\\.[0-9]{5}MB\n")));
    // The first report's summary of the biggest sites; the second has none (site limit 0).
    EXPECT_NE(first.find("Module: Heap\n" + rule + "\n #1 Heap        +4.00014MB bytes (100% of total, 4 allocations)"),
              std::string::npos)
        << first;
    EXPECT_EQ(second.find("Module: Heap"), std::string::npos);

    const std::string deltas = testsupport::ReadHostFile(folder.HostPath("reports/MemoryReport2_Heap_CurrentAllocByteDeltas.txt"));
    // Bytes and counts are differences and drop to 0, but the smallest and largest sizes are not
    // subtracted and still show 1048576.
    EXPECT_NE(deltas.find(" #1 Heap        +0.00000MB bytes (0% of total, 0 allocations) allocated here:\n"
                          "id: 1, curBytes: 0, min/maxBytes: 1048576 1048576, curAlloc: 0, totAlloc: 0, totBytes: 0\n"),
              std::string::npos)
        << deltas;
    const std::string current = testsupport::ReadHostFile(folder.HostPath("reports/MemoryReport1_Heap_CurrentAllocBytes.txt"));
    // With details, the frames name this test's allocating function with its source text.
    EXPECT_NE(current.find("AllocateHere"), std::string::npos) << current;
    EXPECT_NE(current.find("AllocatorFrames"), std::string::npos) << current;
    EXPECT_NE(current.find("MemoryReportTest.cpp("), std::string::npos) << current;
    // (This test's own frame: descriptions are cached per address, with or without source.)
    EXPECT_NE(current.find("for (int32_t id = 1; id <= 4; ++id) AllocateHere(report, index, 1 << 20, id);"),
              std::string::npos)
        << current;
    // AppCAB was asked for in the second report only, and gets a file of its own with "App" in the
    // name.
    EXPECT_TRUE(std::filesystem::exists(folder.HostPath("reports/MemoryReport2_Heap_App_CurrentAllocBytes.txt")));
}

}  // namespace
