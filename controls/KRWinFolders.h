#pragma once
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinFolders.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

class cKRWinFolderRow;

// A folder, or a tab of a row: the rectangle is the tab's in its row (0 for a folder).
struct sKRWinFolderTab {
    cKRString name;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t data = 0;
};

// Width of the caps at each end of a tab picture, from half the tab image's width.
int32_t KRWinFolderCapWidth(int32_t halfWidth);

// The folders control. Its rows are child windows; the front of the row list is the row
// holding the selection, placed lowest and drawn over the others, which overlap by 4 pixels.
class cKRWinFolders final : public cKRWin, public cIKRWinFolders {
public:
    static constexpr uint32_t kCLSID = cIKRWinFolders::kCLSID;
    // The shared tab image taken when none was set.
    static constexpr uint32_t kDefaultTabImageID = 0xe8963edf;
    // Rows overlap by this many pixels.
    static constexpr int32_t kRowOverlap = 4;

    cKRWinFolders();
    // The class factory: a new folders control, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;

    cIKRWin* GetWindow() override { return this; }
    bool AddFolder(const char* name, uint32_t data) override;
    bool InsertFolder(int32_t index, const char* name, uint32_t data) override;
    bool SelectFolderByName(const char* name) override;
    bool SelectFolderByData(uint32_t data) override;
    bool RemoveFolders(int32_t first, int32_t count) override;
    void RemoveAllFolders() override;
    bool GetSelectedFolderName(cKRString* out) override;
    bool GetSelectedFolderData(uint32_t* out) override;
    void SetFont(cIKRFont* font) override;
    bool GetFontId(uint32_t* out) override;
    bool SetFontId(uint32_t id) override;
    void SetTabImage(cITovBuffer* image) override;
    cITovBuffer* GetTabImage() override { return mTabImage; }
    bool Layout() override;
    void GetFolderCount(int32_t* out) override;
    bool GetFolder(int32_t index, cKRString* name, uint32_t* data) override;
    bool GetFolderName(int32_t index, cKRString* name) override;

    // The rows in list order (front first), for tests and the inspector.
    int32_t GetRowCount() const { return int32_t(mRows.size()); }
    cKRWinFolderRow* GetRow(int32_t index) const;
    bool IsLayoutDirty() const { return mDirty; }

private:
    ~cKRWinFolders() override;

    int32_t TabWidth(const char* name);
    void DestroyRows();
    cKRWinFolderRow* AppendRow(bool sortable);
    template <class Match>
    bool SelectInRows(Match match);
    void BringRowToFront(size_t index);
    void PlaceRows();
    void Touch();

    std::vector<sKRWinFolderTab> mFolders;
    std::vector<cKRAutoRef<cKRWinFolderRow>> mRows;
    uint32_t mFontId = 0;
    cKRAutoRef<cIKRFont> mFont;
    cKRAutoRef<cITovBuffer> mTabImage;
    int32_t mHalfWidth = 0;
    int32_t mRowHeight = 0;
    bool mDirty = true;
};

// One row of tabs. Drawn from the tab image's halves: caps unscaled, the middle stretched.
class cKRWinFolderRow final : public cKRWin, public cIKRWinFolderRow {
public:
    // Space around a tab's name, besides the two caps.
    static constexpr int32_t kNamePadding = 10;
    // A selected tab reaches this far over its neighbours.
    static constexpr int32_t kSelectedGrowth = 2;

    cKRWinFolderRow() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;

    bool TabFits(const char* name) override;
    bool AddTab(const char* name, uint32_t data) override;
    void SpreadTabs() override;
    void SetFont(cIKRFont* font) override { mFont = font; }
    void ClearSelection() override { mSelected = -1; }
    int32_t GetSelection() override { return mSelected; }
    bool GetSelectedName(cKRString* out) override;
    bool GetSelectedData(uint32_t* out) override;
    bool SelectByData(uint32_t data) override;
    bool SelectByName(const char* name) override;

    void SetTabImage(cITovBuffer* image);
    const std::vector<sKRWinFolderTab>& Tabs() const { return mTabs; }

private:
    ~cKRWinFolderRow() override = default;

    // Name width plus the padding and both caps; -1 without a font.
    int32_t TabWidth(const char* name);
    void DrawTab(const sKRWinFolderTab& tab, bool selected, bool first, bool last);

    cKRAutoRef<cITovBuffer> mTabImage;
    int32_t mHalfWidth = 0;
    int32_t mRowHeight = 0;
    std::vector<sKRWinFolderTab> mTabs;
    cIKRFont* mFont = nullptr;  // held by the folders control
    int32_t mSelected = -1;
};
