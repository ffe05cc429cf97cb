#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"

#include <cstdint>
#include <vector>

class cIKRFont;
class cIKRWin;
class cITovBuffer;

// Style bits of a tree view.
enum : uint32_t {
    kKRTreeDisplayRoot = 0x2,
    kKRTreeNodeIcons = 0x4,
    kKRTreeLines = 0x8,
    kKRTreeMultiSelect = 0x10,
    kKRTreeFillBackground = 0x20,
};

// Positions of a new or moved node among its siblings; any other value is the id of a sibling.
enum : int32_t {
    kKRTreeFirst = -2,
    kKRTreeLast = -3,
    kKRTreeSorted = -4,
};

// A node's icons, colours and what a tree reports about it, as AddNodeEx, GetNodeInfo and
// SetNodeInfo pass them. Colours are device colours in the order normal text, selected
// text, normal background, selected background.
struct cKRTreeNodeInfo {
    uint32_t parentId = 0;  // AddNodeEx only
    int32_t position = kKRTreeLast;  // AddNodeEx only
    cKRString text;
    uint32_t data = 0;
    int32_t icons[4] = {-1, -1, -1, -1};  // collapsed, collapsed selected, expanded, expanded selected
    cIKRFont* font = nullptr;             // null: the tree's default font; reported without a reference
    uint32_t colors[4] = {};
    bool expanded = false;
    bool root = false;     // reported only
    bool visible = true;   // reported; set in SetNodeInfo, the node is scrolled into view
    bool selected = false;
    std::vector<uint32_t> children;  // reported only, in display order
};

