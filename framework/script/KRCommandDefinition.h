#pragma once
#include "framework/script/KRCommandArgs.h"

#include <cstdint>
#include <string>
#include <vector>

// A macro recorded between "define" and "enddef": its parameter names and body lines.
// The lines are kept as one block of zero-terminated texts plus, per line, its number and
// the conditional depth learnt on its first run, so a repeated instantiation walks them in
// order and skips lines of inactive branches without parsing them.
struct cKRCommandDefinition {
    // The depth of a line that has not run yet.
    static constexpr int32_t kDepthUnknown = -1000;

    struct sLine {
        int32_t line;
        int32_t cachedDepth;
    };

    std::string name;
    cKRCommandArgs parameters;
    std::vector<char> bodyText;
    std::vector<sLine> bodyLines;
    std::string sourceName;
    int32_t line = 0;

    void AddLine(int32_t number, const char* text, size_t length) {
        bodyLines.push_back({number, kDepthUnknown});
        bodyText.insert(bodyText.end(), text, text + length);
        bodyText.push_back(0);
    }
};

// Order of the parser's definitions: shorter names first, names of equal length by their
// bytes compared from the last towards the first.
bool KRDefinitionNameLess(const std::string& left, const std::string& right);
