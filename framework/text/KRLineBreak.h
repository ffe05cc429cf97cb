#pragma once
#include <cstdint>

// Where a line may break and which units form one displayed cell, on UTF-16 units: the
// character classes, the characters that may not begin or end a line, and the Thai cell
// rules (a base character with the marks stacked on it).

bool KRIsCJKChar(char16_t unit);
bool KRIsHangulChar(char16_t unit);
bool KRIsThaiChar(char16_t unit);
bool KRIsLineBreakChar(char16_t unit);
// Blanks, dashes and the control units other than line feed and carriage return.
bool KRIsBreakSpace(char16_t unit);
// Vowel and tone marks that stack on the preceding Thai character.
bool KRIsThaiMark(char16_t unit);

// False for the closing punctuation and small kana that may not begin a line.
bool KRCanStartLine(char16_t unit);
// False for the opening punctuation and currency signs that may not end a line.
bool KRCanEndLine(char16_t unit);

// Thai character class 1-17; 0 for anything else.
int32_t KRThaiClass(char16_t unit);
// The window system's name for the same answer.
inline int32_t KRThaiCharClass(char16_t unit) { return KRThaiClass(unit); }
// How unit c combines with the units around it: 0 does not combine, 2-5 the ways the
// text controls stack it; 4 for characters that stand alone.
int32_t KRThaiPairRule(char16_t c, char16_t previous, char16_t next);

// Units in the Thai cell at the start of text.
uint32_t KRThaiClusterLength(const char16_t* text, uint32_t count);
// Units up to the first place where a line may break (at least one unit of a non-empty text).
uint32_t KRWordLength(const char16_t* text, uint32_t count);
// The window system's name for the same answer.
inline uint32_t KRLineBreakLength(const char16_t* text, uint32_t count) { return KRWordLength(text, count); }

// Units of the cell at the start of text, in the text's encoding (see KRTextEncoding.h).
uint32_t KRNextClusterLength(const void* text, uint32_t available, int32_t encoding);
// Units of the cell that ends at end.
uint32_t KRPrevClusterLength(const void* end, uint32_t available, int32_t encoding);
