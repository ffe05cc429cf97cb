#include "framework/com/KRAutoRef.h"
#include "framework/com/KRNameMap.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Receives user as the Pairs to fill, and copies both parts into std::string so they outlast the
// call.
void Collect(cIKRString* first, const char* second, void* user) {
    static_cast<Pairs*>(user)->emplace_back(first->CStr(), second);
}

// Ignores the returned bool: a class without entries simply gives an empty list.
Pairs Connections(cIKRNameMap* map, const char* className) {
    Pairs pairs;
    map->EnumConnections(className, &Collect, &pairs);
    return pairs;
}

class NameMapTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running with an empty mMap.
    void SetUp() override { ASSERT_TRUE(mService->QueryInterface(cIKRNameMap::kIID, mMap.ReceiveVoid())); }
    // Declared before mMap, so the interface reference is dropped first at the end of a test.
    cKRAutoRef<cKRNameMapService> mService{new cKRNameMapService};
    cKRAutoRef<cIKRNameMap> mMap;
};

}  // namespace

TEST(NameMapSplit, SplitsClassFirstAndSecond) {
    struct Case {
        const char* text;
        const char* className;
        const char* first;
        const char* second;
    } cases[] = {
        {"CN_DBSDF://2/C:\\Games\\Data", "CN_DBSDF", "2", "C:\\Games\\Data"},
        {"CN_PRF://a/b/c", "CN_PRF", "a", "b"},  // a second part never holds "/"
        {"CN_PRF://a", "CN_PRF", "a", ""},
        {"plain", "plain", "", ""},
        {"://x/y", "", "x", "y"},
    };
    for (const Case& c : cases) {
        // The class ends at "://" and the first part at the next "/". Backslashes don't separate,
        // so a Windows path stays whole; without "://" the entire text is the class.
        auto connection = cKRNameMapService::Split(c.text);
        EXPECT_EQ(connection.className, c.className) << c.text;
        EXPECT_EQ(connection.first, c.first) << c.text;
        EXPECT_EQ(connection.second, c.second) << c.text;
    }
}

TEST_F(NameMapTest, KeepsDuplicatesInOrderAndComparesClassNamesWithCase) {
    EXPECT_TRUE(mMap->AddConnection("CN_PRF://1/one"));
    EXPECT_TRUE(mMap->AddConnection("CN_PRF://2/two"));
    EXPECT_TRUE(mMap->AddConnection("CN_PRF://1/one"));
    EXPECT_TRUE(mMap->AddConnection("cn_prf://9/nine"));
    EXPECT_EQ(Connections(mMap, "CN_PRF"), (Pairs{{"1", "one"}, {"2", "two"}, {"1", "one"}}));
    EXPECT_EQ(Connections(mMap, "cn_prf"), (Pairs{{"9", "nine"}}));
    // Enumerating without a callback is refused, even though the class has entries.
    EXPECT_FALSE(mMap->EnumConnections("CN_PRF", nullptr, nullptr));
}

TEST_F(NameMapTest, FindsTheFirstMatchingFirstPart) {
    mMap->AddConnection("CN_DBSDF://2/first");
    mMap->AddConnection("CN_DBSDF://2/second");
    cKRString out("untouched");
    EXPECT_TRUE(mMap->FindConnection("CN_DBSDF", "2", &out));
    // Two entries share the first part "2"; the one added earlier wins.
    EXPECT_STREQ(out.CStr(), "first");
    out = "untouched";
    // An unknown first part, an unknown class and a null class all fail, and none of them may
    // write to out.
    EXPECT_FALSE(mMap->FindConnection("CN_DBSDF", "3", &out));
    EXPECT_FALSE(mMap->FindConnection("CN_NONE", "2", &out));
    EXPECT_FALSE(mMap->FindConnection(nullptr, "2", &out));
    EXPECT_STREQ(out.CStr(), "untouched");
}

TEST_F(NameMapTest, MakesConnectionTextWithoutTouchingTheStore) {
    cKRString first("a"), second("b"), out;
    EXPECT_TRUE(mMap->MakeConnectionText("CN_PRF", &first, &second, &out));
    EXPECT_STREQ(out.CStr(), "CN_PRF://a/b");
    EXPECT_FALSE(mMap->MakeConnectionText(nullptr, &first, &second, &out));
    EXPECT_TRUE(Connections(mMap, "CN_PRF").empty());
}

TEST_F(NameMapTest, RemovesOneConnectionOrAWholeClassAndLeavesTheStoreOtherwise) {
    mMap->AddConnection("CN_PRF://1/one");
    mMap->AddConnection("CN_PRF://1/one");
    mMap->AddConnection("CN_X://1/x");
    // Text with "://" must match the second part too, so "1/other" removes nothing.
    EXPECT_FALSE(mMap->RemoveConnection("CN_PRF://1/other"));
    EXPECT_FALSE(mMap->RemoveConnection("CN_NONE"));
    // Takes away one of two equal entries, not both.
    EXPECT_TRUE(mMap->RemoveConnection("CN_PRF://1/one"));
    EXPECT_EQ(Connections(mMap, "CN_PRF"), (Pairs{{"1", "one"}}));
    // A bare class name removes all entries of that class and leaves CN_X alone.
    EXPECT_TRUE(mMap->RemoveConnection("CN_PRF"));
    EXPECT_TRUE(Connections(mMap, "CN_PRF").empty());
    EXPECT_EQ(Connections(mMap, "CN_X").size(), 1u);
}
