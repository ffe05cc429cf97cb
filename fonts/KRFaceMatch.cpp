/*
 * Turns a face request into lower-case names and rates registered files against them, lower being
 * better. Scoring compares names with plain equality, so both splitting and alias replacement fold
 * the case first. The parts of a score add up, which lets name or pitch and style weigh together.
 */
#include "fonts/KRFaceMatch.h"

#include "framework/text/KRFieldSplit.h"
#include "platform/AsciiCase.h"

std::vector<std::string> KRSplitFaceList(std::string_view faceList) {
    std::string lower = platform::FoldedAscii(faceList);
    cKRString fields[kKRMaxFaceListNames];
    uint32_t count = kKRMaxFaceListNames;
    // A longer list keeps its first names: the split reports the overflow, the fields stay.
    KRSplitFields(lower.data(), static_cast<uint32_t>(lower.size()), ',', fields, count);
    std::vector<std::string> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) names.push_back(fields[i].ToStdString());
    return names;
}

void KRApplyFaceAliases(std::vector<std::string>& names, const std::map<std::string, std::vector<std::string>>& aliases,
                        const std::set<std::string>& faces) {
    for (size_t i = names.size(); i-- > 0;) {
        std::string& name = names[i];
        for (const auto& [substitute, listed] : aliases) {
            for (const std::string& alias : listed) {
                // The break leaves only the inner list, so replacements can chain: with "a"
                // listing "b" and "c" listing "a", an unregistered "b" becomes "a" and then, if
                // "a" is unregistered too, "c".
                if (!platform::EqualsNoCase(alias, name) || faces.count(name) != 0) continue;
                name = platform::FoldedAscii(substitute);
                break;
            }
        }
    }
}

uint32_t KRScoreFontFile(const std::vector<std::string>& names, int32_t pitch, uint32_t style,
                         std::string_view fileFace, uint32_t fileStyle, int32_t filePitch) {
    uint32_t score = 0;
    if (names.empty()) {
        if (filePitch != pitch) score += kKRFaceScorePitch;
    } else {
        size_t at = 0;
        while (at < names.size() && names[at] != fileFace) ++at;
        if (at == names.size())
            score += kKRFaceScoreUnnamed;
        else if (at > 0)
            score += kKRFaceScoreLaterName;
    }
    // Underline, strike-out and the two spare bits are drawn by the font, not chosen by file.
    const uint32_t wanted = style & ~uint32_t(0x3C);
    // Asked for bold and italic (3), a bold file (1) adds 8; asked for bold (1), an italic file
    // (2) adds 16.
    if (fileStyle != wanted) score += (fileStyle & ~wanted) == 0 ? kKRFaceScoreStyleSubset : kKRFaceScoreStyleOther;
    return score;
}
