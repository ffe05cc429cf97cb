/*
 * Declares a window that groups option buttons under a caption and answers to two sets of calls,
 * the general window ones and those of the option group interface. Both work on the same object
 * and state: style bits, gutters, fonts, colours, a back image and the selected id. The caption is
 * a child window that is looked up by id when needed, while the order of the options is kept apart
 * from the child list in mOptionOrder. LayoutOptions places these children for a given size, in a
 * way that depends on the fill type.
 */
#pragma once
#include "controls/IKRWinOptGrp.h"
#include "framework/com/KRAutoRef.h"
#include "windows/IKRWinBtn.h"
#include "windows/KRWin.h"

#include <vector>

class cIKRWinText;
struct sKRWinHouseSettings;

// The option group. Options are kept in the order they were added, which is the order the
// automatic fill lays them out in (the child list keeps the newest on top).
class cKRWinOptGrp : public cKRWin, public cIKRWinOptGrp {
public:
    static constexpr uint32_t kCLSID = 0xa1336cc1;
    // The top byte is zero, so a fully opaque colour, whose top byte is 0xff, can't be mistaken
    // for this mark.
    static constexpr uint32_t kColorNotSet = 0x00FF00FF;
    static constexpr int32_t kMaxSide = 0xffff;

    cKRWinOptGrp() = default;
    // The class factory: the interface part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Forwarding both counting calls to cKRWin keeps a single count for the object, whichever of
    // its interfaces a caller holds.
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinOptGrp
    cIKRWin* GetWindow() override { return this; }
    // True when at least one bit of the mask is set, not necessarily all of them: with only the
    // caption bit on, a mask of caption and outline still gives true. A mask of 0 gives false.
    bool HasStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    bool SetStyleBits(uint32_t bits, bool on) override;
    bool SetGutters(int32_t horizontal, int32_t vertical) override;
    void GetGutters(int32_t* horizontal, int32_t* vertical) override;
    bool SetLabelFont(cIKRFont* font) override;
    bool SetButtonFont(cIKRFont* font) override;
    bool GetLabelFontId(uint32_t* out) override;
    bool SetLabelFontId(uint32_t id) override;
    bool GetButtonFontId(uint32_t* out) override;
    bool SetButtonFontId(uint32_t id) override;
    void SetDeviceColor(int32_t index, uint32_t device) override;
    bool GetDeviceColor(int32_t index, uint32_t* out) override;
    bool GetColorValue(int32_t index, uint32_t* out) override;
    bool GetColor(int32_t index, uint32_t* out) override { return GetColorValue(index, out); }
    bool SetColorValue(int32_t index, uint32_t argb) override;
    // Drops the result of SetColorValue; a caller that has to know whether the index was accepted
    // must call that one instead.
    void SetColorEntry(int32_t index, uint32_t argb) override { SetColorValue(index, argb); }
    bool ResetColorToFont(int32_t index) override;
    // Gives 0 until a selection is stored, so an option with id 0 would look the same as no
    // selection here.
    uint32_t GetSelectedOption() override { return mSelected; }
    bool SelectOption(uint32_t id) override;
    bool AddOption(uint32_t id, const char* caption, int32_t number, cITovBuffer* image,
                   const cKRRect* imageRect) override;
    bool RemoveOption(uint32_t id) override;
    bool MoveOption(uint32_t id, int32_t x, int32_t y) override;
    bool SetOptionSize(uint32_t id, int32_t width, int32_t height) override;
    bool GetOption(uint32_t id, cIKRWinBtn** out) override;
    bool SetBackImage(cITovBuffer* image) override;
    bool SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override;
    bool GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) override;
    bool SetUserWord(uint32_t word) override;
    bool FitToContents() override;
    bool Reserved1() override { return false; }
    bool Reserved2() override { return false; }
    bool GetMinMaxSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) override;
    void SetAutoFill(int32_t type, int32_t columnHeight) override;
    bool GetAutoFill(int32_t* type, int32_t* columnHeight) override;

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool DoMessage(cKRMessage* message) override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    uint32_t SetFlag(uint32_t mask, bool on) override;
    bool SetCaption(const char* caption) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnCommand(uintptr_t command, uintptr_t argument) override;

    // Places the caption and, with automatic fill, the options in columns within the size.
    void LayoutOptions(int32_t width, int32_t height);

protected:
    // Protected, so outside code can't delete the group or put it on the stack; its life ends
    // through the reference count.
    ~cKRWinOptGrp() override;

private:
    struct sMeasure {
        int32_t minWidth, minHeight;
    };
    bool EnsureButtonFont();
    bool EnsureLabelFont();
    cIKRFont* HouseFont();
    bool CreateCaption();
    void DestroyCaption();
    // Searched for on each call rather than cached, so there is no stored pointer to go stale
    // after DestroyCaption.
    cIKRWin* CaptionWindow() { return FindChild(kCaptionId); }
    // The caption window sized to its text; null without one.
    cIKRWin* FitCaption();
    cKRAutoRef<cIKRWinBtn> Option(uint32_t id);
    // Plain pointers that hold no reference of their own, unlike the result of Option, so the list
    // must not be kept beyond the life of the children.
    std::vector<cIKRWin*> OptionWindows();
    void UpdateLabelColorFlags();
    void UpdateButtonColorFlags();
    void ApplyLabelColor();
    void ApplyButtonColors();
    void ApplyButtonColors(cIKRWinBtn* button);
    bool DiffersFromFont(int32_t index, cIKRFont* font) const;
    sMeasure MeasureAutomatic();
    sMeasure MeasureManual();
    void ApplyHouseSettings(const sKRWinHouseSettings& settings);
    static void Hold(cIKRUnknown** slot, cIKRUnknown* object);

    uint32_t mStyle = kKROptGrpCaption | kKROptGrpItemCaption | kKROptGrpOutline;
    uint32_t mUserWord = 0;
    int32_t mFillType = kFillAutomatic;
    int32_t mColumnHeight = 128;
    int32_t mGutterX = 4, mGutterY = 4;
    uint32_t mSelected = 0;
    cITovBuffer* mBackImage = nullptr;  // referenced
    uint32_t mLabelFontId = 0, mButtonFontId = 0;
    cIKRFont* mLabelFont = nullptr;   // referenced
    cIKRFont* mButtonFont = nullptr;  // referenced
    // The first five entries start as not set; the four after them start at 0, which a comparison
    // with kColorNotSet does not catch.
    uint32_t mColors[kKROptGrpColorCount] = {kColorNotSet, kColorNotSet, kColorNotSet, kColorNotSet, kColorNotSet,
                                             0, 0, 0, 0};
    std::vector<uint32_t> mOptionOrder;
};
