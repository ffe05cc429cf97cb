// The tree view's selection, keys, presses and dragging of the selected nodes.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "controls/KRWinTreeDragImage.h"
#include "controls/KRWinTreeView.h"
#include "framework/com/KRAutoRef.h"
#include "framework/input/BQKeyState.h"
#include "framework/threads/BQTimer.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

// The navigation keys run without a gap from 33 to 40, which lets OnKeyDown turn other keys away
// with one range check.
constexpr uint32_t kKeyEnter = 13, kKeyEscape = 27, kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36;
constexpr uint32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr uint32_t kKeyShift = 0x10, kKeyControl = 0x11;
constexpr uint32_t kDragImageFill = 0xffffffff;
// Lock and Unlock of the drag picture are given the same flags, so both take them from here.
constexpr uint32_t kDragImageLock = kTovLockWrite | 0x4;

// The last press of any tree view: a double press is the same node again within the
// control manager's double-click interval.
struct sPressMemory {
    cBQTimer stopwatch{cBQTimer::kMilliseconds};
    uint32_t time = 0;  // 0 until the first press
    uint32_t node = 0;
    // The box, icon or label that was hit. A second press must hit an equal rectangle to count as
    // double, so icon then label does not.
    cKRRect rect;
};

// Created at the first press and shared by the tree views of the process from then on.
sPressMemory& PressMemory() {
    static sPressMemory memory;
    return memory;
}

