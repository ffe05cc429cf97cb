#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"
#include "framework/types/KRResKey.h"
#include "windows/IKRWin.h"

#include <cstdint>
#include <string>
#include <vector>

class cIKRFont;
class cITovBuffer;

// Installs the layout-script property applications and writers of every control class in
// the layout library's registries; the controls director does it once.
void KRWinScriptInstallControls();

// Installers of each group of classes (one file each).
void KRWinScriptInstallBasicControls();
void KRWinScriptInstallValueControls();
void KRWinScriptInstallCompositeControls();
void KRWinScriptInstallFileBrowser();

// Shared reading steps of the control applications.
namespace krscript {

// The interface of a window, or null when it does not answer it.
template <class T>
cKRAutoRef<T> Query(cIKRWin* window) {
    cKRAutoRef<T> out;
    if (window) window->QueryInterface(T::kIID, out.ReceiveVoid());
    return out;
}

// Reads the text with a scan format into values that start at 0, so that numbers the
// text lacks are 0, never unset; answers how many numbers were read.
int32_t ScanText(const tKRMarkupAttributeList& attributes, uint32_t id, const char* format, int32_t* values,
                 int32_t count);
int32_t ScanString(const cKRString& text, const char* format, int32_t* values, int32_t count);

// A "(r,g,b)" colour turned into the window's device colour.
bool ReadDeviceColor(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t& device);
// A number property equal to 1 (flags marked "only 1").
bool ReadOnlyOne(const tKRMarkupAttributeList& attributes, uint32_t id, bool& on);
// A number property as a flag: on when not 0.
bool ReadFlag(const tKRMarkupAttributeList& attributes, uint32_t id, bool& on);
// Every text value with the id, in attribute order.
std::vector<cKRString> ReadAllTexts(const tKRMarkupAttributeList& attributes, uint32_t id);

// The common font rule: a number is recorded as font n and answered in id; a text is
// recorded as font n's name and not applied. Answers whether a number was given.
enum class eFontGiven { kNone, kId, kName };
eFontGiven ReadFont(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t n,
                    uint32_t& fontId);
// The control manager's font registered under the name "main9" (or under id 0 when no such
// name is registered); no reference added.
cIKRFont* DefaultMain9Font();

// Reads an image key "{%x,%x}" (both numbers required unless partial is allowed, when the
// unread numbers are 0), records its 16-byte key under the property (when not 0) and as
// image key n, and answers the image (referenced, null when none is found). read tells
// whether a key was read at all.
cKRAutoRef<cITovBuffer> ReadImage(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id,
                                  uint32_t keyProperty, uint32_t n, bool partial, bool* read = nullptr,
                                  cKRResKey* key = nullptr);

}  // namespace krscript
