// The tree view's nodes: the id map, adding, moving and removing nodes, their fields, the
// icon table, the defaults and the window's life.
#include "controls/KRWinTreeView.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRWinColors.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kLogGroup = "KRWin";
constexpr uint32_t kUnsetColor = cKRWinTreeView::kUnsetColor;
// Colours of the standard icons: collapsed ones filled, expanded ones a triangle.
constexpr uint8_t kBlueIcon[3] = {0, 0, 150};
constexpr uint8_t kRedIcon[3] = {220, 0, 0};
// The icons' key when the control manager has no shared transparent colour.
constexpr uint8_t kDefaultKey[3] = {255, 0, 255};
constexpr uint32_t kIconLock = kTovLockWrite | 0x2;

// A node's colours are stored normal text, selected text, normal background, selected
// background; the colour operations number them normal text, normal background, selected
// text, selected background.
constexpr uint32_t kNodeColorSlot[4] = {0, 2, 1, 3};

// The view points into the string's own storage, so it must not outlive the string or a change to
// it.
std::string_view View(const cIKRString& text) {
    return {text.Data(), text.Length()};
}

}  // namespace

// Returns a buffer whose single reference belongs to the caller, or null for an empty or oversized
// side, a missing service or a failed creation.
cITovBuffer* cKRWinTreeView::MakeBuffer(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > cKRWin::kMaxBufferSide || height > cKRWin::kMaxBufferSide) return nullptr;
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cITovBufferManager> manager;
    if (!framework ||
        !framework->GetSystemService(cITovBufferManager::kServiceID, cITovBufferManager::kIID, manager.ReceiveVoid()))
        return nullptr;
    cITovBuffer* buffer = nullptr;
    if (!manager->CreateCanvasBuffer(&buffer, width, height, kTovFormatAuto) || !buffer) return nullptr;
    return buffer;
}

cKRWinTreeView::cKRWinTreeView() = default;

cIKRUnknown* cKRWinTreeView::Create() {
    if (!KRGetWinMgr()) return nullptr;
    // The window part is returned here; the tree interface is a separate member object, reached
    // through QueryInterface.
    return static_cast<cIKRWin*>(new cKRWinTreeView);
}

cKRWinTreeView::~cKRWinTreeView() {
    DestroyAllNodes();
}

bool cKRWinTreeView::QueryInterface(uint32_t iid, void** out) {
    // mPart is a member and not a base class, so the tree's interface has to be answered with its
    // address; other ids go to the window.
    if (iid == cIKRWinTreeView::kIID) return KRAnswerInterface<cIKRWinTreeView>(&mPart, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- life ---------------------------------------------------------------------------

bool cKRWinTreeView::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    // A node added before Init has already applied them, and that root and its nodes must stay.
    if (!mDefaultsApplied) ApplyDefaults();
    Layout();
    return true;
}

bool cKRWinTreeView::Shutdown() {
    DestroyAllNodes();
    // Initialised again, the tree makes its root, icons and buffer anew.
    mDefaultsApplied = false;
    return cKRWin::Shutdown();
}

// Everything the tree holds goes; the scroll bars stay children until the window deletes them.
void cKRWinTreeView::DestroyAllNodes() {
    // The selection and the rows hold bare pointers to nodes that mNodes owns, so they are emptied
    // before the nodes go.
    mSelection.clear();
    mRows.clear();
    // Fonts are counted by hand, so each node's reference is given back before the map destroys
    // the node. Every released pointer is also set to null, which lets the destructor run this
    // again after Shutdown without releasing twice.
    for (auto& [id, node] : mNodes)
        if (node->font) std::exchange(node->font, nullptr)->Release();
    mNodes.clear();
    mRoot = nullptr;
    for (sIcon& icon : mIcons)
        if (icon.image) std::exchange(icon.image, nullptr)->Release();
    mIcons.clear();
    if (mDefaultFont) std::exchange(mDefaultFont, nullptr)->Release();
    if (mContent) std::exchange(mContent, nullptr)->Release();
    if (mHorizontal) std::exchange(mHorizontal, nullptr)->Release();
    if (mVertical) std::exchange(mVertical, nullptr)->Release();
}

bool cKRWinTreeView::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Only marks the layout stale; it is computed again when somebody next asks for it.
    const bool result = cKRWin::SetArea(left, top, right, bottom);
    mLayoutDirty = true;
    return result;
}

