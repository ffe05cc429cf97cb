#pragma once
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"

#include <cstdint>
#include <string>
#include <string_view>

class cIKRWin;

// The layout writer: turns one window back into one "LEGACY" element line of the layout
// language, from the window's own state and what the property applications recorded on it,
// in the forms the reader reads. Every attribute ends with one blank.
class cKRWinScriptLine {
public:
    explicit cKRWinScriptLine(cIKRWin* window) : mWindow(window) {}

    cIKRWin* Window() const { return mWindow; }
    const std::string& Line() const { return mLine; }

    void Hex(const char* key, uint32_t value);    // key=0x%08x
    void Dec(const char* key, int32_t value);     // key=%d
    void Unsigned(const char* key, uint32_t value);
    void Word(const char* key, std::string_view word);
    void YesNo(const char* key, bool on);
    void OnOff(const char* key, bool on);
    // key="text" with &, <, >, and the double quote written as entities.
    void Text(const char* key, std::string_view text);
    void Bare(const char* key);
    // A colour word 0x..RRGGBB as (r,g,b); device colours go through the window's colour
    // conversion first.
    void Color(const char* key, uint32_t rgb);
    void DeviceColor(const char* key, uint32_t device);
    void DeviceColors(const char* key, const uint32_t* devices, uint32_t count);
    void Pair(const char* key, int32_t x, int32_t y);
    void Rect(const char* key, const cKRRect& rect);
    void Rect(const char* key, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Key(const char* key, uint32_t group, uint32_t instance);
    void FullKey(const char* key, uint32_t type, uint32_t group, uint32_t instance);
    // A font name: as a word, or quoted and escaped like a text when it holds a blank or
    // one of the characters that end a word, so that it always reads back whole.
    void FontName(const char* key, std::string_view name);
    // The recorded font n (see KRWinScriptGetRecordedFont), when recorded; a recorded name
    // that begins with a digit is quoted, or it would read back as an id.
    void RecordedFont(const char* key, uint32_t n);
    // The recorded 8-byte pair / 16-byte key of a property as {group,instance}, when recorded.
    void RecordedKey(const char* key, uint32_t property);
    void RecordedImageKey(const char* key, uint32_t n);
    // The bare "autofit" when it was recorded as given.
    void AutoFit();
    void Raw(std::string_view text) { mLine.append(text); }

private:
    void Begin(const char* key);
    cIKRWin* mWindow;
    std::string mLine;
};

// Appends a text in the writer's quoted form: &, <, > and the double quote as entities.
void KRWinScriptEscape(std::string_view text, std::string& out);
// A float in the C locale with six decimals, as "%f" does there.
std::string KRWinScriptFormatFloat(double value);

// Writes a class's attributes; the writer asks the window for its interface itself and
// writes nothing when it does not answer.
using tKRWinScriptClassWriter = void (*)(cKRWinScriptLine& line);
// A control library installs its class's writer here, by the class's interface id.
void KRWinScriptSetClassWriter(uint32_t iid, tKRWinScriptClassWriter writer);
tKRWinScriptClassWriter KRWinScriptFindClassWriter(uint32_t iid);

// Appends "<LEGACY ", the identity, the base attributes, the class attributes and ">\n";
// false without a window.
bool KRWinScriptWriteElement(cIKRWin* window, cKRString& out);