// All four edges count as inside: with left 0 and right 10, both 0 and 10 hit. The 64-bit point
// lets callers add scroll offsets without overflow.
bool Inside(const cKRRect& r, int64_t x, int64_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

// --- selection ----------------------------------------------------------------------

bool cKRWinTreeView::Select(uint32_t id, bool exclusive) {
    sNode* node = FindNode(id);
    if (!node) return false;
    // The node is already the whole selection, so nothing is redrawn or reported.
    if (node->selected && mSelection.size() == 1 && mSelection.front() == node) return true;
    bool changed = false;
    // Without the multi-select style a call that is not exclusive replaces the selection as well.
    if (!mSelection.empty() && (exclusive || !(mStyle & kKRTreeMultiSelect))) {
        for (sNode* each : mSelection) each->selected = false;
        mSelection.clear();
        changed = true;
    }
    if (!node->selected) {
        // Done before the node is marked, because it can expand parents and report that, and the
        // receiver may change the tree or the selection.
        EnsureNodeVisible(id);
        // An expansion report may have removed it.
        node = FindNode(id);
        if (node && !node->selected) {
            node->selected = true;
            mSelection.push_back(node);
            changed = true;
        }
    }
    // Clearing and adding share one report. With A and B selected, an exclusive Select of B
    // empties the list, adds B again and reports once. If the node vanished on the way, the
    // clearing is still reported.
    if (changed) {
        Invalidate();
        Notify(cIKRWinTreeView::kMessageSelectionChanged, TreeId(), 0, 0);
    }
    return true;
}

bool cKRWinTreeView::Deselect(uint32_t id) {
    // Searches the selection and not the node map, so an id that exists but is not selected gives
    // false and no report.
    auto it = std::find_if(mSelection.begin(), mSelection.end(), [id](const sNode* n) { return n->id == id; });
    if (it == mSelection.end()) return false;
    (*it)->selected = false;
    // The node leaves the list before the report, so a receiver that asks for the selection sees
    // the new state.
    mSelection.erase(it);
    Invalidate();
    Notify(cIKRWinTreeView::kMessageSelectionChanged, TreeId(), 0, 0);
    return true;
}

bool cKRWinTreeView::DeselectAll() {
    // An empty selection counts as success and sends no report, so callers need not check first.
    if (mSelection.empty()) return true;
    for (sNode* each : mSelection) each->selected = false;
    mSelection.clear();
    Invalidate();
    Notify(cIKRWinTreeView::kMessageSelectionChanged, TreeId(), 0, 0);
    return true;
}

// A collapse by the user also unmarks what it hides; the selection drops those nodes at the
// next drawing.
void cKRWinTreeView::ToggleInteractively(sNode* node) {
    node->expanded = !node->expanded;
    if (!node->expanded) {
        // Starts with the children, so the collapsed node itself keeps its selection.
        std::vector<sNode*> stack(node->children.begin(), node->children.end());
        while (!stack.empty()) {
            sNode* each = stack.back();
            stack.pop_back();
            if (each->selected) {
                each->selected = false;
                // The pointer stays in mSelection for now; this flag makes sure the list is
                // cleaned up later.
                mPurgePending = true;
            }
            stack.insert(stack.end(), each->children.begin(), each->children.end());
        }
    }
    Changed();
    // The arguments are read before the report goes out and the node is not touched afterwards, so
    // the receiver may remove it.
    Notify(node->expanded ? cIKRWinTreeView::kMessageExpanded : cIKRWinTreeView::kMessageCollapsed, TreeId(),
           node->id, 0);
}

void cKRWinTreeView::PurgeSelection() {
    // Cleared before the report, so a collapse made by the receiver can ask for another purge
    // without losing it.
    mPurgePending = false;
    const size_t before = mSelection.size();
    // The order of the remaining nodes is kept, which matters because the last one is the starting
    // point for keys.
    std::erase_if(mSelection, [](const sNode* n) { return !n->selected; });
    if (mSelection.size() != before) Notify(cIKRWinTreeView::kMessageSelectionChanged, TreeId(), 0, 0);
}

// Extends the selection from its topmost or bottommost laid out node to the pressed one. It relies
// on the multi-select style, which the caller has checked; without it the selections at the end
// would replace each other.
void cKRWinTreeView::SelectRange(sNode* pressed) {
    EnsureLayout();
    const sNode* anchor = nullptr;
    const sNode* last = nullptr;
    for (const sNode* each : mSelection) {
        // A node that is not laid out has no usable row to compare.
        if (!each->laidOut) continue;
        if (!anchor || each->row < anchor->row) anchor = each;
        if (!last || each->row > last->row) last = each;
    }
    // With nothing laid out to extend from, this becomes a plain single selection.
    if (!anchor) {
        Select(pressed->id, true);
        return;
    }
    // With rows 3 and 7 selected, a press on row 5 gives 3 to 5, on row 9 gives 3 to 9, and on row
    // 1 gives 1 to 7.
    const uint32_t from = pressed->row >= anchor->row ? anchor->id : pressed->id;
    const uint32_t to = pressed->row >= anchor->row ? pressed->id : last->id;
    // Every node between the two in tree order, collapsed children included; the ids are
    // gathered first, as each selection may expand nodes and report it.
    std::vector<uint32_t> range;
    std::vector<sNode*> stack{mRoot};
    bool inside = false;
    while (!stack.empty()) {
        sNode* each = stack.back();
        stack.pop_back();
        if (each->id == from) inside = true;
        if (inside) range.push_back(each->id);
        // The end node is added before the walk stops, so both ends are in the range; if they are
        // the same node, the range is that one id.
        if (each->id == to && inside) break;
        // Pushed in reverse so that the first child is popped first, which keeps the walk in
        // top-to-bottom order.
        for (auto it = each->children.rbegin(); it != each->children.rend(); ++it) stack.push_back(*it);
    }
    DeselectAll();
    // Select looks the id up again, so a node removed by an earlier report is skipped.
    for (uint32_t id : range) Select(id, false);
}

// --- keys ---------------------------------------------------------------------------

bool cKRWinTreeView::OnKeyDown(uint32_t key, uintptr_t, uintptr_t) {
    EnsureLayout();
    if (key == kKeyEscape) {
        DeselectAll();
        return true;
    }
    if (key == kKeyEnter) {
        // The ids are copied because a report may change mSelection or remove nodes while the loop
        // runs.
        std::vector<uint32_t> ids;
        for (const sNode* each : mSelection) ids.push_back(each->id);
        for (uint32_t id : ids) {
            Notify(cIKRWinTreeView::kMessageActivated, TreeId(), id, 0);
            if (sNode* node = FindNode(id); node && (node->boxValid || node->root)) ToggleInteractively(node);
        }
        return true;
    }
    // Other keys are also answered with true and change nothing.
    if (key < kKeyPageUp || key > kKeyDown) return true;
    // Without rows there is nothing to move to.
    if (mRowCount == 0) return true;
    sNode* current = mSelection.empty() ? nullptr : mSelection.back();
    // Without a laid out current node the count starts at row 0, so Down then selects row 1 and Up
    // stays at row 0. The 64-bit row may leave the range here and is clamped below.
    int64_t row = current && current->laidOut ? current->row : 0;
    switch (key) {
        case kKeyPageUp: row -= mFitRows; break;
        case kKeyPageDown: row += mFitRows; break;
        case kKeyEnd: row = int64_t(mRowCount) - 1; break;
        case kKeyHome: row = 0; break;
        case kKeyUp: --row; break;
        case kKeyDown: ++row; break;
        case kKeyLeft:
            if (!current) break;
            // Left first collapses an expanded node and keeps its row; pressed on a collapsed one
            // it goes to the parent.
            if (current->expanded)
                SetExpanded(current->id, false);
            else if (current->parent && current->parent->laidOut)
                row = current->parent->row;
            break;
        case kKeyRight:
            if (!current) break;
            // Right on an expanded node steps to the row below, its first child if it has one; on
            // a collapsed node it expands and stays.
            if (current->expanded)
                ++row;
            else
                SetExpanded(current->id, true);
            break;
        default: break;
    }
    // Expanding or collapsing above may have changed the rows, and its report may even have
    // emptied the tree, so layout and count are checked again before indexing.
    EnsureLayout();
    if (mRowCount == 0) return true;
    // Page Up from row 2 with 10 fitting rows gives -8, which becomes row 0.
    row = std::clamp<int64_t>(row, 0, int64_t(mRowCount) - 1);
    Select(mRows[size_t(row)]->id, true);
    return true;
}

// --- presses ------------------------------------------------------------------------

cKRWinTreeView::sNode* cKRWinTreeView::NodeAtPoint(int32_t x, int32_t y) {
    // Finds the node whose row lies under a point in window coordinates. The horizontal position
    // does not have to be on the label, so callers test the box, icon and text rectangles
    // themselves.
    EnsureLayout();
    const int64_t px = int64_t(x) - mGutterX, py = int64_t(y) - mGutterY;
    // The test for a zero row height protects the division below.
    if (!Inside(mSourceRect, px, py) || mRowHeight == 0) return nullptr;
    // With gutter 3, row height 16 and first row 5, y = 40 gives 37 / 16 = 2, so row 7.
    const int64_t index = int64_t(mFirstRow) + py / mRowHeight;
    // The second test also covers an empty tree, where the last row is 0 but there is no row 0.
    if (index > int64_t(mLastRow) || index >= int64_t(mRows.size())) return nullptr;
    return mRows[size_t(index)];
}

bool cKRWinTreeView::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    sNode* node = NodeAtPoint(x, y);
    if (!node) return false;
    // The id outlives the pointer: the steps below can send reports, and the node is looked up
    // again after them.
    const uint32_t id = node->id;
    EnsureNodeVisible(id);
    sPressMemory& memory = PressMemory();
    bool doublePress = false;
    // The first press starts the stopwatch and cannot be a double one; time is set to 1 because 0
    // means no press yet.
    if (memory.time == 0) {
        memory.stopwatch.Start();
        memory.time = 1;
    } else {
        const int64_t now = memory.stopwatch.GetElapsed();
        const int64_t interval = KRWinDoubleClickInterval();
        const int64_t since = std::max<int64_t>(now - int64_t(memory.time), 0);
        // With an interval of 500 ms, presses at 1000 and 1400 make a double press, while 1000 and
        // 1500 do not.
        doublePress = memory.node == id && since < interval;
        // At least 1, so that a stored time is not taken for the unused state.
        memory.time = uint32_t(std::max<int64_t>(now, 1));
    }
    memory.node = id;
    node = FindNode(id);
    if (!node) return true;
    // Converts to content coordinates: x = 50 with offset 100 and gutter 3 becomes 147. No row
    // offset is added to y, as the rectangles count from the first row shown.
    const int64_t cx = int64_t(x) + mHorizontalOffset - mGutterX, cy = int64_t(y) - mGutterY;
    // A press on the box expands or collapses and leaves the choice of selected node alone.
    if (node->boxValid && Inside(node->boxRect, cx, cy)) {
        memory.rect = node->boxRect;
        ToggleInteractively(node);
    } else if ((node->iconValid && Inside(node->iconRect, cx, cy)) ||
               (node->textValid && Inside(node->textRect, cx, cy))) {
        const cKRRect hit = node->iconValid && Inside(node->iconRect, cx, cy) ? node->iconRect : node->textRect;
        bool selectionStep = true;
        if (doublePress && hit == memory.rect) {
            Notify(cIKRWinTreeView::kMessageActivated, TreeId(), id, 0);
            node = FindNode(id);
            // A node that can expand is toggled and skips the selection step; another one goes on
            // to be selected like on a single press.
            if (node && (node->boxValid || node->root)) {
                ToggleInteractively(node);
                selectionStep = false;
            }
        }
        if (selectionStep && (node = FindNode(id)) != nullptr) {
            memory.rect = hit;
            cBQKeyState* keys = GetKeyboardState();
            const bool control = keys && keys->IsKeyDown(kKeyControl);
            const bool shift = keys && keys->IsKeyDown(kKeyShift);
            // Without multi-select the modifier keys are ignored. With it, Control is tested
            // before Shift, so holding both adds or removes the one node and does not select a
            // range.
            if (!(mStyle & kKRTreeMultiSelect))
                Select(id, true);
            else if (control && node->selected)
                Deselect(id);
            else if (control)
                Select(id, false);
            else if (shift)
                SelectRange(node);
            else
                Select(id, true);
        }
    }
    // Sent for a press anywhere on a node's row, even beside its label. It carries the node id
    // first, not the tree id.
    Notify(cIKRWinTreeView::kMessagePressed, id, 0, 0);
    return true;
}