// The tree view: a window showing a tree of nodes by id, one row per shown node, with expand
// boxes, tree lines, icons, single or multiple selection, keyboard and mouse navigation, two
// scroll bars and dragging of the selected nodes. Node 0 is the root. It reports to its
// notify target with the message kinds below (sent, not posted).
class cIKRWinTreeView : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3ae8bad2;
    static constexpr uint32_t kCLSID = 0x3ae8bae1;

    // p1 the tree's window id unless stated.
    static constexpr uint32_t kMessageSelectionChanged = 0x1AF5A13A;
    static constexpr uint32_t kMessageActivated = 0x1AF5A13B;  // p2 the node
    static constexpr uint32_t kMessageExpanded = 0x1AF5A13C;   // p2 the node
    static constexpr uint32_t kMessageCollapsed = 0x1AF5A13D;  // p2 the node
    static constexpr uint32_t kMessageRightClick = 0x1AF5A13E;  // p1 the node
    static constexpr uint32_t kMessagePressed = 0x1AF5A13F;     // p1 the node
    // p2 points to a bool (false); the target sets it to let a drag start.
    static constexpr uint32_t kMessageMayDrag = 0x1AF5A140;
    // p2 the target node, p3 the position: moving each dragged node there with MoveNode
    // places it where it was dropped.
    static constexpr uint32_t kMessageDropped = 0x1AF5A141;

    // Ids of the scroll bars among the tree's children.
    static constexpr uint32_t kHorizontalScrollbarID = 0x1756bac7;
    static constexpr uint32_t kVerticalScrollbarID = 0x1756bac6;
    static constexpr uint32_t kMaxBoxSize = 11;

    // Setting a bit already in that state does nothing.
    virtual bool SetStyle(uint32_t mask, bool on) = 0;
    virtual bool TestStyle(uint32_t mask) = 0;
    virtual bool SetGutters(uint32_t x, uint32_t y) = 0;
    virtual bool GetGutters(uint32_t* x, uint32_t* y) = 0;
    virtual bool SetIconGutter(uint32_t gutter) = 0;
    virtual uint32_t GetIconGutter() = 0;
    // Taken at the next drawing.
    virtual bool SetTreeLineStyle(uint32_t color, uint32_t width) = 0;
    virtual bool GetTreeLineStyle(uint32_t* color, uint32_t* width) = 0;
    virtual bool SetRowHeight(uint32_t height) = 0;
    virtual uint32_t GetRowHeight() = 0;
    // Cut to kMaxBoxSize.
    virtual bool SetBoxSize(uint32_t size) = 0;
    virtual uint32_t GetBoxSize() = 0;
    virtual bool SetBackgroundColor(uint32_t device) = 0;
    virtual uint32_t GetBackgroundColor() = 0;
    // The selected-background default colour.
    virtual bool SetHighlightColor(uint32_t device) = 0;
    virtual uint32_t GetHighlightColor() = 0;

    // Icons 0..3 are the standard ones (collapsed, collapsed selected, expanded, expanded
    // selected); the image is held with a reference, an empty rectangle means all of it.
    virtual bool SetIcon(uint32_t index, cITovBuffer* image, const cKRRect* rect) = 0;
    // The new icon's index, -1 without an image.
    virtual int32_t AddIcon(cITovBuffer* image, const cKRRect* rect) = 0;
    // No reference added.
    virtual bool GetIcon(uint32_t index, cITovBuffer** image, cKRRect* rect) = 0;
    // Drops the icons after the standard ones.
    virtual bool TrimIcons() = 0;

    // The new node's id, or -1 for a parent or sibling position that names no node.
    virtual int32_t AddNode(uint32_t parentId, int32_t position, const char* text, int32_t icon0, int32_t icon1,
                            int32_t icon2, int32_t icon3) = 0;
    virtual int32_t AddNodeWithData(uint32_t parentId, int32_t position, const char* text, uint32_t data) = 0;
    virtual int32_t AddNodeEx(const cKRTreeNodeInfo& info) = 0;
    // kKRTreeLast appends, the id of one of the new parent's children puts the node right
    // after it, anything else makes it the first child. Refused (false) for the root and for
    // a new parent inside the node's own subtree.
    virtual bool MoveNode(uint32_t id, uint32_t newParentId, int32_t position) = 0;
    // Removes the node's subtree (only the children for the root), deselecting what was selected.
    virtual bool RemoveNode(uint32_t id) = 0;
    virtual bool RemoveAllNodes() = 0;
    virtual bool GetNodeInfo(uint32_t id, cKRTreeNodeInfo* out) = 0;
    virtual bool SetNodeInfo(uint32_t id, const cKRTreeNodeInfo& info) = 0;
    // The empty text for an id without a node.
    virtual const cIKRString& GetNodeText(uint32_t id) = 0;
    virtual bool SetNodeText(uint32_t id, const char* text) = 0;
    virtual uint32_t GetNodeData(uint32_t id) = 0;
    virtual bool SetNodeData(uint32_t id, uint32_t data) = 0;
    virtual int32_t GetNodeIcon(uint32_t id, uint32_t which) = 0;
    virtual bool SetNodeIcon(uint32_t id, uint32_t which, int32_t index) = 0;
    // The default font is held with a reference, and so is each node's own font.
    virtual bool SetDefaultFont(cIKRFont* font) = 0;
    virtual cIKRFont* GetNodeFont(uint32_t id) = 0;
    virtual bool SetNodeFont(uint32_t id, cIKRFont* font) = 0;
    // Index 0 normal text, 1 normal background, 2 selected text, 3 selected background.
    virtual uint32_t GetDefaultColor(uint32_t index) = 0;
    virtual bool SetDefaultColor(uint32_t index, uint32_t device) = 0;
    virtual uint32_t GetNodeColor(uint32_t id, uint32_t which) = 0;
    virtual bool SetNodeColor(uint32_t id, uint32_t which, uint32_t device) = 0;
    virtual bool IsExpanded(uint32_t id) = 0;
    virtual bool SetExpanded(uint32_t id, bool on) = 0;
    // Whether the node's row is among the rows that fit the window.
    virtual bool IsNodeVisible(uint32_t id) = 0;
    // Expands the node's collapsed ancestors and scrolls its row into view.
    virtual bool EnsureNodeVisible(uint32_t id) = 0;
    virtual uint32_t GetChildCount(uint32_t id) = 0;
    // Writes GetChildCount ids.
    virtual bool GetChildIds(uint32_t id, uint32_t* out) = 0;
    virtual bool IsSelected(uint32_t id) = 0;
    virtual int32_t GetParentId(uint32_t id) = 0;
    virtual int32_t GetNodeAddPosition(uint32_t id) = 0;
    virtual uint32_t GetSelectedCount() = 0;
    virtual int32_t GetFirstSelected() = 0;
    // Writes GetSelectedCount ids in selection order.
    virtual bool GetSelectedIds(uint32_t* out) = 0;
    virtual bool Select(uint32_t id, bool exclusive) = 0;
    virtual bool Deselect(uint32_t id) = 0;
    virtual bool DeselectAll() = 0;
    virtual cIKRWin* GetWin() = 0;
};
