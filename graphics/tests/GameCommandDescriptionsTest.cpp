/*
 * Looks up game command descriptions by id and compares them with a table of expected rows, then
 * checks what the lookup returns for ids that are not game commands.
 */
#include "framework/com/tests/EventTypeRows.h"
#include "graphics/base/KRGameCommandDescriptions.h"
#include "graphics/base/KRGraphic4Messages.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// The game-command rows as the game's tables give them.
constexpr sKREventTypeRow kGameCommandRows[] = {
    {"SetGameMode", 0x293f04e6, 1, 0xa93f0cd0, 1, 4},
    {"SetGameSpeed", 0x493f050f, 1, 0xbb22dd03, 1, 4},
    {"PauseGame", 0x2bccec1a, 1, 0x7b256782, 1, 4},
    {"SelectNextZum", 0xc9592d24, 1, 0x7b256782, 1, 4},
    {"FlipCatalogPage", 0x69790fee, 1, 0xbb22dd03, 1, 4},
    {"CanvasEvent", 0x2985e85d, 1, 0x7b637514, 2, 4},
    {"ChangeFloorViewed", 0xe987650c, 1, 0xbb22dd03, 1, 4},
    {"ToggleBoolOption", 0x29876643, 1, 0x7b22dd0f, 1, 4},
};

}  // namespace

TEST(GameCommandDescriptions, EachCommandIsFoundByIdWithItsKindValueTypeModeAndExtent) {
    for (const sKREventTypeRow& row : kGameCommandRows) ExpectEventTypeRow(KRFindGameCommandDescription(row.id), row);
    // The loop shows that the expected rows are present; equal sizes also rule out extra
    // descriptions, so a new command needs a row here too.
    EXPECT_EQ(std::size(kKRGameCommandDescriptions), std::size(kGameCommandRows));
}

TEST(GameCommandDescriptions, OtherIdsFindTheEmptyDescription) {
    // The canvas's own "CanvasEvent" is not the game command of that name; 0 is no id.
    for (uint32_t id : {nKRGraphic4::kMsgCanvasEvent, 0u, 0x12345678u}) {
        SCOPED_TRACE(id);
        // A miss is told by id 0. The name is an empty string and not null, so it can be printed
        // without a check.
        const sKREventType found = KRFindGameCommandDescription(id);
        EXPECT_EQ(found.id, 0u);
        EXPECT_STREQ(found.name, "");
    }
}
