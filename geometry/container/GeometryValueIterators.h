#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/api/IGeometryValueIterator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

// The iterators a geometry data container hands out. Each answers only id 1 and keeps
// the container alive; a position outside its array reads as a zero value, so a walk
// that overruns never reads outside the array.

template <class tValue>
class cGeometryIteratorBase : public cKRUnknownOf<cIGeometryValueIterator<tValue>> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        *out = nullptr;
        if (iid != 1) return false;
        *out = static_cast<cIKRUnknown*>(this);
        this->AddRef();
        return true;
    }
};

// Over an array of values of one kind, stride sizeof(tValue) bytes.
template <class tValue>
class cGeometryArrayIterator final : public cGeometryIteratorBase<tValue> {
public:
    // data: the array's first byte (null when empty); count: values in it.
    cGeometryArrayIterator(cIKRUnknown* owner, const uint8_t* data, size_t count, int64_t position)
        : mOwner(owner), mData(data), mCount(count), mPosition(position) {}

    cIGeometryValueIterator<tValue>* Clone() override {
        auto* copy = new cGeometryArrayIterator(mOwner.Get(), mData, mCount, mPosition);
        copy->AddRef();
        return copy;
    }
    bool Equals(cIGeometryValueIterator<tValue>* other) override {
        // Walks compare with their end at every step: the class being final, the same
        // dynamic type is an exact match, found much faster than by a cast.
        if (!other || typeid(*other) != typeid(cGeometryArrayIterator)) return false;
        auto* same = static_cast<cGeometryArrayIterator*>(other);
        return same->mData == mData && same->mPosition == mPosition;
    }
    tValue Get() override { return ValueAt(mPosition); }
    void Next() override { ++mPosition; }
    void Prev() override { --mPosition; }
    void Advance(int32_t count) override { mPosition += count; }
    tValue GetAt(int32_t count) override { return ValueAt(mPosition + count); }

private:
    tValue ValueAt(int64_t position) const {
        tValue value{};
        if (position >= 0 && uint64_t(position) < mCount)
            std::memcpy(&value, mData + size_t(position) * sizeof(tValue), sizeof(tValue));
        return value;
    }

    cKRAutoRef<cIKRUnknown> mOwner;
    const uint8_t* mData;
    size_t mCount;
    int64_t mPosition;
};

// A 16-bit counter standing in for an identity index array.
class cGeometryCountingIterator final : public cGeometryIteratorBase<uint16_t> {
public:
    explicit cGeometryCountingIterator(uint16_t counter) : mCounter(counter) {}

    cIGeometryValueIterator<uint16_t>* Clone() override;
    bool Equals(cIGeometryValueIterator<uint16_t>* other) override;
    uint16_t Get() override { return mCounter; }
    void Next() override { ++mCounter; }
    void Prev() override { --mCounter; }
    void Advance(int32_t count) override { mCounter = uint16_t(mCounter + count); }
    uint16_t GetAt(int32_t count) override { return uint16_t(mCounter + count); }

private:
    uint16_t mCounter;
};

// Over nothing: Get gives 0, moves do nothing, every position equals every other.
class cGeometryEmptyIterator final : public cGeometryIteratorBase<uint16_t> {
public:
    cIGeometryValueIterator<uint16_t>* Clone() override;
    bool Equals(cIGeometryValueIterator<uint16_t>*) override { return true; }
    uint16_t Get() override { return 0; }
    void Next() override {}
    void Prev() override {}
    void Advance(int32_t) override {}
    uint16_t GetAt(int32_t) override { return 0; }
};

// Fills out with (a clone of begin, begin, end) over the array; answers out.
template <class tValue>
cGeometryValueRange<tValue>* GeometryArrayRange(cGeometryValueRange<tValue>* out, cIKRUnknown* owner,
                                                const void* data, size_t count) {
    const auto* bytes = count ? static_cast<const uint8_t*>(data) : nullptr;
    out->list = new cGeometryArrayIterator<tValue>(owner, bytes, count, 0);
    out->end = new cGeometryArrayIterator<tValue>(owner, bytes, count, int64_t(count));
    out->first.Adopt(out->list->Clone());
    return out;
}

// The counting range 0 .. count - 1.
cGeometryIndexRange* GeometryCountingRange(cGeometryIndexRange* out, uint32_t count);
// The empty range.
cGeometryIndexRange* GeometryEmptyRange(cGeometryIndexRange* out);
