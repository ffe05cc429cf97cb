#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Interns the scene graph's names: each distinct text gets a small index, and name
// handles hold indices with one reference each. An entry lives while a reference is held;
// freed indices are reused, the most recently freed first.
class cIKRSceneGraphNameRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4caa9810;

    virtual void Init() = 0;
    // Removes every entry; handles still held become invalid.
    virtual void Shutdown() = 0;
    // The index of text (lower-cased first unless keepCase), added without a reference
    // when new; -1 for a null or empty text or before Init.
    virtual int32_t Intern(const char* text, bool keepCase) = 0;
    virtual void AddRefIndex(int32_t index) = 0;
    // The last reference removes the name and frees its index.
    virtual void ReleaseIndex(int32_t index) = 0;
    // "" / 0 for an invalid index.
    virtual const char* GetString(int32_t index) = 0;
    virtual uint32_t GetLength(int32_t index) = 0;
    virtual uint32_t GetNameHash(int32_t index) = 0;
    // The CRC-32 of the text lower-cased, computed on first request.
    virtual uint32_t GetFoldedCRC(int32_t index) = 0;
    // The live indices in ascending order.
    virtual std::vector<int32_t> Enumerate() = 0;
    // Intern and AddRefIndex under one lock: what handles take, so that another thread's
    // last release cannot free the entry between the two.
    virtual int32_t InternReferenced(const char* text, bool keepCase) = 0;
};

// The process's one name registry. Resource reads may run on the loader thread, so every
// operation takes the registry's lock.
class cKRSceneGraphNameRegistry final : public cKRUnknownOwned<cIKRSceneGraphNameRegistry> {
public:
    // Bucket counts of the name table, each about twice the one before.
    static constexpr uint32_t kBucketPrimes[] = {53,     97,     193,     389,     769,     1543,    3079,
                                                 6151,   12289,  24593,   49157,   98317,   196613,  393241,
                                                 786433, 1572869, 3145739, 6291469, 12582917, 25165843};
    static constexpr uint32_t kInitialSizeHint = 100;

    // Built on first call; lives until process exit.
    static cKRSceneGraphNameRegistry* Get();

    // Answers 1 and its interface.
    bool QueryInterface(uint32_t iid, void** out) override;

    void Init() override;
    void Shutdown() override;
    int32_t Intern(const char* text, bool keepCase) override;
    void AddRefIndex(int32_t index) override;
    void ReleaseIndex(int32_t index) override;
    const char* GetString(int32_t index) override;
    uint32_t GetLength(int32_t index) override;
    uint32_t GetNameHash(int32_t index) override;
    uint32_t GetFoldedCRC(int32_t index) override;
    std::vector<int32_t> Enumerate() override;
    int32_t InternReferenced(const char* text, bool keepCase) override;

    // For tests of the table's growth.
    uint32_t GetBucketCount();
    uint32_t GetReferenceCount(int32_t index);

    cKRSceneGraphNameRegistry();
    ~cKRSceneGraphNameRegistry();

private:
    struct sEntry {
        uint32_t refCount = 0;
        uint32_t hash = 0;
        uint32_t foldedCRC = 0;
        int32_t index = -1;
        std::string text;
        sEntry* next = nullptr;  // bucket chain
    };

    // Under mLock.
    // Finds or adds the entry of text and hands it to use under the lock; false (use not
    // called) for a null or empty text or before Init.
    template <class tUse>
    bool WithEntry(const char* text, bool keepCase, tUse use);
    sEntry* Add(std::string name, uint32_t hash);
    sEntry* EntryAt(int32_t index) const;
    sEntry* Find(std::string_view text, uint32_t hash) const;
    void Insert(sEntry* entry);
    void Unlink(sEntry* entry);
    void Rehash(uint32_t bucketCount);

    std::mutex mLock;
    bool mInitialized = false;
    std::vector<sEntry*> mBuckets;
    uint32_t mEntryCount = 0;
    std::vector<std::unique_ptr<sEntry>> mSlots;  // by index; null = free
    std::vector<int32_t> mFree;                   // last in, first out
};

// The smallest bucket count of the table that is not below count (the largest when none).
uint32_t KRNameTableBucketsFor(uint32_t count);
