/*
 * Answers questions about pixel formats in three ways: by code from a hash map, by layout with a
 * binary search, and by kind as a walk over a freshly filled list. The constructor copies the
 * descriptor table into the map and into a sorted vector, which hold plain pointers and own
 * nothing. A layout search builds a temporary descriptor with code 0 and hands it to FindLike,
 * which compares it with the vector while ignoring codes.
 */
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"

#include "graphics/formats/KRGraphic4PixelFormatTable.h"
#include "graphics/formats/KRGraphic4PixelFormats.h"

#include <algorithm>

namespace nKRGraphic4 {

cPixelFormatRegistry::cPixelFormatRegistry() {
    const auto& list = GetPixelFormatDescriptorList();
    mByCode.reserve(100);
    // emplace keeps an entry that is already there, so with two descriptors of one code the
    // earlier in the table would answer.
    for (cIPixelFormat* format : list) mByCode.emplace(format->GetFormatCode(), format);
    // Sorted with codes as the tie-breaker, so equal layouts stand side by side, lowest code
    // first. FindLike depends on exactly this order.
    mSorted.assign(list.begin(), list.end());
    std::sort(mSorted.begin(), mSorted.end(),
              [](cIPixelFormat* a, cIPixelFormat* b) { return a->IsLess(b, false); });
}

bool cPixelFormatRegistry::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != kIID) return false;
    *out = static_cast<cIPixelFormatRegistry*>(this);
    return true;
}

cPixelFormatRange cPixelFormatRegistry::EnumeratePixelFormats(uint32_t kind) {
    cPixelFormatRange range;
    auto* list = new cPixelFormatList;
    range.list = list;
    // The filter goes in before the descriptors, so Add skips the other kinds. Each Add also
    // returns the cursor to the first element, which is where NewCursor then starts.
    list->SetKindFilter(kind);
    for (cIPixelFormat* format : GetPixelFormatDescriptorList()) list->Add(format);
    range.first.Adopt(list->NewCursor());
    range.end.Adopt(list->Clone());
    range.end->MoveToEnd();
    return range;
}

// Code 0 is not in the map either, so it takes the same fallback as an unregistered code.
cIPixelFormat* cPixelFormatRegistry::GetPixelFormat(uint32_t code) {
    auto found = mByCode.find(code);
    return found == mByCode.end() ? GetUnknownPixelFormat() : found->second;
}

cIPixelFormat* cPixelFormatRegistry::GetUnknownPixelFormat() { return GetUnknownPixelFormatDescriptor(); }

template <class T>
T* cPixelFormatRegistry::FindLike(cIPixelFormat* probe) {
    auto less = [](cIPixelFormat* a, cIPixelFormat* b) { return a->IsLess(b, true); };
    // Ignoring the code only merges neighbours that the sort had split by code, so the vector is
    // still ordered for this comparison.
    auto [first, last] = std::equal_range(mSorted.begin(), mSorted.end(), probe, less);
    if (first == last) return nullptr;
    void* found = nullptr;
    return (*first)->QueryInterface(T::kIID, &found) ? static_cast<T*>(found) : nullptr;
}

cIRGBPixelFormat* cPixelFormatRegistry::FindRGBPixelFormat(int32_t bits, int32_t alpha, int32_t red, int32_t green,
                                                           int32_t blue) {
    // For example, 16, 0, 5, 6, 5 matches the descriptor with code 23.
    cRGBPixelFormat probe(0, bits, alpha, red, green, blue);
    return FindLike<cIRGBPixelFormat>(&probe);
}

cILuminancePixelFormat* cPixelFormatRegistry::FindLuminancePixelFormat(int32_t bits, int32_t alpha,
                                                                       int32_t luminance) {
    cLuminancePixelFormat probe(0, bits, alpha, luminance);
    return FindLike<cILuminancePixelFormat>(&probe);
}

cIFloatPixelFormat* cPixelFormatRegistry::FindFloatPixelFormat(int32_t alpha, int32_t blue, int32_t green,
                                                               int32_t red) {
    cFloatPixelFormat probe(0, alpha, blue, green, red);
    return FindLike<cIFloatPixelFormat>(&probe);
}

cIFourCCPixelFormat* cPixelFormatRegistry::FindFourCCPixelFormat(char c0, char c1, char c2, char c3) {
    cFourCCPixelFormat probe(0, c0, c1, c2, c3);
    return FindLike<cIFourCCPixelFormat>(&probe);
}

cICompressedPixelFormat* cPixelFormatRegistry::FindCompressedPixelFormat(int32_t dxtNumber) {
    cCompressedPixelFormat probe(0, dxtNumber);
    return FindLike<cICompressedPixelFormat>(&probe);
}

cIDepthStencilPixelFormat* cPixelFormatRegistry::FindDepthStencilPixelFormat(int32_t bits, int32_t depth,
                                                                             int32_t stencil, bool floatDepth) {
    cDepthStencilPixelFormat probe(0, bits, depth, stencil, floatDepth);
    return FindLike<cIDepthStencilPixelFormat>(&probe);
}

cIPixelFormatRegistry* GetPixelFormatRegistry() {
    // The descriptors are built first, so they outlive the registry.
    GetPixelFormatDescriptorList();
    static cPixelFormatRegistry sRegistry;
    return &sRegistry;
}

}  // namespace nKRGraphic4
