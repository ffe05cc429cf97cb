/*
 * Keeps a tree of nodes, numbers its expanded part as rows, and turns keys, presses and drags back
 * into actions on nodes. Callers reach it through the embedded cPart, which forwards to the window
 * and shares its reference count. The input handlers bring the layout up to date before they read
 * rows, find the node, change its selection or expansion, and report that through Notify. A report
 * can run code that removes nodes, so a node id is kept across it and looked up again, while a
 * node pointer held across it may be stale.
 */
#pragma once
#include "controls/IKRWinTreeView.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class cIKRWinScrollbar;
class cITovShapeRenderer;

// The tree view window. Nodes live in an id map and link to their parent and children; the
// expanded ones are laid out as rows, drawn into a content buffer that holds the rows shown
// (plus one), and the part that fits is copied into the window. Every walk over the tree
// keeps its own stack, so a deep tree cannot exhaust the call stack.
class cKRWinTreeView : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinTreeView::kCLSID;
    // Marks a colour that has not been set: the background and the four default colours start with
    // it.
    static constexpr uint32_t kUnsetColor = 0xdeadbeef;
    static constexpr uint32_t kStandardIconCount = 4;
    static constexpr uint32_t kDefaultStyle = kKRTreeNodeIcons | kKRTreeLines | kKRTreeFillBackground;
    // Thickness of a scroll bar without images of its own.
    static constexpr uint32_t kPlainScrollbarThickness = 16;
    // The shared colour of the expanded icons' background and colour key.
    static constexpr uint32_t kIconKeyColorID = 0x08963f6c;

    // One node of the tree. The map mNodes owns it; the pointers in parent, children, mRows and
    // mSelection are plain, so a node has to leave those before it is destroyed.
    struct sNode {
        uint32_t id = 0;
        int32_t addedPosition = kKRTreeLast;
        cKRString text;
        uint32_t data = 0;
        cIKRFont* font = nullptr;  // referenced
        // The order differs from mDefaultColors, where entries 1 and 2 are swapped: selected text
        // is index 1 here but index 2 there. Indices 0 and 3 mean the same in both.
        uint32_t colors[4] = {};   // normal text, selected text, normal background, selected background
        int32_t icons[4] = {-1, -1, -1, -1};
        bool expanded = false;
        bool root = false;
        // Mirrors membership in mSelection, except after a collapse by the user: the flag is then
        // cleared at once and the list entry stays until PurgeSelection runs.
        bool selected = false;
        // Tells whether row can be relied on. Range selection and the arrow keys test it before
        // they use the row of this node or of its parent.
        bool laidOut = false;
        // Each flag guards the rectangle of the same name; hit tests check the flag first. A valid
        // box also marks a node that Enter or a double press may expand or collapse.
        bool boxValid = false, textValid = false, iconValid = false;
        bool marked = false;
        // Horizontally these are free of scrolling, so a mouse x needs mHorizontalOffset added.
        // Vertically they count from the top of the rows shown, so a mouse y has just the gutter
        // taken off.
        cKRRect boxRect, textRect, iconRect;  // content coordinates
        // Index into mRows while the node is laid out, -1 to begin with.
        int32_t row = -1;
        // Null ends the upward walks, and a drop on a node without a parent cannot go between
        // rows.
        sNode* parent = nullptr;
        std::vector<sNode*> children;
    };

    cKRWinTreeView();
    // The class factory: a new tree view, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    // Key releases are left unhandled; the tree acts on key presses.
    bool OnKeyUp(uint32_t, uintptr_t, uintptr_t) override { return false; }
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseWheel(intptr_t a, intptr_t b, uint32_t modifiers, int32_t delta) override;

    // Adds no reference: the part is a member of the window, so the pointer is good for as long as
    // the window lives.
    cIKRWinTreeView* GetTreeInterface() { return &mPart; }
    // A new buffer of the 2D library (one reference) for the content or a picture, or null
    // when it cannot be made (a side not positive or beyond what a buffer may hold).
    static cITovBuffer* MakeBuffer(int32_t width, int32_t height);

    // Called by the drag image window with its top-left corner in this window's coordinates.
    void DragOver(const std::vector<uint32_t>& dragged, int32_t x, int32_t y);
    // Draws the node's label at (lx, y) into the buffer (the content buffer or a drag image).
    void DrawLabel(cITovBuffer* target, cITovShapeRenderer* canvas, sNode* node, int32_t lx, int32_t y);

    // What tests and the drag read about the current layout.
    uint32_t RowCount() const { return mRowCount; }
    uint32_t FirstRow() const { return mFirstRow; }
    uint32_t LastRow() const { return mLastRow; }
    // The distance in rows that Page Up and Page Down move.
    uint32_t FitRows() const { return mFitRows; }
    int32_t HorizontalOffset() const { return mHorizontalOffset; }
    uint32_t ScrollbarThickness() const { return mScrollbarThickness; }
    bool HasHorizontalScrollbar() const { return mHorizontal != nullptr; }
    bool HasVerticalScrollbar() const { return mVertical != nullptr; }
    cIKRWinScrollbar* HorizontalScrollbar() const { return mHorizontal; }
    cIKRWinScrollbar* VerticalScrollbar() const { return mVertical; }
    const cKRRect& ClientRect() const { return mClientRect; }
    const cKRRect& SourceRect() const { return mSourceRect; }
    cITovBuffer* ContentBuffer() const { return mContent; }
    bool IsDropBetween() const { return mDropBetween; }
    // The lookup for callers that hold a const tree. The pointer is the tree's own node, so it
    // should not be kept across a change to the tree.
    const sNode* FindNodeConst(uint32_t id) const;
    // Lays out when the layout is dirty.
    void EnsureLayout();

