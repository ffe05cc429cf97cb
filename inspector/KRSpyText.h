#pragma once
#include "framework/com/KRWinMessage.h"

#include <cstdint>
#include <string>

class cIKRWin;

// The texts the window inspector shows: tree lines, status lines and message rows. Window
// ids and message words are 32-bit values and are printed as such.

// printf into a string (the format is the program's own, never outside text).
std::string KRSpyFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The short class name of a window: the first interface of the inspector's table that the
// window answers names it; a window that answers none is "unknown".
const char* KRSpyClassName(cIKRWin* window);

// The first 16 bytes of the window's caption in double quotes.
std::string KRSpyQuotedCaption(cIKRWin* window);

// How a tree line names its window.
struct sKRSpyLineMode {
    bool showAddresses = false;
    bool profiling = false;
    uint32_t paints = 0;         // profiling: every paint
    uint32_t visiblePaints = 0;  // profiling: paints while visible and dirty
    double lastPaintMs = 0.0;    // profiling: the last paint's time
};
std::string KRSpyTreeLine(cIKRWin* window, const sKRSpyLineMode& mode);

// "<label>: <address> (ID:<id>) [<class>] "<caption>"", or "<label>: none" without a window.
std::string KRSpyStatusLine(const char* label, cIKRWin* window);

// "<count> caches (<kilobytes>K)", the kilobytes rounded up.
std::string KRSpyCacheLine(uint32_t count, uint64_t bytes);

// The message view's row of a message: false for kinds that add no row (paints, ticks,
// mouse moves and the other unnamed kinds inside the window system's range).
bool KRSpyDescribeMessage(const cKRWinMessage& message, std::string* type, std::string* data);

// The size field's text: two unsigned decimal numbers separated by a comma, blanks allowed
// around them (trailing text ignored). False when the text does not hold both, or when one
// is larger than kKRSpyMaxSide.
inline constexpr uint32_t kKRSpyMaxSide = 16384;
bool KRSpyParseSize(const char* text, uint32_t* width, uint32_t* height);
