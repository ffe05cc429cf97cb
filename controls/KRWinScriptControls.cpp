/*
 * Registers the script handlers of four groups of controls and supplies the reading steps that
 * those handlers share. A reader looks an attribute up by its number, converts it and tells by its
 * result whether anything usable was there, so that a caller can leave the control as it is
 * otherwise. ReadFont and ReadImage also record on the window what the script named, which lets a
 * writer give the same reference back later. The text scans go through ScanString, which clears
 * its outputs first.
 */
#include "controls/KRWinScriptControls.h"

#include "buffers2d/ITovBuffer.h"
#include "fonts/IKRFont.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWin.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"

void KRWinScriptInstallControls() {
    KRWinScriptInstallBasicControls();
    KRWinScriptInstallValueControls();
    KRWinScriptInstallCompositeControls();
    KRWinScriptInstallFileBrowser();
}

namespace krscript {

int32_t ScanString(const cKRString& text, const char* format, int32_t* values, int32_t count) {
    // Callers use the outputs even after a short scan: ReadImage with partial allowed builds a key
    // from them, and AddFilter records one.
    for (int32_t i = 0; i < count; ++i) values[i] = 0;
    return KRWinScriptScan(text.CStr(), format, values, count);
}

int32_t ScanText(const tKRMarkupAttributeList& attributes, uint32_t id, const char* format, int32_t* values,
                 int32_t count) {
    cKRString text;
    if (!KRWinScriptReadText(attributes, id, text)) {
        for (int32_t i = 0; i < count; ++i) values[i] = 0;
        // -1 means that there is no text at all; 0 means a text in which no number was found.
        // ReadImage and ApplyButtonSound depend on the difference.
        return -1;
    }
    return ScanString(text, format, values, count);
}

bool ReadDeviceColor(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t& device) {
    sKRWinScriptColor color;
    // On failure device keeps its value, so a caller may fill it with the control's current colour
    // beforehand and ignore the result.
    if (!window || !KRWinScriptReadColor(attributes, id, color)) return false;
    device = window->MakeDeviceColor(color.red, color.green, color.blue);
    return true;
}

bool ReadOnlyOne(const tKRMarkupAttributeList& attributes, uint32_t id, bool& on) {
    uint32_t value = 0;
    if (!KRWinScriptReadNumber(attributes, id, value)) return false;
    on = value == 1;
    return true;
}

bool ReadFlag(const tKRMarkupAttributeList& attributes, uint32_t id, bool& on) {
    uint32_t value = 0;
    if (!KRWinScriptReadNumber(attributes, id, value)) return false;
    on = value != 0;
    return true;
}

std::vector<cKRString> ReadAllTexts(const tKRMarkupAttributeList& attributes, uint32_t id) {
    std::vector<cKRString> texts;
    for (const sKRMarkupAttribute& attribute : attributes) {
        cKRString text;
        // Values that do not convert to text are skipped, so a position in the result is not a
        // position in the attribute list.
        if (attribute.number == id && KRWinScriptVariantText(attribute.value.Get(), text)) texts.push_back(text);
    }
    return texts;
}

eFontGiven ReadFont(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t n,
                    uint32_t& fontId) {
    // The number is tried first; the name is looked at only when no number can be read.
    if (KRWinScriptReadNumber(attributes, id, fontId)) {
        KRWinScriptRecordFontId(window, fontId, n);
        return eFontGiven::kId;
    }
    cKRString name;
    if (KRWinScriptReadText(attributes, id, name)) {
        KRWinScriptRecordFontName(window, name.CStr(), n);
        return eFontGiven::kName;
    }
    return eFontGiven::kNone;
}

cIKRFont* DefaultMain9Font() { return KRWinScriptSharedFont(KRWinScriptFindFontNameId("main9")); }

cKRAutoRef<cITovBuffer> ReadImage(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id,
                                  uint32_t keyProperty, uint32_t n, bool partial, bool* read, cKRResKey* key) {
    cKRAutoRef<cITovBuffer> image;
    if (read) *read = false;
    int32_t parts[2];
    const int32_t count = ScanText(attributes, id, "{%x,%x}", parts, 2);
    // An incomplete key stops here when partial is false, before anything is recorded, and read
    // stays false.
    if (count < 0 || (!partial && count < 2)) return image;
    if (read) *read = true;
    const cKRResKey resource(kKRWinScriptImageType, uint32_t(parts[0]), uint32_t(parts[1]));
    if (key) *key = resource;
    if (keyProperty) KRWinScriptRecordKey(window, keyProperty, resource);
    KRWinScriptRecordImageKey(window, resource.mGroup, resource.mInstance, n);
    image.Adopt(KRWinScriptGetUIImage(resource.mGroup, resource.mInstance));
    return image;
}

}  // namespace krscript