protected:
    // Protected, so outside code cannot delete the window directly and has to give up its
    // reference with Release.
    ~cKRWinTreeView() override;

private:
    // The tree interface as a member object. It has no count or state of its own: identity and
    // lifetime calls go to the window, so a reference to either keeps both alive.
    class cPart final : public cIKRWinTreeView {
    public:
        // Runs while the window is still being constructed, so it may store the pointer but must
        // not call through it.
        explicit cPart(cKRWinTreeView* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool SetStyle(uint32_t mask, bool on) override;
        // True when at least one bit of the mask is set, not when the whole mask is: with mask 0x3
        // and style 0x1 the answer is true.
        bool TestStyle(uint32_t mask) override { return (mOwner->mStyle & mask) != 0; }
        bool SetGutters(uint32_t x, uint32_t y) override;
        bool GetGutters(uint32_t* x, uint32_t* y) override;
        bool SetIconGutter(uint32_t gutter) override;
        uint32_t GetIconGutter() override { return mOwner->mIconGutter; }
        bool SetTreeLineStyle(uint32_t color, uint32_t width) override;
        bool GetTreeLineStyle(uint32_t* color, uint32_t* width) override;
        bool SetRowHeight(uint32_t height) override;
        uint32_t GetRowHeight() override { return mOwner->mRowHeight; }
        bool SetBoxSize(uint32_t size) override;
        uint32_t GetBoxSize() override { return mOwner->mBoxSize; }
        bool SetBackgroundColor(uint32_t device) override;
        uint32_t GetBackgroundColor() override;
        bool SetHighlightColor(uint32_t device) override;
        // Entry 3 is the selected background, kept as a device colour.
        uint32_t GetHighlightColor() override { return mOwner->mDefaultColors[3]; }
        bool SetIcon(uint32_t index, cITovBuffer* image, const cKRRect* rect) override {
            return mOwner->SetIcon(index, image, rect);
        }
        int32_t AddIcon(cITovBuffer* image, const cKRRect* rect) override;
        bool GetIcon(uint32_t index, cITovBuffer** image, cKRRect* rect) override;
        bool TrimIcons() override;
        int32_t AddNode(uint32_t parentId, int32_t position, const char* text, int32_t icon0, int32_t icon1,
                        int32_t icon2, int32_t icon3) override;
        int32_t AddNodeWithData(uint32_t parentId, int32_t position, const char* text, uint32_t data) override;
        int32_t AddNodeEx(const cKRTreeNodeInfo& info) override { return mOwner->AddNodeEx(info); }
        bool MoveNode(uint32_t id, uint32_t newParentId, int32_t position) override {
            return mOwner->MoveNode(id, newParentId, position);
        }
        bool RemoveNode(uint32_t id) override { return mOwner->RemoveNode(id); }
        // Id 0 passed to RemoveNode stands for the whole tree.
        bool RemoveAllNodes() override { return mOwner->RemoveNode(0); }
        bool GetNodeInfo(uint32_t id, cKRTreeNodeInfo* out) override;
        bool SetNodeInfo(uint32_t id, const cKRTreeNodeInfo& info) override;
        const cIKRString& GetNodeText(uint32_t id) override;
        bool SetNodeText(uint32_t id, const char* text) override;
        uint32_t GetNodeData(uint32_t id) override;
        bool SetNodeData(uint32_t id, uint32_t data) override;
        int32_t GetNodeIcon(uint32_t id, uint32_t which) override;
        bool SetNodeIcon(uint32_t id, uint32_t which, int32_t index) override;
        bool SetDefaultFont(cIKRFont* font) override { return mOwner->SetDefaultFont(font); }
        cIKRFont* GetNodeFont(uint32_t id) override;
        bool SetNodeFont(uint32_t id, cIKRFont* font) override;
        uint32_t GetDefaultColor(uint32_t index) override;
        bool SetDefaultColor(uint32_t index, uint32_t device) override;
        uint32_t GetNodeColor(uint32_t id, uint32_t which) override;
        bool SetNodeColor(uint32_t id, uint32_t which, uint32_t device) override;
        bool IsExpanded(uint32_t id) override;
        bool SetExpanded(uint32_t id, bool on) override { return mOwner->SetExpanded(id, on); }
        bool IsNodeVisible(uint32_t id) override;
        bool EnsureNodeVisible(uint32_t id) override { return mOwner->EnsureNodeVisible(id); }
        uint32_t GetChildCount(uint32_t id) override;
        bool GetChildIds(uint32_t id, uint32_t* out) override;
        bool IsSelected(uint32_t id) override;
        int32_t GetParentId(uint32_t id) override { return mOwner->GetParentId(id); }
        int32_t GetNodeAddPosition(uint32_t id) override;
        // Right after a collapse by the user this can still count hidden nodes, as they leave
        // mSelection at the purge and not at the collapse.
        uint32_t GetSelectedCount() override { return uint32_t(mOwner->mSelection.size()); }
        int32_t GetFirstSelected() override;
        bool GetSelectedIds(uint32_t* out) override;
        bool Select(uint32_t id, bool exclusive) override { return mOwner->Select(id, exclusive); }
        bool Deselect(uint32_t id) override { return mOwner->Deselect(id); }
        bool DeselectAll() override { return mOwner->DeselectAll(); }
        // Hands out the window without adding a reference.
        cIKRWin* GetWin() override { return mOwner; }

    private:
        // Not counted: a reference here would make the window hold itself and never be destroyed.
        cKRWinTreeView* mOwner;
    };

    // A picture with the rectangle that belongs to it. The entry holds a reference on the image,
    // so overwriting or dropping an entry has to release it.
    struct sIcon {
        cITovBuffer* image = nullptr;  // referenced
        cKRRect rect;
    };

    // Nodes (KRWinTreeView.cpp).
    sNode* FindNode(uint32_t id);
    // Called after a node's expanded state has been flipped and before that is reported.
    void Changed();
    void ApplyDefaults();
    void CreateStandardIcons();
    bool SetIcon(uint32_t index, cITovBuffer* image, const cKRRect* rect);
    void StoreIcon(sIcon& entry, cITovBuffer* image, const cKRRect* rect);
    bool SetDefaultFont(cIKRFont* font);
    void SetNodeFontRef(sNode* node, cIKRFont* font);
    void RaiseRowHeightFor(cIKRFont* font);
    int32_t AddNodeEx(const cKRTreeNodeInfo& info);
    bool MoveNode(uint32_t id, uint32_t newParentId, int32_t position);
    bool RemoveNode(uint32_t id);
    void DestroyAllNodes();
    bool SetExpanded(uint32_t id, bool on);
    int32_t GetParentId(uint32_t id);
    // Sends a report to the outside, which may call back into the tree before this returns. Finish
    // changes to the selection and to nodes first, and find nodes again by id afterwards.
    bool Notify(uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    // The id by which a receiver tells this tree from others; it goes first in the selection,
    // expansion, activation and drop reports.
    uint32_t TreeId() { return GetId(); }

    // Layout, scroll bars and drawing (KRWinTreeViewLayout.cpp).
    void Layout();
    void LayoutRows(int64_t* widest);
    bool ResizeContent(int32_t width, int32_t height);
    void DecideScrollbars(int64_t contentWidth);
    cIKRWinScrollbar* CreateScrollbar(uint32_t id, int32_t direction);
    void CreateNeededScrollbars(bool horizontal, bool vertical);
    void DropScrollbar(cIKRWinScrollbar*& bar);
    void UpdateScrollRanges(int64_t contentWidth);
    void OnScrollCommand(uintptr_t sender);
    bool EnsureNodeVisible(uint32_t id);
    void DrawNodes(cITovShapeRenderer* canvas);
    void DrawTreeLines(cITovShapeRenderer* canvas, sNode* node, int32_t x, int32_t y, uint32_t depth,
                       const std::vector<bool>& marks);
    uint32_t Pad() const;
    int64_t NodeX(uint32_t depth) const;
    int32_t IconWidth() const { return int32_t(mIconWidth); }
    // Converts a device colour to the 0xAARRGGBB form that mBackground uses; mDefaultColors stay
    // in device form, so the two must not be mixed.
    uint32_t ToArgb(uint32_t device) const;

    // Selection, input and drag (KRWinTreeViewInput.cpp).
    bool Select(uint32_t id, bool exclusive);
    bool Deselect(uint32_t id);
    bool DeselectAll();
    void ToggleInteractively(sNode* node);
    // Drops unmarked nodes from mSelection and reports if that made it shorter. mPurgePending says
    // that such nodes are waiting.
    void PurgeSelection();
    void SelectRange(sNode* pressed);
    sNode* NodeAtPoint(int32_t x, int32_t y);
    void RunDrag();
    // Static, as it needs just the ids and the parent links; it keeps a node from being dropped
    // into its own subtree.
    static bool IsDraggedOrUnder(const std::vector<uint32_t>& dragged, const sNode* candidate);
    void ReportDrop(const std::vector<uint32_t>& dragged);

    cPart mPart{this};
    uint32_t mNextId = 0;
    // Owns the nodes. Each sits in its own allocation, so adding others does not move it and the
    // plain pointers elsewhere stay good until its entry is erased.
    std::map<uint32_t, std::unique_ptr<sNode>> mNodes;
    // The laid out nodes from top to bottom; the index is the node's row. It is stale while the
    // layout is dirty, so call EnsureLayout before indexing it.
    std::vector<sNode*> mRows;
    // In order of selection: the last entry is where the arrow keys start from, and during a drag
    // the first is the drop target.
    std::vector<sNode*> mSelection;
    sNode* mRoot = nullptr;
    cIKRFont* mDefaultFont = nullptr;  // referenced
    uint32_t mMaxBoxSize = cIKRWinTreeView::kMaxBoxSize;
    bool mDefaultsApplied = false;
    // Set while rows and rectangles no longer match the tree; EnsureLayout lays out again when it
    // finds this set.
    bool mLayoutDirty = false;
    bool mPurgePending = false;
    // During a drag, true when the drop would go between rows, before the selected node, and false
    // when it would go onto that node.
    bool mDropBetween = false;
    uint32_t mBackground = kUnsetColor;  // 0xAARRGGBB
    uint32_t mRowHeight = 16;
    uint32_t mIconWidth = 0;
    uint32_t mBoxSize = 9;
    uint32_t mIconGutter = 3;
    uint32_t mGutterX = 3, mGutterY = 3;
    int32_t mHorizontalOffset = 0;
    uint32_t mScrollbarThickness = 0;
    uint32_t mStyle = kDefaultStyle;
    cITovBuffer* mContent = nullptr;  // referenced
    cIKRWinScrollbar* mHorizontal = nullptr;  // referenced
    cIKRWinScrollbar* mVertical = nullptr;    // referenced
    // The last row is inclusive. Both are 0 in an empty tree too, so they must be checked against
    // the number of rows before use.
    uint32_t mFirstRow = 0, mLastRow = 0;
    uint32_t mRowCount = 0;
    uint32_t mPageRows = 0;
    uint32_t mFitRows = 0;
    uint32_t mLineColor = 0, mLineWidth = 1;
    // Device colours: normal text, normal background, selected text, selected background.
    uint32_t mDefaultColors[4] = {kUnsetColor, kUnsetColor, kUnsetColor, kUnsetColor};
    // A mouse point less the gutters must lie in mSourceRect to hit a row.
    cKRRect mSourceRect, mClientRect;
    cKRString mEmptyText;
    std::vector<sIcon> mIcons;
};