bool cKRWinTreeView::OnRightDown(int32_t x, int32_t y, uint32_t) {
    sNode* node = NodeAtPoint(x, y);
    if (!node) return false;
    const uint32_t id = node->id;
    EnsureNodeVisible(id);
    node = FindNode(id);
    if (!node) return true;
    const int64_t cx = int64_t(x) + mHorizontalOffset - mGutterX, cy = int64_t(y) - mGutterY;
    // The box does not react to the right button; a press there or beside the label still returns
    // true but selects and reports nothing.
    if ((node->iconValid && Inside(node->iconRect, cx, cy)) || (node->textValid && Inside(node->textRect, cx, cy))) {
        // Selects before reporting, so the receiver finds the clicked node as the whole selection,
        // even if several were selected before.
        Select(id, true);
        Notify(cIKRWinTreeView::kMessageRightClick, id, 0, 0);
        Notify(cIKRWinTreeView::kMessagePressed, id, 0, 0);
    }
    return true;
}

// --- dragging -----------------------------------------------------------------------

bool cKRWinTreeView::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    if (!(modifiers & kKRWinModLeftButton) || mSelection.empty()) return false;
    // The drag starts once the pointer leaves the selected nodes; small movements over one of them
    // do not count.
    if (const sNode* under = NodeAtPoint(x, y); under && under->selected) return false;
    // Starts as a refusal: the receiver has to write true through the pointer, which refers to
    // this local and is good just for the duration of the call.
    bool allowed = false;
    cKRWinMessage ask{cIKRWinTreeView::kMessageMayDrag, TreeId(), reinterpret_cast<uintptr_t>(&allowed), 0};
    if (!SendMessage(GetNotifyTarget(), &ask) || !allowed) return false;
    RunDrag();
    return true;
}

