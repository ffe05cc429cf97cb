#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <cstdint>
#include <memory>
#include <set>

namespace nKRGraphic4 {

// An ordered set of descriptors with a cursor. Copies made by Clone share the set, so a
// filter or an addition through one is seen by all; each copy has its own cursor.
class cIPixelFormatList : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b6739f5;

    // A new list object on the same set and position (as Clone).
    virtual cIPixelFormatList* NewCursor() = 0;
    // Whether both cursors stand on the same descriptor (or both at the end).
    virtual bool IsSamePosition(cIPixelFormatList* other) = 0;
    // The descriptor at the cursor; null at the end.
    virtual cIPixelFormat* GetCurrent() = 0;
    virtual void Next() = 0;
    // Steps back; stays on the first element.
    virtual void Previous() = 0;
    // A new list object (count 1) sharing the set, with the same filter and cursor.
    virtual cIPixelFormatList* Clone() = 0;
    virtual void MoveToFirst() = 0;
    virtual void MoveToEnd() = 0;
    // Remembers the kind (0: none) and, when not 0, removes every descriptor of another
    // kind from the shared set; then moves to the first element.
    virtual void SetKindFilter(uint32_t kind) = 0;
    // Inserts in order (once); ignored when a filter is set and the kind differs. Then
    // moves to the first element.
    virtual void Add(cIPixelFormat* format) = 0;
    virtual uint32_t GetKindFilter() = 0;
};

// The list objects come from one fixed-size block allocator (main thread).
class cPixelFormatList final : public cKRUnknownOf<cIPixelFormatList> {
public:
    static constexpr uint32_t kCLSID = 0xbb782354;

    cPixelFormatList();
    // Made by class id: a new empty list with count 0.
    static cIKRUnknown* Create();
    static void* operator new(size_t size);
    static void operator delete(void* block);

    bool QueryInterface(uint32_t iid, void** out) override;

    cIPixelFormatList* NewCursor() override { return Clone(); }
    bool IsSamePosition(cIPixelFormatList* other) override;
    cIPixelFormat* GetCurrent() override;
    void Next() override;
    void Previous() override;
    cIPixelFormatList* Clone() override;
    void MoveToFirst() override;
    void MoveToEnd() override { mAt = nullptr; }
    void SetKindFilter(uint32_t kind) override;
    void Add(cIPixelFormat* format) override;
    uint32_t GetKindFilter() override { return mKindFilter; }

private:
    struct sOrder {
        bool operator()(cIPixelFormat* a, cIPixelFormat* b) const { return a->IsLess(b, false); }
    };
    using cSet = std::set<cIPixelFormat*, sOrder>;

    ~cPixelFormatList() override = default;

    uint32_t mKindFilter = 0;
    std::shared_ptr<cSet> mSet;
    // The cursor, kept as the descriptor it stands on (null: the end) rather than a set
    // position, so that a descriptor removed through another copy never leaves it dangling:
    // it then stands on the next descriptor in order.
    cIPixelFormat* mAt = nullptr;
};

}  // namespace nKRGraphic4
