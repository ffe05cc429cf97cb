#pragma once
// Thai presentation forms for faces that carry them in the private-use area (U+F700 to
// U+F717): SARA AM is split into NIKHAHIT and SARA AA, and marks that would collide with
// a tall consonant or with a mark below or above them are replaced by forms shifted left,
// down, or both.
#include <cstdint>
#include <string>
#include <vector>

// Whether the text holds a character the shaper changes (U+0E0D, U+0E31, U+0E34 to
// U+0E37, U+0E47 to U+0E4D) or SARA AM (U+0E33).
bool KRThaiNeedsShaping(const char16_t* text, uint32_t count);

// Shapes text in place. When it holds SARA AM the text is rewritten first; sourceMap (may
// be null) then receives the source index of every output character and, last, the source
// length (it is left empty when nothing was rewritten).
void KRThaiShape(std::u16string& text, std::vector<int32_t>* sourceMap);

// The presentation form of a character (1 shifted left, 2 shifted down, 3 both), or the
// character itself when there is no such form.
char16_t KRThaiPresentationForm(char16_t character, int32_t shift);
