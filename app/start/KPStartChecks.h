#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Why the tool refuses to start, as the label of its message: another copy of it runs, the
// game or its sibling tool runs, or the game is not installed.
struct sKPLabel {
    uint32_t group;
    uint32_t table;
    uint32_t index;
    friend bool operator==(const sKPLabel&, const sKPLabel&) = default;
};

struct sKPStartState {
    bool siblingRunning = false;
    bool copyRunning = false;
    bool gameRunning = false;
    bool gameInstalled = true;
};

// The label of the refusal, none when the tool may start. The later reason wins: the
// sibling tool, then another copy (which holds the sibling's lock too, so it would
// otherwise read as the sibling), then the game, then a missing installation.
std::optional<sKPLabel> KPChooseRefusal(const sKPStartState& state);

// The language whose texts carry zero-width spaces (U+200B) that the boxes and the window
// caption must not show.
inline constexpr uint32_t kKPLanguageWithoutZeroWidthSpaces = 19;
// Removes every zero-width space (UTF-8 E2 80 8B).
void KPDropZeroWidthSpaces(std::string& text);
