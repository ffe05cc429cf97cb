// The tool's font styles and the house colours, texts and images of its controls.
#include "app/KPAppFW.h"

#include "buffers2d/ITovBuffer.h"
#include "console/NQFontStyle.h"
#include "console/NQLocalizedString.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRIniFile.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/layout/KRWinScriptResources.h"

#include <cstdio>

namespace {

constexpr const char* kStyleFolder = "Res/UI/Fonts/";
constexpr const char* kStyleFile = "FontStyle.ini";
constexpr const char* kStyleSection = "Font Styles";
// "UI/Fonts/" of the language's folder, whose style file replaces the tool's.
constexpr uint32_t kDirLocalizedFonts = 0xec4f2a83;

// One colour the control manager is given under a fixed id, as 8-bit red, green and blue;
// {0x88963fb4, 26, 32, 107} is a dark blue.
struct sHouseColour {
    uint32_t id;
    uint8_t red, green, blue;
};
constexpr sHouseColour kHouseColours[] = {
    {0xbb5b2ec6, 124, 144, 255}, {0xbb5b2ec7, 168, 180, 255}, {0x08963f6c, 255, 0, 255},
    {0x68963f6f, 218, 221, 255}, {0xc8963f7a, 255, 255, 255}, {0xa8963fb2, 255, 255, 255},
    {0x88963fb4, 26, 32, 107},   {0x28963fbc, 255, 255, 255}, {0x08963fb9, 160, 160, 160},
    {0xa8963fad, 127, 136, 255}, {0x08963faf, 255, 242, 255},
};
// Texts of the message boxes: their buttons' captions, from table 8 of that group.
constexpr uint32_t kMessageBoxTextGroup = 0x7f8760bb;
constexpr uint32_t kMessageBoxTextTable = 8;
// Pairs the id a string is registered under with its entry in the message-box text table:
// {0x53018146, 36} puts text 36 of table 8 under 0x53018146.
struct sHouseText {
    uint32_t id;
    uint32_t index;
};
constexpr sHouseText kHouseTexts[] = {{0x53018146, 36}, {0x53018147, 37}, {0x53018148, 38}, {0x53018149, 20},
                                      {0x5301814a, 18}, {0x5301814b, 39}, {0x5301814c, 19}};
constexpr uint32_t kEllipsisTextId = 0x5377be31;
// Images of the interface package the controls take by id: the scroll bar's strip, without
// which every scroll bar the control manager makes is painted as flat blocks of its fill.
constexpr uint32_t kInterfaceImageGroup = 0x499db772;
constexpr uint32_t kHouseImages[] = {0xe8963ec7};

// The two candidates are treated differently: the game-data path is taken unchecked, while the
// localized one wins only if its file exists. The result can therefore name a missing file, or be
// empty when neither folder gives one, so the caller tests both. The files are not merged; a
// localized file has to hold every style itself.
std::string ChooseStyleFile() {
    std::string chosen;
    cKRString data;
    if (NQGetDirectoryPath(kNQDirGameData, &data)) chosen = data.ToStdString() + kStyleFolder + kStyleFile;
    cKRString localized;
    if (NQGetDirectoryPath(kDirLocalizedFonts, &localized)) {
        const std::string candidate = localized.ToStdString() + kStyleFile;
        if (KRFileExists(cKRString(std::string_view(candidate)))) chosen = candidate;
    }
    return chosen;
}

}  // namespace

// A missing style file costs only the fonts: colours, texts and images are still set. Without the
// control manager nothing is registered and only the summary line is printed.
void cKPAppFW::LoadFontStyles() {
    cKRServiceRef<cIKRWinCtrlMgr> controls(cIKRWinCtrlMgr::kServiceID);
    const std::string path = ChooseStyleFile();
    uint32_t registered = 0;
    if (controls && !path.empty() && KRFileExists(cKRString(std::string_view(path)))) {
        cKRIniFile styles{cKRString(std::string_view(path))};
        // The callback captures nothing and gets its state through the user pointer. This struct
        // lives on the stack, so it serves only while the enumeration runs.
        struct sContext {
            cIKRWinCtrlMgr* controls;
            uint32_t* registered;
        } context{controls.Get(), &registered};
        styles.EnumerateKeys(
            cKRString(kStyleSection),
            [](const cKRString& name, const cKRString& value, void* user) {
                auto* c = static_cast<sContext*>(user);
                uint32_t id = 0;
                // The parser takes the value as a begin and end pointer and hands back the style's
                // id through the last argument. A null font skips the entry without counting it.
                cIKRFont* font = NQParseFontStyle(value.CStr(), value.CStr() + value.Length(), id);
                if (!font) return;
                c->controls->SetFont(id, font);
                cKRAutoRef<cKRString> held(new cKRString(name));
                c->controls->SetName(id, held.Get());
                // Drops the reference the parser returned, so it must stay after SetFont, and the
                // font must not be used below it.
                font->Release();
                ++*c->registered;
            },
            &context);
    }
    // A count of 0 beside a path means that the file is absent, no entry parsed, or there is no
    // control manager.
    std::printf("font styles: %u from %s\n", registered, path.empty() ? "(none)" : path.c_str());
    if (!controls) return;
    for (const sHouseColour& colour : kHouseColours)
        controls->SetColor(colour.id, colour.red, colour.green, colour.blue);
    cKRAutoRef<cKRString> ellipsis(new cKRString("..."));
    controls->SetString(kEllipsisTextId, ellipsis.Get());
    for (const sHouseText& text : kHouseTexts) {
        cKRAutoRef<cKRString> held(
            new cKRString(cNQLocalizedString(kMessageBoxTextTable, text.index, kMessageBoxTextGroup)));
        controls->SetString(text.id, held.Get());
    }
    for (uint32_t id : kHouseImages) {
        cKRAutoRef<cITovBuffer> image;
        // Adopt takes over the returned reference without adding one, so it is released at the end
        // of each pass.
        image.Adopt(KRWinScriptGetUIImage(kInterfaceImageGroup, id));
        if (image)
            controls->SetImage(id, image.Get());
        else
            std::printf("house image 0x%08X: not in the interface package (group 0x%08X)\n", id, kInterfaceImageGroup);
    }
}
