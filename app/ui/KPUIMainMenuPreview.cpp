// The main menu's picture preview: the selected item's package, its pictures one at a time
// with the counter "n / total", and its description.
#include "app/items/KPItemRecord.h"
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPImageDataToBuffer.h"
#include "app/ui/KPPictureBackdrop.h"
#include "app/ui/KPUIMainMenu.h"
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinBMP.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinText.h"

#include <cstdio>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;
constexpr int32_t kFailureLevel = 2;
// The list column whose cell data is the item's index.
constexpr int32_t kItemColumn = 2;

void Log(int32_t level, const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, level, "%s", text);
}

// The picture window's own fill, and the colour key of the buffer its picture lands in.
sKPPictureBackdrop BackdropOf(cIKRWin* window) {
    sKPPictureBackdrop backdrop;
    window->GetFillColorWord(&backdrop.fill);
    cITovBuffer* target = window->GetTargetBuffer();
    uint32_t key = 0;
    uint8_t red = 0, green = 0, blue = 0;
    if (target && target->GetColorKey(&key) && target->UnpackRGB(key, &red, &green, &blue)) {
        backdrop.keyed = true;
        backdrop.key = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    }
    return backdrop;
}

}  // namespace

bool cKPUIMainMenu::DoCommandListBoxSelectionChanged() {
    Log(kTraceLevel, "cKPUIMainMenu::DoCommandListBoxSelectionChanged()\n");
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return false;
    const int32_t row = list->GetFirstSelected();
    if (row < 0) return true;
    int32_t index = -1;
    const sKPItemRecord* item = list->GetCellData(row, kItemColumn, &index) ? Item(index) : nullptr;
    if (!item) return true;
    if (mPreview.IsOpen() && mPreview.GetPath() == item->fullPath) return true;
    mTextureIndex = 0;
    // A file that does not open (a damaged item) shows no picture and its own description,
    // never the previous item's.
    const bool opened = mPreview.Open(item->fullPath);
    if (opened) BuildTextureKeyList();
    if (mPreview.GetTextureCount() == 0)
        ClearPreview();
    else
        ShowSegmentTexture(0);
    ShowItemDescription(item);
    return opened;
}

bool cKPUIMainMenu::BuildTextureKeyList() { return mPreview.BuildTextureKeyList(); }

bool cKPUIMainMenu::ShowSegmentTexture(uint32_t index) {
    Log(kTraceLevel, "cKPUIMainMenu::ShowSegmentTexture()\n");
    cKRAutoRef<cIImageData> image;
    if (!mPreview.ReadTexture(index, image)) return false;
    if (mPicture) {
        cIKRWin* window = mPicture->GetWindow();
        cKRAutoRef<cITovBuffer> buffer;
        const int32_t width = window->GetWidth(), height = window->GetHeight();
        if (width > 0 && height > 0 && KPImageDataToBuffer(image, buffer.Receive(), uint32_t(width), uint32_t(height), BackdropOf(window))) {
            mPicture->SetImage(buffer);
        } else {
            Log(kFailureLevel, "Couldn't get buffer from image data\n");
            // The counter moves on, so the picture must not stay the previous one.
            mPicture->SetImage(nullptr);
        }
        window->Show();
    }
    if (mCounter) {
        char text[32];
        std::snprintf(text, sizeof text, "%u / %u", index + 1, mPreview.GetTextureCount());
        mCounter->SetText(text);
    }
    mTextureIndex = index;
    return true;
}

bool cKPUIMainMenu::DoCommandStepPicture(bool next) {
    const uint32_t count = mPreview.GetTextureCount();
    if (next) return mTextureIndex + 1 < count ? ShowSegmentTexture(mTextureIndex + 1) : true;
    return mTextureIndex > 0 && mTextureIndex - 1 < count ? ShowSegmentTexture(mTextureIndex - 1) : true;
}

bool cKPUIMainMenu::ClearPreview() {
    if (mPicture) {
        mPicture->SetImage(nullptr);
        mPicture->GetWindow()->Show();
    }
    if (mCounter) mCounter->SetText("0 / 0");
    return true;
}

void cKPUIMainMenu::ShowItemDescription(const sKPItemRecord* item) {
    ShowDescription(item ? item->description : std::string());
    mDescribed = item;
}

void cKPUIMainMenu::ShowDescription(const std::string& text) {
    mDescribed = nullptr;
    if (!mDescription) return;
    mDescription->SetText(cKRString(text.c_str()), false);
    mDescription->SetCaretOffset(0);
    mDescription->SetSelection(0, 0);
}
