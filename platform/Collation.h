#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Comparing texts the way a person reading the user's language orders them: accented
// letters beside their base letters, lower case before upper case when only case differs.
namespace platform {

// The locale whose ordering the user has chosen: LC_ALL, else LC_COLLATE, else LANG, without
// its encoding and modifier ("de_DE.UTF-8@euro" gives "de_DE"); empty for "C", "POSIX" or
// nothing set, which orders by the language-neutral Unicode rules.
std::string UserCollationLocale();

// Compares two UTF-8 texts in the user's collation order: -1, 0 or 1. Without case, texts
// that differ only in case are equal; with case, lower case comes first on such ties.
// Texts that cannot be compared give 0.
int32_t CollateForUser(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace platform