// For changes that can move rows. Changes of colour alone call Invalidate and spare the layout.
void cKRWinTreeView::Changed() {
    mLayoutDirty = true;
    Invalidate();
}

bool cKRWinTreeView::Notify(uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    return SendMessage(GetNotifyTarget(), kind, p1, p2, p3);
}

// Run once, by Init or the first node added: colours, font, standard icons, the root and
// the content buffer.
void cKRWinTreeView::ApplyDefaults() {
    mDefaultsApplied = true;
    if (mBackground == kUnsetColor) mBackground = 0xffffffff;
    const uint8_t defaults[4] = {0, 255, 255, 0};  // normal text, normal background, selected text, selected background
    // Only colours still unset are filled in, so those chosen before the first node or Init
    // survive.
    for (uint32_t i = 0; i < 4; ++i)
        if (mDefaultColors[i] == kUnsetColor)
            mDefaultColors[i] = MakeDeviceColor(defaults[i], defaults[i], defaults[i]);
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // Must come before the root is made, since the root takes its font from mDefaultFont.
    if (!mDefaultFont && controls) SetDefaultFont(controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID));
    CreateStandardIcons();
    if (!mRoot) {
        auto root = std::make_unique<sNode>();
        root->id = mNextId++;
        // The root was not added by a caller, and this is the value GetNodeAddPosition reports for
        // it.
        root->addedPosition = -3;
        root->expanded = true;
        root->root = true;
        for (int32_t i = 0; i < 4; ++i) root->icons[i] = i;
        SetNodeFontRef(root.get(), mDefaultFont);
        // The two middle entries change places: defaults run normal text, normal background,
        // selected text, selected background, while a node keeps both text colours first. Default
        // 2 therefore goes to slot 1, and default 1 to slot 2.
        root->colors[0] = mDefaultColors[0], root->colors[1] = mDefaultColors[2];
        root->colors[2] = mDefaultColors[1], root->colors[3] = mDefaultColors[3];
        mRoot = root.get();
        mNodes[mRoot->id] = std::move(root);
    }
    if (!mContent) mContent = MakeBuffer(1, 1);
    mLayoutDirty = true;
}

void cKRWinTreeView::CreateStandardIcons() {
    uint32_t keyRgb = uint32_t(kDefaultKey[0]) << 16 | uint32_t(kDefaultKey[1]) << 8 | kDefaultKey[2];
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) controls->GetColor(kIconKeyColorID, &keyRgb);
    const int32_t side = int32_t(mMaxBoxSize);
    for (uint32_t index = 0; index < kStandardIconCount; ++index) {
        // An icon that was set beforehand is kept. If a buffer cannot be made or locked, only that
        // icon is left out and the loop goes on.
        if (index < mIcons.size() && mIcons[index].image) continue;
        cKRAutoRef<cITovBuffer> icon;
        // Adopt takes over the reference from MakeBuffer without adding one. SetIcon later adds
        // the table's own, and the local one ends with the loop body.
        icon.Adopt(MakeBuffer(side, side));
        if (!icon || !icon->Lock(kIconLock)) continue;
        const uint8_t* colour = index % 2 == 0 ? kBlueIcon : kRedIcon;
        const uint32_t ink = icon->PackRGB(colour[0], colour[1], colour[2]);
        if (index < 2) {
            icon->Clear(ink, nullptr);
        } else {
            const uint32_t key = icon->PackRGB(keyRgb >> 16 & 0xff, keyRgb >> 8 & 0xff, keyRgb & 0xff);
            icon->Clear(key, nullptr);
            // The triangle (0, 0), (side / 2, side), (side, 0): the pixels whose centres lie inside.
            for (int32_t y = 0; y < side; ++y) {
                // Each row loses half a pixel per line on both sides, measured at the row's
                // centre. With side 8, row 0 has inset 0.25 and fills columns 0 to 7, row 6 has
                // inset 3.25 and fills 3 and 4, and row 7 comes out empty.
                const double inset = (y + 0.5) / 2.0;
                const int32_t left = int32_t(std::ceil(inset - 0.5));
                const int32_t right = int32_t(std::floor(side - inset - 0.5)) + 1;
                if (left < right) icon->FillRectXY(ink, left, y, right, y + 1, nullptr);
            }
            // The triangles alone need a key, because the squares cover their whole buffer.
            icon->SetColorKey(key);
        }
        icon->Unlock(kIconLock);
        SetIcon(index, icon.Get(), nullptr);
    }
}

