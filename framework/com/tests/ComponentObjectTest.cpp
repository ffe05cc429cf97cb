/*
 * Checks the reference-counting bases and cKRAutoRef by comparing counts with the number of live
 * objects. Probe wraps a base and moves gLive up on construction and down on destruction, which
 * shows whether an object went away exactly once. A new object starts at count zero; AddRef, a
 * successful QueryInterface or a holder gives it its first reference.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRRefCounted.h"
#include "framework/com/KRUnknownBase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Shared by the tests, so each one that reads it sets it to zero first. A plain int also serves
// the threaded test: one thread per round runs the destructor, and the joins come before the main
// thread uses the counter again.
int gLive = 0;

template <class Base>
class Probe : public Base {
public:
    Probe() { ++gLive; }
    ~Probe() override { --gLive; }
};

using PlainObject = Probe<cKRUnknownBase>;
using SharedObject = Probe<cKRUnknownBaseMT>;

template <class T>
class UnknownBases : public testing::Test {};
using BaseTypes = testing::Types<PlainObject, SharedObject>;
TYPED_TEST_SUITE(UnknownBases, BaseTypes);

TYPED_TEST(UnknownBases, CountingAndQueries) {
    gLive = 0;
    auto* object = new TypeParam;
    EXPECT_EQ(object->GetRefCount(), 0u);
    void* out = nullptr;
    ASSERT_TRUE(object->QueryInterface(cIKRUnknown::kIID, &out));
    EXPECT_EQ(out, static_cast<cIKRUnknown*>(object));
    EXPECT_EQ(object->GetRefCount(), 1u);
    // A refused query must leave the out pointer as it was; a non-null start value also exposes a
    // query that writes null.
    void* untouched = &out;
    EXPECT_FALSE(object->QueryInterface(0x12345678, &untouched));
    EXPECT_EQ(untouched, &out);
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Unref(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gLive, 0);
}

TYPED_TEST(UnknownBases, ANewObjectReleasedOnceIsDestroyedButUnrefNeverDestroys) {
    gLive = 0;
    auto* object = new TypeParam;
    // The count is already zero: Unref must stay there without wrapping or destroying, while
    // Release at zero destroys the object.
    EXPECT_EQ(object->Unref(), 0u);
    EXPECT_EQ(gLive, 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gLive, 0);
}

TEST(UnknownBaseMT, ConcurrentReleasesDestroyExactlyOnce) {
    gLive = 0;
    for (int round = 0; round < 200; ++round) {
        auto* object = new SharedObject;
        constexpr int kThreads = 4;
        // One reference per thread is taken before any thread starts, so the count cannot reach
        // zero while a thread still has work to do.
        for (int i = 0; i < kThreads; ++i) object->AddRef();
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([object] {
                for (int j = 0; j < 100; ++j) {
                    object->AddRef();
                    object->Release();
                }
                object->Release();
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(gLive, 0);
}

TEST(RefCounted, PlainAndThreadSafeCounting) {
    gLive = 0;
    auto* plain = new Probe<cKRRefCounted>;
    EXPECT_EQ(plain->AddRef(), 1u);
    EXPECT_EQ(plain->AddRef(), 2u);
    EXPECT_EQ(plain->Release(), 1u);
    EXPECT_EQ(plain->Release(), 0u);
    auto* shared = new Probe<cKRRefCountedMT>;
    EXPECT_EQ(shared->AddRef(), 1u);
    EXPECT_EQ(shared->Release(), 0u);
    EXPECT_EQ(gLive, 0);
}

// Two interfaces on one object, each a sub-object of its own.
class cIReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1000;
    virtual int Read() = 0;
};
class cIWriter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2000;
    virtual void Write(int) = 0;
};

// Each base brings its own cIKRUnknown, so the three methods are overridden once here and
// forwarded to cKRUnknownBase; a call through either interface then changes the same count.
class ReaderWriter : public cKRUnknownBase, public cIReader, public cIWriter {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIReader::kIID) return KRAnswerInterface<cIReader>(this, out);
        if (iid == cIWriter::kIID) return KRAnswerInterface<cIWriter>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    int Read() override { return value; }
    void Write(int v) override { value = v; }
    int value = 0;
};

TEST(MultipleInterfaces, SubObjectsShareOneCountAndAnswerAlike) {
    auto* object = new ReaderWriter;
    cKRAutoRef<cIReader> reader;
    ASSERT_TRUE(object->QueryInterface(cIReader::kIID, reader.ReceiveVoid()));
    cIWriter* writer = nullptr;
    ASSERT_TRUE(KRQueryInterface(reader.Get(), &writer));
    EXPECT_NE(static_cast<void*>(writer), static_cast<void*>(reader.Get()));
    writer->Write(7);
    EXPECT_EQ(reader->Read(), 7);
    EXPECT_EQ(object->GetRefCount(), 2u);
    writer->AddRef();
    // Gives back the holder's reference by hand, so the holder must then Detach or its destructor
    // would release a second time. The count goes 2, 3, 2.
    reader->Release();
    reader.Detach();
    EXPECT_EQ(object->GetRefCount(), 2u);
    void* unknownFromWriter = nullptr;
    ASSERT_TRUE(writer->QueryInterface(cIKRUnknown::kIID, &unknownFromWriter));
    EXPECT_EQ(object->GetRefCount(), 3u);
    // Three references are left: from the writer query, the AddRef and the last query. The third
    // Release destroys the object.
    writer->Release();
    writer->Release();
    writer->Release();
}

TEST(AutoRef, AssignmentReferencesTheNewPointeeFirst) {
    gLive = 0;
    cKRAutoRef<PlainObject> holder(new PlainObject);
    PlainObject* first = holder.Get();
    EXPECT_EQ(first->GetRefCount(), 1u);
    // The holder has the sole reference here. Releasing before referencing would take the count
    // from 1 to 0 and destroy the object about to be held.
    holder = first;  // the pointee it already holds: nothing changes
    EXPECT_EQ(first->GetRefCount(), 1u);
    holder = holder;
    EXPECT_EQ(first->GetRefCount(), 1u);

    cKRAutoRef<PlainObject> copy(holder);
    EXPECT_EQ(first->GetRefCount(), 2u);
    copy.Reset();
    EXPECT_EQ(first->GetRefCount(), 1u);

    // A holder assigned from a second holder whose pointee lives only through it.
    cKRAutoRef<PlainObject> other(new PlainObject);
    // The first object loses its last reference here, so gLive drops from 2 to 1.
    holder = other;
    EXPECT_EQ(gLive, 1);
    EXPECT_EQ(other->GetRefCount(), 2u);
    other = nullptr;
    holder = std::move(holder);
    EXPECT_EQ(gLive, 1);
    holder.Reset();
    EXPECT_EQ(gLive, 0);
}

}  // namespace
