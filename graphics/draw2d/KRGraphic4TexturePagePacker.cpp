/*
 * Hands out rectangles of one page from a binary tree held in a vector, with indices in place of
 * pointers. Init makes the root, Allocate walks down and splits free leaves until one fits
 * exactly, and Free joins empty siblings again. Indices of joined nodes go to a list that NewNode
 * draws on first, so a slot number can come back for another rectangle after its Free.
 */
#include "graphics/draw2d/KRGraphic4TexturePagePacker.h"

namespace nKRGraphic4 {
namespace {

int64_t Width(const cKRRect& r) { return int64_t(r.right) - r.left; }
int64_t Height(const cKRRect& r) { return int64_t(r.bottom) - r.top; }

}  // namespace

void cTexturePagePacker::Init(int32_t width, int32_t height) {
    Clear();
    if (width <= 0 || height <= 0) return;
    mFreeArea = int64_t(width) * height;
    // Clear emptied both arrays, so this node gets index 0, where Allocate starts.
    NewNode(cKRRect{0, 0, width, height}, -1);
}

void cTexturePagePacker::Clear() {
    mUsedCount = 0;
    mFreeArea = 0;
    mNodes.clear();
    mFreeNodes.clear();
}

int32_t cTexturePagePacker::NewNode(const cKRRect& rect, int32_t parent) {
    sNode node;
    node.rect = rect;
    node.parent = parent;
    if (!mFreeNodes.empty()) {
        const int32_t index = mFreeNodes.back();
        mFreeNodes.pop_back();
        mNodes[size_t(index)] = node;
        return index;
    }
    mNodes.push_back(node);
    return int32_t(mNodes.size() - 1);
}

int32_t cTexturePagePacker::Allocate(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || mNodes.empty()) return -1;
    const int32_t slot = AllocateIn(0, width, height);
    if (slot < 0) return -1;
    ++mUsedCount;
    mFreeArea -= int64_t(width) * height;
    return slot;
}

int32_t cTexturePagePacker::AllocateIn(int32_t index, int32_t width, int32_t height) {
    // Every split leaves the first child strictly smaller, so the descent ends.
    for (;;) {
        // A copy stays valid when the array moves under the recursion or NewNode.
        const sNode node = mNodes[size_t(index)];
        const int64_t nodeWidth = Width(node.rect), nodeHeight = Height(node.rect);
        if (nodeWidth < width || nodeHeight < height) return -1;
        if (node.first >= 0) {
            const int32_t slot = AllocateIn(node.first, width, height);
            return slot >= 0 ? slot : AllocateIn(node.second, width, height);
        }
        if (node.used) return -1;
        if (nodeWidth == width && nodeHeight == height) {
            mNodes[size_t(index)].used = true;
            return index;
        }
        const cKRRect& r = node.rect;
        cKRRect first, second;
        // A 30 x 20 request in a 100 x 100 leaf leaves 70 across and 80 down, so the leaf is cut
        // into 100 x 20 and 100 x 80, then the first of these into 30 x 20 and 70 x 20. The cut
        // axis has room left over, so the second child is not empty.
        if (nodeHeight - height < nodeWidth - width) {
            first = cKRRect{r.left, r.top, r.left + width, r.bottom};
            second = cKRRect{r.left + width, r.top, r.right, r.bottom};
        } else {
            first = cKRRect{r.left, r.top, r.right, r.top + height};
            second = cKRRect{r.left, r.top + height, r.right, r.bottom};
        }
        // NewNode may move the array: take the indices first, then write them.
        const int32_t firstIndex = NewNode(first, index);
        const int32_t secondIndex = NewNode(second, index);
        mNodes[size_t(index)].first = firstIndex;
        mNodes[size_t(index)].second = secondIndex;
        index = firstIndex;
    }
}

bool cTexturePagePacker::IsFreeLeaf(int32_t node) const {
    const sNode& n = mNodes[size_t(node)];
    return n.first < 0 && !n.used;
}

void cTexturePagePacker::Free(int32_t slot) {
    if (!IsNode(slot) || !mNodes[size_t(slot)].used) return;
    sNode& node = mNodes[size_t(slot)];
    node.used = false;
    --mUsedCount;
    mFreeArea += Width(node.rect) * Height(node.rect);
    // Merging climbs until a parent has a used or split child. The root is nobody's child, so its
    // index never enters the free list.
    for (int32_t parent = node.parent; parent >= 0;) {
        sNode& p = mNodes[size_t(parent)];
        if (p.first < 0 || !IsFreeLeaf(p.first) || !IsFreeLeaf(p.second)) break;
        mFreeNodes.push_back(p.first);
        mFreeNodes.push_back(p.second);
        p.first = p.second = -1;
        parent = p.parent;
    }
}

cKRRect cTexturePagePacker::GetRect(int32_t slot) const {
    // Joined nodes keep used false, so an old slot gives an empty rectangle until its index is
    // taken again.
    if (!IsNode(slot) || !mNodes[size_t(slot)].used) return cKRRect{};
    return mNodes[size_t(slot)].rect;
}

}  // namespace nKRGraphic4