// --- icons and fonts --------------------------------------------------------------------

void cKRWinTreeView::StoreIcon(sIcon& entry, cITovBuffer* image, const cKRRect* rect) {
    // The new reference is taken before the old one is dropped, so storing the same image again
    // cannot destroy it in between.
    image->AddRef();
    if (entry.image) entry.image->Release();
    entry.image = image;
    if (rect && !rect->IsEmpty())
        entry.rect = *rect;
    else
        image->GetRect(&entry.rect);
    const int64_t width = entry.rect.Width(), height = entry.rect.Height();
    // The icon width and the row height only grow here. A row height of 16 becomes 22 for an icon
    // 20 high, but stays at 16 for one that is 16 high. The caps keep both values far below the
    // 32-bit limit.
    if (width > int64_t(mIconWidth)) mIconWidth = uint32_t(std::min<int64_t>(width, INT32_MAX / 4));
    if (int64_t(mRowHeight) < height) mRowHeight = uint32_t(std::min<int64_t>(height + 2, INT32_MAX / 4));
}

bool cKRWinTreeView::SetIcon(uint32_t index, cITovBuffer* image, const cKRRect* rect) {
    // Only the standard places can be replaced; further icons are appended by AddIcon.
    if (index >= kStandardIconCount || !image) return false;
    if (mIcons.size() < index + 1) mIcons.resize(index + 1);
    StoreIcon(mIcons[index], image, rect);
    Changed();
    return true;
}

int32_t cKRWinTreeView::cPart::AddIcon(cITovBuffer* image, const cKRRect* rect) {
    if (!image) return -1;
    auto& icons = mOwner->mIcons;
    icons.emplace_back();
    mOwner->StoreIcon(icons.back(), image, rect);
    mOwner->Changed();
    // The new icon's index, which is the number nodes store in their icons array.
    return int32_t(icons.size() - 1);
}

bool cKRWinTreeView::cPart::GetIcon(uint32_t index, cITovBuffer** image, cKRRect* rect) {
    if (index >= mOwner->mIcons.size()) return false;
    // Handed out without an added reference, so a caller that keeps the image must take its own.
    if (image) *image = mOwner->mIcons[index].image;
    if (rect) *rect = mOwner->mIcons[index].rect;
    return true;
}

// Drops the icons that AddIcon appended and keeps the standard ones. Nodes that refer to a dropped
// index keep the number, and the row height and icon width do not shrink.
bool cKRWinTreeView::cPart::TrimIcons() {
    auto& icons = mOwner->mIcons;
    for (size_t i = kStandardIconCount; i < icons.size(); ++i)
        if (icons[i].image) icons[i].image->Release();
    if (icons.size() > kStandardIconCount) icons.resize(kStandardIconCount);
    mOwner->Changed();
    return true;
}

void cKRWinTreeView::SetNodeFontRef(sNode* node, cIKRFont* font) {
    // Added first, so that setting the font a node already has cannot free it.
    if (font) font->AddRef();
    if (node->font) node->font->Release();
    node->font = font;
}

void cKRWinTreeView::RaiseRowHeightFor(cIKRFont* font) {
    if (!font) return;
    const int32_t cell = font->GetCellHeight();
    // Raises the row height and never lowers it. The sign test matters, since a negative cell
    // height would turn into a huge unsigned value.
    if (cell > 0 && uint32_t(cell) > mRowHeight) mRowHeight = uint32_t(cell);
}

// Takes effect for nodes added later and for nodes set to a null font; the others hold their own
// reference and keep their font.
bool cKRWinTreeView::SetDefaultFont(cIKRFont* font) {
    if (font == mDefaultFont) return true;
    if (font) font->AddRef();
    if (mDefaultFont) mDefaultFont->Release();
    mDefaultFont = font;
    return true;
}

// --- nodes --------------------------------------------------------------------------

cKRWinTreeView::sNode* cKRWinTreeView::FindNode(uint32_t id) {
    auto it = mNodes.find(id);
    return it == mNodes.end() ? nullptr : it->second.get();
}

const cKRWinTreeView::sNode* cKRWinTreeView::FindNodeConst(uint32_t id) const {
    auto it = mNodes.find(id);
    return it == mNodes.end() ? nullptr : it->second.get();
}

