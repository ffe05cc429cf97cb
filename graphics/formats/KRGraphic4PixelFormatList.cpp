/*
 * Keeps pixel formats in an ordered set and walks them with a cursor. The cursor is a descriptor
 * pointer, not an iterator, and is looked up again on each use, so it survives removals; null
 * means past the end. Clones share the set but have their own cursor and filter, so adding or
 * filtering through one list changes what the others see.
 */
#include "graphics/formats/KRGraphic4PixelFormatList.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/base/KRFixedSizeAllocator.h"

#include <new>

namespace nKRGraphic4 {

namespace {

cKRFixedSizeAllocator& ListPool() {
    static cKRFixedSizeAllocator sPool(sizeof(cPixelFormatList));
    return sPool;
}

}  // namespace

void* cPixelFormatList::operator new(size_t size) {
    KR_ASSERT(size <= ListPool().GetBlockSize());
    void* block = ListPool().Allocate();
    // Throwing here keeps the constructor from running on a null block.
    if (!block) throw std::bad_alloc();
    return block;
}

void cPixelFormatList::operator delete(void* block) {
    if (block) ListPool().Free(block);
}

cPixelFormatList::cPixelFormatList() : mSet(std::make_shared<cSet>()) {}

cIKRUnknown* cPixelFormatList::Create() { return new cPixelFormatList; }

bool cPixelFormatList::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIPixelFormatList::kIID) return false;
    *out = static_cast<cIPixelFormatList*>(this);
    AddRef();
    return true;
}

cIPixelFormat* cPixelFormatList::GetCurrent() {
    if (!mAt) return nullptr;
    auto at = mSet->lower_bound(mAt);
    return at == mSet->end() ? nullptr : *at;
}

bool cPixelFormatList::IsSamePosition(cIPixelFormatList* other) { return GetCurrent() == other->GetCurrent(); }

void cPixelFormatList::Next() {
    mAt = GetCurrent();  // a cursor on a removed descriptor stands on the one after it
    if (!mAt) return;
    auto next = mSet->upper_bound(mAt);
    mAt = next == mSet->end() ? nullptr : *next;
}

void cPixelFormatList::Previous() {
    mAt = GetCurrent();
    auto at = mAt ? mSet->lower_bound(mAt) : mSet->end();
    // From the end this steps to the last format; on the first it stays, and an empty set leaves
    // null.
    if (at != mSet->begin()) --at;
    mAt = at == mSet->end() ? nullptr : *at;
}

cIPixelFormatList* cPixelFormatList::Clone() {
    auto* copy = new cPixelFormatList;
    copy->mSet = mSet;
    copy->mKindFilter = mKindFilter;
    copy->mAt = mAt;
    // The caller receives a reference here, whereas Create adds none itself.
    copy->AddRef();
    return copy;
}

void cPixelFormatList::MoveToFirst() { mAt = mSet->empty() ? nullptr : *mSet->begin(); }

void cPixelFormatList::SetKindFilter(uint32_t kind) {
    mKindFilter = kind;
    // Removed formats do not return when the filter is later set to 0, which only lets Add accept
    // all kinds again.
    if (kind != 0) std::erase_if(*mSet, [kind](cIPixelFormat* format) { return format->GetKind() != kind; });
    MoveToFirst();
}

void cPixelFormatList::Add(cIPixelFormat* format) {
    KR_ASSERT(format != nullptr);
    if (format && (mKindFilter == 0 || format->GetKind() == mKindFilter)) mSet->insert(format);
    MoveToFirst();
}

}  // namespace nKRGraphic4
