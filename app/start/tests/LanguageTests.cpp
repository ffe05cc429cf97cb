// The game's language numbers in the locale's terms.
#include "app/start/KPLanguage.h"

#include <gtest/gtest.h>

#include <utility>

TEST(GameLanguage, MapsTheGameNumbersToTheLocaleNumbers) {
    // The two numberings differ, as game number 2 is locale number 3; a number without a
    // counterpart, such as 12 or 0, gives -1.
    const std::pair<uint32_t, int32_t> cases[] = {{1, 1},  {2, 3},   {10, 35}, {12, -1}, {13, -1}, {16, -1},
                                                  {19, 2}, {21, 19}, {24, 28}, {0, -1},  {25, -1}, {0xffffffff, -1}};
    for (const auto& [game, locale] : cases) EXPECT_EQ(KPLocaleLanguageOfGameNumber(game), locale) << game;
}