int32_t cKRWinTreeView::AddNodeEx(const cKRTreeNodeInfo& info) {
    if (!mDefaultsApplied) ApplyDefaults();
    sNode* parent = FindNode(info.parentId);
    if (!parent) return -1;
    // Ids are returned as int32_t with -1 for failure, so numbering stops at INT32_MAX instead of
    // running into negative values. Ids are not reused after a removal, so an old id cannot name a
    // newer node.
    if (mNextId > uint32_t(INT32_MAX)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "tree view: node ids used up (%u)\n", mNextId);
        return -1;
    }
    std::vector<sNode*>& siblings = parent->children;
    size_t at = siblings.size();
    switch (info.position) {
        case kKRTreeFirst: at = 0; break;
        case kKRTreeLast: break;
        case kKRTreeSorted: {
            const std::string_view text = View(info.text);
            // Finds the first child whose text is not less and inserts before it: among apple,
            // pear and plum, peach goes to index 1. The comparison is by character value and
            // expects the children to be in order already; an equal text goes before its twin.
            auto it = std::find_if(siblings.begin(), siblings.end(),
                                   [&](const sNode* child) { return !(View(child->text) < text); });
            at = size_t(it - siblings.begin());
            break;
        }
        default: {
            // A sibling's id: before it, or last when the parent has no such child.
            if (!FindNode(uint32_t(info.position))) return -1;
            auto it = std::find_if(siblings.begin(), siblings.end(),
                                   [&](const sNode* child) { return child->id == uint32_t(info.position); });
            at = size_t(it - siblings.begin());
            break;
        }
    }
    auto node = std::make_unique<sNode>();
    node->id = mNextId++;
    node->addedPosition = info.position;
    node->text = info.text;
    node->data = info.data;
    node->expanded = info.expanded;
    std::copy(std::begin(info.icons), std::end(info.icons), node->icons);
    SetNodeFontRef(node.get(), info.font ? info.font : mDefaultFont);
    std::copy(std::begin(info.colors), std::end(info.colors), node->colors);
    node->parent = parent;
    RaiseRowHeightFor(node->font);
    sNode* added = node.get();
    siblings.insert(siblings.begin() + ptrdiff_t(at), added);
    // The map owns the node, while the parent's list and the other links hold plain pointers.
    // Moving the unique_ptr does not move the node, so added stays valid.
    mNodes[added->id] = std::move(node);
    Changed();
    return int32_t(added->id);
}

int32_t cKRWinTreeView::cPart::AddNode(uint32_t parentId, int32_t position, const char* text, int32_t icon0,
                                       int32_t icon1, int32_t icon2, int32_t icon3) {
    // The default colours are read just below, before AddNodeEx could fill them in, so they must
    // be set here.
    if (!mOwner->mDefaultsApplied) mOwner->ApplyDefaults();
    cKRTreeNodeInfo info;
    info.parentId = parentId, info.position = position, info.text = cKRString(text);
    info.icons[0] = icon0, info.icons[1] = icon1, info.icons[2] = icon2, info.icons[3] = icon3;
    const uint32_t* d = mOwner->mDefaultColors;
    info.colors[0] = d[0], info.colors[1] = d[2], info.colors[2] = d[1], info.colors[3] = d[3];
    return mOwner->AddNodeEx(info);
}

int32_t cKRWinTreeView::cPart::AddNodeWithData(uint32_t parentId, int32_t position, const char* text, uint32_t data) {
    // The indices 0 to 3 are the standard icons, the same ones the root uses.
    const int32_t id = AddNode(parentId, position, text, 0, 1, 2, 3);
    if (id >= 0) mOwner->FindNode(uint32_t(id))->data = data;
    return id;
}

bool cKRWinTreeView::MoveNode(uint32_t id, uint32_t newParentId, int32_t position) {
    sNode* node = FindNode(id);
    sNode* parent = FindNode(newParentId);
    // The root has no parent and so cannot be moved.
    if (!node || !parent || !node->parent) return false;
    // Under itself or one of its descendants the tree would become a cycle.
    for (const sNode* up = parent; up; up = up->parent) {
        if (up == node) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 3, "tree view: node %u cannot move under its own subtree (node %u)\n", id, newParentId);
            return false;
        }
    }
    std::vector<sNode*>& old = node->parent->children;
    // Taken out before the new place is looked up, so that a move within one parent counts
    // positions without the node itself.
    old.erase(std::find(old.begin(), old.end(), node));
    std::vector<sNode*>& siblings = parent->children;
    // A sibling's id here means after that sibling, unlike in AddNodeEx, where it means before.
    // With children 5, 6 and 7, moving 5 to position 6 gives 6, 5, 7. A position that is neither
    // last nor a child's id puts the node first.
    size_t at = 0;
    if (position == kKRTreeLast) {
        at = siblings.size();
    } else {
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [&](const sNode* child) { return child->id == uint32_t(position); });
        if (it != siblings.end()) at = size_t(it - siblings.begin()) + 1;
    }
    siblings.insert(siblings.begin() + ptrdiff_t(at), node);
    node->parent = parent;
    Changed();
    return true;
}