void cKRWinTreeView::RunDrag() {
    EnsureLayout();
    cIKRWinMgr* manager = GetWinMgr();
    if (!manager) return;
    // Ids and not pointers, because the selection is emptied below and nodes may go away during
    // the modal loop.
    std::vector<uint32_t> dragged;
    int64_t width = 0;
    for (const sNode* each : mSelection) {
        dragged.push_back(each->id);
        // The picture reaches from content x 0 to the rightmost edge of any box, icon or text in
        // the selection; invalid rectangles are left out.
        if (each->boxValid) width = std::max<int64_t>(width, each->boxRect.right);
        if (each->iconValid) width = std::max<int64_t>(width, each->iconRect.right);
        if (each->textValid) width = std::max<int64_t>(width, each->textRect.right);
    }
    // One row for each dragged node: 3 nodes at row height 16 make 48.
    int64_t height = int64_t(dragged.size()) * mRowHeight;
    // The picture never outgrows the screen; without a buffer the drag runs without one.
    if (cIKRWin* root = GetRootWindow()) {
        width = std::min<int64_t>(width, root->GetWidth());
        height = std::min<int64_t>(height, root->GetHeight());
    }
    cKRAutoRef<cITovBuffer> image;
    // Takes over the reference that MakeBuffer returns. The image may be null, so later uses test
    // it.
    image.Adopt(MakeBuffer(int32_t(width), int32_t(height)));
    if (image && image->Lock(kDragImageLock)) {
        image->Clear(kDragImageFill, nullptr);
        image->Unlock(kDragImageLock);
    }
    // Comes before the labels are drawn, so that they are drawn as unselected nodes, and before
    // the loop, which uses the selection to mark the drop target.
    DeselectAll();
    cKRAutoRef<cITovBufferCanvas> canvas;
    if (image && image->QueryInterface(cITovBufferCanvas::kIID, canvas.ReceiveVoid())) {
        if (cITovShapeRenderer* renderer = canvas->BeginCanvas()) {
            // The row comes from the index in the list, so a node that has vanished leaves its row
            // blank and the others keep their places.
            for (size_t i = 0; i < dragged.size(); ++i)
                if (sNode* node = FindNode(dragged[i]))
                    DrawLabel(image.Get(), renderer, node, 0, int32_t(int64_t(i) * mRowHeight));
            canvas->EndCanvas();
        }
    }
    // The window is given the address of the local list, so it is shut down and released below
    // while the list still exists.
    cKRAutoRef<cIKRWin> window(new cKRWinTreeDragImage(this, &dragged, image.Get(), 0, 0));
    // Returns when the drag ends. Until then DragOver moves the selection and mDropBetween to
    // follow the pointer, and their last state is the result.
    manager->DoModal(window);
    window->Shutdown();
    window.Reset();
    // Must come before mDropBetween is reset, since it decides between a drop onto a node and one
    // between rows.
    ReportDrop(dragged);
    mDropBetween = false;
    Invalidate();
}

