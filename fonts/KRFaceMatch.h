#pragma once
// The rules by which the font system picks a registered file for a face request.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Most names one face list may hold; further names are dropped.
constexpr uint32_t kKRMaxFaceListNames = 32;

// A face list ("Tahoma, \"Arial, Bold\", Sans") lower-cased and split at commas outside
// double quotes, each name trimmed of blanks and tabs and of its quotes. Empty for an
// empty or blank list.
std::vector<std::string> KRSplitFaceList(std::string_view faceList);

// Replaces requested names by their substitute face while the name itself is not a
// registered face (faces holds lower-cased names). Names are visited from the last to
// the first; each visits the aliases in key order, and a replaced name is what later
// aliases compare against.
void KRApplyFaceAliases(std::vector<std::string>& names, const std::map<std::string, std::vector<std::string>>& aliases,
                        const std::set<std::string>& faces);

// What the score of one registered file is made of; lower is better, 0 a perfect match.
enum : uint32_t {
    kKRFaceScoreLaterName = 2,      // the file's face is a later name of the list
    kKRFaceScorePitch = 4,          // no names were asked and the pitch differs
    kKRFaceScoreStyleSubset = 8,    // the file lacks some of the asked bold and italic bits
    kKRFaceScoreStyleOther = 16,    // the file has bold or italic where none was asked
    kKRFaceScoreUnnamed = 32,       // names were asked and the file's face is none of them
    kKRFaceScoreNoMatch = 1000,     // start of the search; only a lower score wins
};

// The score of a file (its lower-cased face, style bits and pitch) for a request of
// lower-cased names, pitch and style bits.
uint32_t KRScoreFontFile(const std::vector<std::string>& names, int32_t pitch, uint32_t style,
                         std::string_view fileFace, uint32_t fileStyle, int32_t filePitch);
