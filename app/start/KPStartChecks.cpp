/*
 * Picks the message that explains a refused start and strips zero-width spaces from texts.
 */
#include "app/start/KPStartChecks.h"

namespace {

constexpr uint32_t kLabelGroup = 0xdeadbeef;
constexpr uint32_t kMessageGroup = 0x7f8760bb;
constexpr sKPLabel kSiblingRunning{kLabelGroup, 32, 44};
constexpr sKPLabel kCopyRunning{kMessageGroup, 8, 17};
constexpr sKPLabel kGameRunning{kLabelGroup, 23, 6};
constexpr sKPLabel kNotInstalled{kLabelGroup, 23, 15};

}  // namespace

std::optional<sKPLabel> KPChooseRefusal(const sKPStartState& state) {
    std::optional<sKPLabel> label;
    // Each test overwrites the one before, so with the sibling and a copy both running the answer
    // is kCopyRunning.
    if (state.siblingRunning) label = kSiblingRunning;
    if (state.copyRunning) label = kCopyRunning;
    if (state.gameRunning) label = kGameRunning;
    if (!state.gameInstalled) label = kNotInstalled;
    return label;
}

void KPDropZeroWidthSpaces(std::string& text) {
    static constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
    // The search resumes where the erased bytes stood, so a run of adjacent spaces goes
    // completely.
    for (size_t at = text.find(kZeroWidthSpace); at != std::string::npos; at = text.find(kZeroWidthSpace, at))
        text.erase(at, kZeroWidthSpace.size());
}