// Removes a node with its whole subtree. The root itself stays: for its id, all nodes below it go
// and it is left without children.
bool cKRWinTreeView::RemoveNode(uint32_t id) {
    sNode* node = FindNode(id);
    if (!node) return false;
    if (node->parent) {
        std::vector<sNode*>& siblings = node->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        node->parent = nullptr;
    }
    // The subtree's ids, depth first; ids stay valid even if a selection report changes the tree.
    std::vector<uint32_t> subtree;
    std::vector<sNode*> stack{node};
    while (!stack.empty()) {
        sNode* current = stack.back();
        stack.pop_back();
        subtree.push_back(current->id);
        // Pushed from last to first, so the stack yields the children in their own order.
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
    }
    // Deselecting comes first, while the nodes are still whole. Its reports can reach code that
    // changes the tree, which is why each step looks the node up again by id.
    for (uint32_t each : subtree)
        if (sNode* n = FindNode(each); n && n->selected) Deselect(each);
    for (uint32_t each : subtree) {
        sNode* n = FindNode(each);
        if (!n) continue;
        // The links are cut in all nodes before one is freed, so no child list points at freed
        // memory during the erasing.
        n->children.clear();
        n->marked = !n->root;
    }
    // The rows keep only nodes that stay, so the next layout can start from them.
    std::erase_if(mRows, [](const sNode* n) { return n->marked; });
    for (uint32_t each : subtree) {
        sNode* n = FindNode(each);
        if (!n || !n->marked) continue;
        // The node's font reference is given back by hand, since it is a plain pointer.
        if (n->font) n->font->Release();
        mNodes.erase(each);
    }
    Changed();
    return true;
}

bool cKRWinTreeView::SetExpanded(uint32_t id, bool on) {
    sNode* node = FindNode(id);
    if (!node) return false;
    // No change means no message, so a handler that sets the same state again does not cause a
    // loop.
    if (node->expanded == on) return true;
    node->expanded = on;
    Changed();
    // Sent last, when the new state is in place. The handler may even remove the node, because the
    // pointer is not used afterwards.
    Notify(on ? cIKRWinTreeView::kMessageExpanded : cIKRWinTreeView::kMessageCollapsed, TreeId(), id, 0);
    return true;
}

int32_t cKRWinTreeView::GetParentId(uint32_t id) {
    sNode* node = FindNode(id);
    // The root and an unknown id both give -1.
    return node && node->parent ? int32_t(node->parent->id) : -1;
}

// --- the interface part -------------------------------------------------------------

bool cKRWinTreeView::cPart::SetStyle(uint32_t mask, bool on) {
    const uint32_t style = on ? mOwner->mStyle | mask : mOwner->mStyle & ~mask;
    // Bits outside the mask are kept, and a call that changes nothing costs no new layout.
    if (style == mOwner->mStyle) return true;
    mOwner->mStyle = style;
    mOwner->Changed();
    return true;
}

bool cKRWinTreeView::cPart::SetGutters(uint32_t x, uint32_t y) {
    mOwner->mGutterX = x, mOwner->mGutterY = y;
    mOwner->Changed();
    return true;
}

bool cKRWinTreeView::cPart::GetGutters(uint32_t* x, uint32_t* y) {
    if (x) *x = mOwner->mGutterX;
    if (y) *y = mOwner->mGutterY;
    return true;
}

bool cKRWinTreeView::cPart::SetIconGutter(uint32_t gutter) {
    mOwner->mIconGutter = gutter;
    mOwner->Changed();
    return true;
}

bool cKRWinTreeView::cPart::SetTreeLineStyle(uint32_t color, uint32_t width) {
    // Neither a layout nor a repaint is asked for, so the new lines appear with the next paint.
    mOwner->mLineColor = color, mOwner->mLineWidth = width;
    return true;
}