// The drop target is the node selected when the loop ended: onto it (first child), or
// between rows before it (after its previous sibling, or first under its parent).
void cKRWinTreeView::ReportDrop(const std::vector<uint32_t>& dragged) {
    // No target was selected at the end, so no drop is reported.
    if (mSelection.empty()) return;
    const sNode* target = mSelection.front();
    int32_t targetId = int32_t(target->id), position = kKRTreeFirst;
    // A target without a parent has no siblings to go between, so it is treated as a drop onto it.
    if (mDropBetween && target->parent) {
        const std::vector<sNode*>& siblings = target->parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), target);
        // If parent 4 has children 10, 11, 12, a drop before 12 reports target 4 and position 11;
        // a drop before 10 reports target 4 and the first position.
        if (it != siblings.begin() && it != siblings.end()) position = int32_t((*(it - 1))->id);
        targetId = GetParentId(target->id);
    }
    // Target and position are settled by now, as the reports from here on may remove the target
    // node.
    DeselectAll();
    for (uint32_t id : dragged) Select(id, false);
    // No node is moved here; the receiver gets target and position and acts on them. The step
    // through uint32_t stops sign extension on 64-bit platforms: -1 arrives as 0xffffffff.
    Notify(cIKRWinTreeView::kMessageDropped, TreeId(), uintptr_t(uint32_t(targetId)), uintptr_t(uint32_t(position)));
}

bool cKRWinTreeView::IsDraggedOrUnder(const std::vector<uint32_t>& dragged, const sNode* candidate) {
    // Starts at the candidate itself, so a dragged node is refused as well as what lies below it.
    // A null candidate gives false.
    for (const sNode* up = candidate; up; up = up->parent)
        if (std::find(dragged.begin(), dragged.end(), up->id) != dragged.end()) return true;
    return false;
}

void cKRWinTreeView::DragOver(const std::vector<uint32_t>& dragged, int32_t x, int32_t y) {
    EnsureLayout();
    // At least 1, so the remainder below does not divide by zero.
    const int64_t rowHeight = std::max<uint32_t>(mRowHeight, 1);
    const int64_t quarter = mRowHeight / 4;
    // Looking a quarter row further down centres the bands on the row borders. With height 16, the
    // last 4 pixels of a row and the first 4 of the next mean between, before the next row; the
    // middle 8 mean onto the row. The limit keeps the sum within int32_t.
    const sNode* candidate = NodeAtPoint(x, int32_t(std::min<int64_t>(int64_t(y) + quarter, INT32_MAX)));
    int64_t phase = (int64_t(y) + quarter - mGutterY) % rowHeight;
    // The remainder takes the sign of the left side, so a point above the first row can give -5,
    // which becomes 11 for height 16.
    if (phase < 0) phase += rowHeight;
    const bool between = phase < rowHeight / 2;
    const sNode* current = mSelection.empty() ? nullptr : mSelection.front();
    // Nothing has changed since the last move, so the selection is not touched and no reports are
    // sent.
    if (between == mDropBetween && candidate == current) return;
    if (candidate && IsDraggedOrUnder(dragged, candidate)) candidate = nullptr;
    // Set before the selection changes, so a receiver of that report already sees the new kind of
    // drop.
    mDropBetween = between;
    if (candidate)
        Select(candidate->id, true);
    else
        DeselectAll();
    // Needed when just the kind of drop changed: Select then finds the node already selected and
    // returns without a redraw.
    Invalidate();
}
