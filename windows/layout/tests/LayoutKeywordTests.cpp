/*
 * Checks the keyword table that turns script names into numbers, and the registry that pairs
 * control classes with interfaces and interfaces with appliers. The table is reached through a
 * handler, and handlers alive at the same time give out the same one. The registry is asked
 * through free functions while a handler is alive.
 */
#include "framework/readers/KRMarkupDictionary.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/tests/LayoutTestSupport.h"

namespace {

cKRAutoRef<cIKRWinScriptElement> NewHandler() {
    cKRAutoRef<cIKRWinScriptElement> handler;
    // Adopt takes the pointer over without counting, so the AddRef that follows supplies the
    // reference the holder later releases.
    handler.Adopt(static_cast<cIKRWinScriptElement*>(cKRWinLegacyHandler::Create()));
    handler->AddRef();
    return handler;
}

// The number of key, or 0xdead when the key is absent.
uint32_t Lookup(cIKRMarkupDictionary* dictionary, const char* key) {
    cKRAutoRef<cIKRVariant> value;
    if (!dictionary->Find(key, value.Receive())) return 0xdead;
    return value->GetUint32();
}

// An ASSERT in here leaves only this helper, not the test that called it.
void ExpectFullDictionary(cIKRMarkupDictionary* dictionary) {
    ASSERT_TRUE(dictionary);
    // The exact count catches keywords missing from the samples below; it has to follow when the
    // table grows or shrinks.
    EXPECT_EQ(static_cast<cKRMarkupDictionary*>(dictionary)->Count(), 410u);
    // The three spellings of center must find one entry, since case does not count. visible is no
    // key of this table, hence 0xdead.
    const std::vector<std::pair<const char*, uint32_t>> keys = {
        {"center", 0xf008},       {"CENTER", 0xf008},        {"cEnTeR", 0xf008},       {"clsid", 0xffffffff},
        {"iid", 0xfffffffe},      {"TovWinGen", 0x4386d516}, {"KRWinGen", 0x4386d516}, {"IKRWinGen", 0x5386d516},
        {"horizontal", 0xc02},    {"vertical", 0xc03},       {"KRWin", 0xe2ba00ee},    {"wparam", 0x110},
        {"winflag_pbuffvid", 0xf022}, {"winflag_fadeeffects", 0xf02a}, {"KRWinText", 0x592},
        {"IKRWinText", 0x212cdc1f}, {"rightbottom", 8},      {"textoffsets", 0x305},   {"vscrollimageRect", 0x413},
        {"radiocheck", 0xa1b},    {"defaultpath", 0x1301},   {"filter", 0x1342},       {"rootselected", 0x1412},
        {"wingridcol", 0x1626},   {"fall", 0x1622},          {"IKRWinCustom", 0x678d1e84}, {"sidebar", 0x1000f},
        {"edge", 2},              {"yes", 1},                {"off", 0},               {"visible", 0xdead},
    };
    for (const auto& [key, number] : keys) EXPECT_EQ(Lookup(dictionary, key), number) << key;
}

}  // namespace

TEST_F(LayoutFixture, KeywordDictionaryHoldsEveryKeyAndIsBuiltAgainAfterTheLastHandler) {
    auto first = NewHandler();
    ExpectFullDictionary(first->GetKeywords());
    auto second = NewHandler();
    EXPECT_EQ(second->GetKeywords(), first->GetKeywords());
    // Once both handlers are gone, the next one must come with a complete table again.
    first.Reset();
    second.Reset();
    auto again = NewHandler();
    ExpectFullDictionary(again->GetKeywords());
}

TEST_F(LayoutFixture, ClassRegistryMapsControlClassesToTheirInterfaces) {
    auto handler = NewHandler();
    uint32_t iid = 0, clsid = 0;
    ASSERT_TRUE(KRWinScriptFindInterface(0x592, iid));
    EXPECT_EQ(iid, 0x212cdc1fu);
    ASSERT_TRUE(KRWinScriptFindClass(0x5386d516, clsid));
    EXPECT_EQ(clsid, 0x4386d516u);
    EXPECT_FALSE(KRWinScriptFindInterface(0xe2ba00ee, iid));  // the base window has no applier
    EXPECT_NE(KRWinScriptFindApplier(0x678d1e84), nullptr);   // the custom window's does nothing
}