bool cKRWinTreeView::cPart::GetTreeLineStyle(uint32_t* color, uint32_t* width) {
    if (color) *color = mOwner->mLineColor;
    if (width) *width = mOwner->mLineWidth;
    return true;
}

bool cKRWinTreeView::cPart::SetRowHeight(uint32_t height) {
    // Taken as given, so this can also lower the height; a larger icon or font set later raises it
    // again.
    mOwner->mRowHeight = height;
    mOwner->Changed();
    return true;
}

bool cKRWinTreeView::cPart::SetBoxSize(uint32_t size) {
    // Capped at the size that the standard icons are drawn in.
    mOwner->mBoxSize = std::min(size, mOwner->mMaxBoxSize);
    mOwner->Changed();
    return true;
}

bool cKRWinTreeView::cPart::SetBackgroundColor(uint32_t device) {
    // Kept as RGB and not as a device colour, so GetBackgroundColor converts it back and masks off
    // the top byte.
    mOwner->mBackground = mOwner->DeviceColorToRGB(device);
    mOwner->Changed();
    return true;
}

uint32_t cKRWinTreeView::cPart::GetBackgroundColor() {
    return mOwner->MakeDeviceColorRGB(mOwner->mBackground & 0xffffff);
}

bool cKRWinTreeView::cPart::SetHighlightColor(uint32_t device) {
    // Entry 3 is the selected background that AddNode copies into new nodes; the colours stored in
    // existing nodes are left as they are.
    mOwner->mDefaultColors[3] = device;
    if (!mOwner->mSelection.empty()) mOwner->Invalidate();
    return true;
}

bool cKRWinTreeView::cPart::GetNodeInfo(uint32_t id, cKRTreeNodeInfo* out) {
    sNode* node = mOwner->FindNode(id);
    if (!node || !out) return false;
    // The root reports parent 0 here, whereas GetParentId gives -1 for it.
    out->parentId = node->parent ? node->parent->id : 0;
    out->position = node->addedPosition;
    out->text = node->text;
    out->data = node->data;
    std::copy(std::begin(node->icons), std::end(node->icons), out->icons);
    out->font = node->font;
    std::copy(std::begin(node->colors), std::end(node->colors), out->colors);
    out->expanded = node->expanded;
    out->root = node->root;
    // Brings the layout up to date if needed, so even this query can cause a layout.
    out->visible = IsNodeVisible(id);
    out->selected = node->selected;
    out->children.clear();
    for (const sNode* child : node->children) out->children.push_back(child->id);
    return true;
}

// Applies the state and the fields of info, but not its parent, position or children; moving is
// left to MoveNode.
bool cKRWinTreeView::cPart::SetNodeInfo(uint32_t id, const cKRTreeNodeInfo& info) {
    if (!mOwner->FindNode(id)) return false;
    // The steps that can send messages run first, and the node is looked up again after them. A
    // false visible flag does nothing, since a node cannot be scrolled away on request.
    mOwner->SetExpanded(id, info.expanded);
    if (info.visible) mOwner->EnsureNodeVisible(id);
    if (info.selected)
        mOwner->Select(id, false);
    else
        mOwner->Deselect(id);
    // A selection report may have removed the node.
    sNode* node = mOwner->FindNode(id);
    if (!node) return false;
    std::copy(std::begin(info.icons), std::end(info.icons), node->icons);
    // A null font in info selects the default font.
    SetNodeFont(id, info.font);
    node->text = info.text;
    node->data = info.data;
    std::copy(std::begin(info.colors), std::end(info.colors), node->colors);
    mOwner->Changed();
    return true;
}

const cIKRString& cKRWinTreeView::cPart::GetNodeText(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    // The reference is to the node's own string and ends with the node; an unknown id gets the
    // tree's shared empty text.
    return node ? node->text : mOwner->mEmptyText;
}

bool cKRWinTreeView::cPart::SetNodeText(uint32_t id, const char* text) {
    sNode* node = mOwner->FindNode(id);
    if (!node) return false;
    node->text = cKRString(text);
    mOwner->Changed();
    return true;
}

uint32_t cKRWinTreeView::cPart::GetNodeData(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    // A result of 0 can mean an unknown id as well as stored data of 0.
    return node ? node->data : 0;
}

