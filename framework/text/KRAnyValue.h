#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cKRString;
class cIKRString;

// Typed property values: an abstract value with a 32-bit type id and a type name that can
// assign from another value of its own type, compare, and clone itself. Not counted: a
// value is owned by whoever made or cloned it.
class AnyValue {
public:
    virtual ~AnyValue() = default;
    // False, and nothing changes, when the other's type id differs.
    virtual bool Assign(const AnyValue& other) = 0;
    // Values of another type order by their type ids (-1 or 1). Within a type: -1, 0 or 1,
    // except AnyString (any sign) and AnyStringSet (1 for the same members, else 0).
    virtual int32_t Compare(const AnyValue& other) const = 0;
    // A new value of the same type and content, owned by the caller.
    virtual AnyValue* Clone() const = 0;
    virtual uint32_t GetTypeId() const = 0;
    virtual const char* GetTypeName() const = 0;

protected:
    AnyValue() = default;
    AnyValue(const AnyValue&) = default;
    AnyValue& operator=(const AnyValue&) = default;
};

// A value of one plain type held by copy.
template <class T, uint32_t TypeId>
class AnyScalar : public AnyValue {
public:
    static constexpr uint32_t kTypeId = TypeId;

    explicit AnyScalar(T value = T{}) : mValue(value) {}
    bool Assign(const AnyValue& other) override {
        if (other.GetTypeId() != TypeId) return false;
        mValue = static_cast<const AnyScalar&>(other).mValue;
        return true;
    }
    int32_t Compare(const AnyValue& other) const override {
        if (other.GetTypeId() != TypeId) return TypeId < other.GetTypeId() ? -1 : 1;
        const T theirs = static_cast<const AnyScalar&>(other).mValue;
        return mValue < theirs ? -1 : (theirs < mValue ? 1 : 0);
    }
    uint32_t GetTypeId() const override { return TypeId; }

    T Get() const { return mValue; }
    void Set(T value) { mValue = value; }

private:
    T mValue;
};

class AnyBoolean final : public AnyScalar<bool, 0xcba908e1> {
public:
    using AnyScalar::AnyScalar;
    AnyValue* Clone() const override { return new AnyBoolean(*this); }
    const char* GetTypeName() const override { return "AnyBoolean"; }
};

class AnyFloat32 final : public AnyScalar<float, 0xabc78708> {
public:
    using AnyScalar::AnyScalar;
    AnyValue* Clone() const override { return new AnyFloat32(*this); }
    const char* GetTypeName() const override { return "AnyFloat32"; }
};

class AnySint32 final : public AnyScalar<int32_t, 0x0c264712> {
public:
    using AnyScalar::AnyScalar;
    AnyValue* Clone() const override { return new AnySint32(*this); }
    const char* GetTypeName() const override { return "AnySint32"; }
};

class AnyUint32 final : public AnyScalar<uint32_t, 0xeb61e4f7> {
public:
    using AnyScalar::AnyScalar;
    AnyValue* Clone() const override { return new AnyUint32(*this); }
    const char* GetTypeName() const override { return "AnyUint32"; }
};

// A counted framework string: copies and clones share the same string object.
class AnyString final : public AnyValue {
public:
    static constexpr uint32_t kTypeId = 0x0b8bea18;

    // A new string object holding the text.
    explicit AnyString(const char* text = "");
    explicit AnyString(std::string_view text);
    // A new string object holding a copy of the other string's text.
    explicit AnyString(const cIKRString& text);
    // Another reference to the string object (null holds a new empty one).
    explicit AnyString(cKRString* shared);
    AnyString(const AnyString& other);
    AnyString& operator=(const AnyString&) = delete;
    ~AnyString() override;

    // Takes another reference to the other's string object.
    bool Assign(const AnyValue& other) override;
    // The texts' three-way byte comparison (case-sensitive): the first differing byte's
    // difference, else this length minus the other's. Any sign, not only -1 and 1.
    int32_t Compare(const AnyValue& other) const override;
    AnyValue* Clone() const override { return new AnyString(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyString"; }

    cKRString& Text() const { return *mString; }

private:
    cKRString* mString;
};

// A value that refers to another value without owning it.
class AnyAny final : public AnyValue {
public:
    static constexpr uint32_t kTypeId = 0xae24d4f7;

    explicit AnyAny(AnyValue* target = nullptr) : mTarget(target) {}
    // Copies the other's pointer.
    bool Assign(const AnyValue& other) override;
    // Orders the two pointers as unsigned numbers.
    int32_t Compare(const AnyValue& other) const override;
    AnyValue* Clone() const override { return new AnyAny(mTarget); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyAny"; }

    AnyValue* Target() const { return mTarget; }

private:
    AnyValue* mTarget;
};

// A set of distinct byte strings (compared byte by byte). A hash set: a member's bucket is
// h = 33 h + c over its bytes taken as signed, from 0, modulo the bucket count; members
// enumerate bucket by bucket, which is the order writers of a set emit them in.
class AnyStringSet final : public AnyValue {
public:
    static constexpr uint32_t kTypeId = 0xad9a861e;
    static constexpr uint32_t kInitialBuckets = 100;

    AnyStringSet();
    AnyStringSet(const AnyStringSet& other);
    AnyStringSet& operator=(const AnyStringSet&) = delete;

    // Empties this set, then adds every member of the other (nothing from itself).
    bool Assign(const AnyValue& other) override;
    // 1 when both sets hold the same members, else 0.
    int32_t Compare(const AnyValue& other) const override;
    AnyValue* Clone() const override { return new AnyStringSet(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyStringSet"; }

    // False when the member is there already.
    bool Add(std::string_view member);
    bool Remove(std::string_view member);
    bool Contains(std::string_view member) const;
    uint32_t Count() const { return uint32_t(mMembers.size()); }
    void Clear();
    // The members in the set's internal order; valid until the set changes.
    std::vector<std::string_view> Members() const;

    static uint32_t Hash(std::string_view member);

private:
    // Where the member is in mMembers; npos when absent.
    size_t Find(std::string_view member) const;
    // Rebuilds the look-up index over every member.
    void Reindex();
    // Enters the member at position in the index.
    void PlaceInIndex(size_t position);
    // Doubles the bucket count once members outnumber it twice over, as a chained table would.
    void GrowIfCrowded();

    // The members in the order they were added. The set's own order (Members) is that of a
    // chained hash table of mBucketCount buckets: by bucket (hash modulo the count), and in
    // the order of addition within a bucket. Keeping them flat costs a small set (most
    // sets) one allocation instead of a table of a hundred buckets.
    std::vector<std::string> mMembers;
    // Open-addressed index of positions + 1 (0: empty), made once the set outgrows a scan.
    std::vector<uint32_t> mSlots;
    uint32_t mBucketCount = 0;  // kInitialBuckets with the first member; kept by Clear
};
