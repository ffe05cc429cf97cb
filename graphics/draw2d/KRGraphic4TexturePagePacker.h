#pragma once
#include "framework/types/KRRect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

// Places rectangles on one texture page with a split tree: each allocation splits a free
// node into the requested part and the rest, cutting across the axis with more room left,
// and freeing merges sibling leaves back into their parent. Slots are node indices.
class cTexturePagePacker {
public:
    // An empty page of that size (node 0 is the root).
    void Init(int32_t width, int32_t height);
    // The slot of a new width x height rectangle, or -1 when the page has no room.
    int32_t Allocate(int32_t width, int32_t height);
    // Gives the slot back; a slot not in use is ignored.
    void Free(int32_t slot);
    // No nodes at all: the page must be initialised again before use.
    void Clear();

    // The slot's rectangle on the page; empty for a slot not in use.
    cKRRect GetRect(int32_t slot) const;
    // The root's rectangle; empty after Clear.
    cKRRect GetRootRect() const { return GetNodeRect(0); }
    uint32_t GetUsedCount() const { return mUsedCount; }
    int64_t GetFreeArea() const { return mFreeArea; }
    // Nodes of the tree, free ones not counted (for tests of merging).
    size_t GetNodeCount() const { return mNodes.size() - mFreeNodes.size(); }
    // The two children of a node, -1 when it has none.
    int32_t GetFirstChild(int32_t node) const { return IsNode(node) ? mNodes[size_t(node)].first : -1; }
    int32_t GetSecondChild(int32_t node) const { return IsNode(node) ? mNodes[size_t(node)].second : -1; }
    cKRRect GetNodeRect(int32_t node) const { return IsNode(node) ? mNodes[size_t(node)].rect : cKRRect{}; }

private:
    struct sNode {
        cKRRect rect;
        int32_t parent = -1;
        int32_t first = -1;
        int32_t second = -1;
        bool used = false;
    };

    bool IsNode(int32_t node) const { return node >= 0 && size_t(node) < mNodes.size(); }
    int32_t AllocateIn(int32_t node, int32_t width, int32_t height);
    int32_t NewNode(const cKRRect& rect, int32_t parent);
    bool IsFreeLeaf(int32_t node) const;

    std::vector<sNode> mNodes;
    std::vector<int32_t> mFreeNodes;
    uint32_t mUsedCount = 0;
    int64_t mFreeArea = 0;
};

}  // namespace nKRGraphic4