bool cKRWinTreeView::cPart::SetNodeData(uint32_t id, uint32_t data) {
    sNode* node = mOwner->FindNode(id);
    if (!node) return false;
    node->data = data;
    return true;
}

int32_t cKRWinTreeView::cPart::GetNodeIcon(uint32_t id, uint32_t which) {
    sNode* node = mOwner->FindNode(id);
    return node && which < 4 ? node->icons[which] : -1;
}

bool cKRWinTreeView::cPart::SetNodeIcon(uint32_t id, uint32_t which, int32_t index) {
    sNode* node = mOwner->FindNode(id);
    if (!node || which >= 4) return false;
    // The index is stored without a check against the icon table.
    node->icons[which] = index;
    mOwner->Changed();
    return true;
}

cIKRFont* cKRWinTreeView::cPart::GetNodeFont(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    return node ? node->font : nullptr;
}

bool cKRWinTreeView::cPart::SetNodeFont(uint32_t id, cIKRFont* font) {
    sNode* node = mOwner->FindNode(id);
    if (!node) return false;
    if (!font) font = mOwner->mDefaultFont;
    // Leaving early for the same font saves a new layout.
    if (font == node->font) return true;
    mOwner->SetNodeFontRef(node, font);
    mOwner->RaiseRowHeightFor(font);
    mOwner->Changed();
    return true;
}

uint32_t cKRWinTreeView::cPart::GetDefaultColor(uint32_t index) {
    return index < 4 ? mOwner->mDefaultColors[index] : 0;
}

bool cKRWinTreeView::cPart::SetDefaultColor(uint32_t index, uint32_t device) {
    if (index >= 4) return false;
    // Only nodes added through AddNode afterwards take this colour, since each node holds a copy.
    mOwner->mDefaultColors[index] = device;
    return true;
}

uint32_t cKRWinTreeView::cPart::GetNodeColor(uint32_t id, uint32_t which) {
    sNode* node = mOwner->FindNode(id);
    // The caller's numbering is translated to the stored order: which 1, the normal background, is
    // read from slot 2.
    return node && which < 4 ? node->colors[kNodeColorSlot[which]] : 0;
}

bool cKRWinTreeView::cPart::SetNodeColor(uint32_t id, uint32_t which, uint32_t device) {
    sNode* node = mOwner->FindNode(id);
    if (!node || which >= 4) return false;
    node->colors[kNodeColorSlot[which]] = device;
    // Colours do not move rows, so a repaint is enough.
    mOwner->Invalidate();
    return true;
}

bool cKRWinTreeView::cPart::IsExpanded(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    return node && node->expanded;
}

bool cKRWinTreeView::cPart::IsNodeVisible(uint32_t id) {
    // Row numbers are valid only after a layout, so a stale one is renewed first.
    mOwner->EnsureLayout();
    sNode* node = mOwner->FindNode(id);
    if (!node || !node->laidOut) return false;
    const int64_t row = node->row, first = mOwner->mFirstRow;
    // With first row 10 and 5 fitting rows, rows 10 to 14 count as visible. The 64-bit sum keeps
    // large values from wrapping.
    return row >= first && row < first + int64_t(mOwner->mFitRows);
}

uint32_t cKRWinTreeView::cPart::GetChildCount(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    return node ? uint32_t(node->children.size()) : 0;
}

bool cKRWinTreeView::cPart::GetChildIds(uint32_t id, uint32_t* out) {
    sNode* node = mOwner->FindNode(id);
    if (!node || !out) return false;
    // Writes the direct children only, in display order. The caller must provide room for
    // GetChildCount entries, as no size is passed.
    for (const sNode* child : node->children) *out++ = child->id;
    return true;
}

bool cKRWinTreeView::cPart::IsSelected(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    return node && node->selected;
}

int32_t cKRWinTreeView::cPart::GetNodeAddPosition(uint32_t id) {
    sNode* node = mOwner->FindNode(id);
    // The position given when the node was added; MoveNode does not update it.
    return node ? node->addedPosition : -1;
}

int32_t cKRWinTreeView::cPart::GetFirstSelected() {
    return mOwner->mSelection.empty() ? -1 : int32_t(mOwner->mSelection.front()->id);
}

bool cKRWinTreeView::cPart::GetSelectedIds(uint32_t* out) {
    if (!out) return false;
    // No size is passed, so the array must have room for the whole selection.
    for (const sNode* node : mOwner->mSelection) *out++ = node->id;
    return true;
}
