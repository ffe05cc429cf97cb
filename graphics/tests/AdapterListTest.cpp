/*
 * Checks three adapter helpers with plain data and callbacks, so no graphics device is needed.
 * Choosing adapters must keep their order and stop at six, matching a monitor must yield an index
 * or -1, and comparing identifier lists must notice a changed order or length.
 */
#include "graphics/device/KRGraphic4AdapterList.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace nKRGraphic4;

TEST(ChooseDeviceAdapters, AtMostSixAndFailingAdaptersLeftOut) {
    struct Case {
        const char* name;
        uint32_t count;
        std::set<uint32_t> noCaps, failingInit;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"eight adapters", 8, {}, {}, {0, 1, 2, 3, 4, 5}},
        {"adapter 1 without caps", 2, {1}, {}, {0}},
        {"adapter 0 fails to initialise", 3, {}, {0}, {1, 2}},
        {"none", 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> initialised;
        // The second callback notes each index before it answers, so the loop below can show that
        // no adapter without caps was ever initialised.
        const auto adapters = ChooseDeviceAdapters(
            c.count, [&](uint32_t i) { return !c.noCaps.count(i); },
            [&](uint32_t i) { return initialised.push_back(i), !c.failingInit.count(i); });
        EXPECT_EQ(adapters, c.expected);
        for (uint32_t i : initialised) EXPECT_FALSE(c.noCaps.count(i)) << "initialised without caps: " << i;
    }
}

TEST(FindDeviceForMonitor, WindowMonitorPicksTheDevice) {
    int a = 0, b = 0, elsewhere = 0;
    void* monitors[] = {&a, &b};
    EXPECT_EQ(FindDeviceForMonitor(monitors, &b, false), 1);
    EXPECT_EQ(FindDeviceForMonitor(monitors, &a, false), 0);
    // The flag set to true gives -1 although the monitor is in the list.
    EXPECT_EQ(FindDeviceForMonitor(monitors, &b, true), -1);
    EXPECT_EQ(FindDeviceForMonitor(monitors, nullptr, false), -1);
    EXPECT_EQ(FindDeviceForMonitor(monitors, &elsewhere, false), -1);
}

TEST(AdaptersUnchanged, SameCountAndIdentifiers) {
    const GUID one{1, 2, 3, {4}};
    const GUID two{5, 6, 7, {8}};
    const GUID same[] = {one, two};
    const GUID swapped[] = {two, one};
    const GUID fewer[] = {one};
    EXPECT_TRUE(AdaptersUnchanged(same, same));
    // The same identifiers in another order count as a change.
    EXPECT_FALSE(AdaptersUnchanged(swapped, same));
    EXPECT_FALSE(AdaptersUnchanged(fewer, same));
}

}  // namespace
