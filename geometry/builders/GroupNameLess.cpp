/*
 * Compares names byte by byte after lowering ASCII letters; the unsigned casts place bytes above
 * 127 after the letters even where char is signed.
 */
#include "geometry/builders/GroupNameLess.h"

#include "scenegraph/persist/SGAsciiCase.h"

#include <algorithm>

bool sGroupNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(SGAsciiLower(x)) < static_cast<unsigned char>(SGAsciiLower(y));
    });
}
