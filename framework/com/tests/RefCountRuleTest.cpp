#include "framework/com/KRAutoRef.h"
#include "framework/com/KRRefCounted.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/com/KRUnknownSelfEnding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

// The one counting rule, for the bases and for the template that counts objects with
// several interfaces.
namespace {

std::atomic<int> gDestroyed{0};

class cILeft : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3001;
};
class cIRight : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3002;
};

// Counts its destructions; on request its destructor takes and drops a reference of its
// own, as destructors that unregister themselves through a holder do.
template <class Base>
class Counted : public Base {
public:
    using Base::Base;
    ~Counted() override {
        if (touchInDestructor) cKRAutoRef<Counted> self(this);
        ++gDestroyed;
    }
    bool touchInDestructor = false;
};

template <class Count>
class TwoFaced : public cKRUnknownCounted<Count, cILeft, cIRight> {
public:
    explicit TwoFaced(uint32_t start = 0) : cKRUnknownCounted<Count, cILeft, cIRight>(start) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cILeft::kIID) return KRAnswerInterface<cILeft>(this, out);
        if (iid == cIRight::kIID) return KRAnswerInterface<cIRight>(this, out);
        return false;
    }
};

// Ends itself by delete, as an object whose end is its own does after its teardown.
template <class Count>
class SelfEnding : public cKRUnknownSelfEnding<Count, cILeft> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cILeft::kIID) return KRAnswerInterface<cILeft>(this, out);
        return false;
    }

protected:
    void EndOfLife() override { delete this; }
};

template <class T>
class CountRule : public testing::Test {};
using CountedTypes = testing::Types<Counted<cKRUnknownBase>, Counted<cKRUnknownBaseMT>, Counted<cKRRefCounted>,
                                    Counted<cKRRefCountedMT>, Counted<TwoFaced<cKRPlainRefCount>>,
                                    Counted<TwoFaced<cKRAtomicRefCount>>, Counted<SelfEnding<cKRPlainRefCount>>,
                                    Counted<SelfEnding<cKRAtomicRefCount>>>;
TYPED_TEST_SUITE(CountRule, CountedTypes);

TYPED_TEST(CountRule, TheLastReleaseDestroysOnce) {
    struct Case {
        const char* name;
        int references;
        bool touchInDestructor;
    };
    const Case cases[] = {
        {"never referenced", 0, false},
        {"one reference", 1, false},
        {"three references", 3, false},
        {"destructor takes a reference of its own", 2, true},
    };
    for (const Case& c : cases) {
        gDestroyed = 0;
        auto* object = new TypeParam;
        object->touchInDestructor = c.touchInDestructor;
        for (int i = 0; i < c.references; ++i) EXPECT_EQ(object->AddRef(), uint32_t(i + 1)) << c.name;
        for (int i = c.references - 1; i > 0; --i) EXPECT_EQ(object->Release(), uint32_t(i)) << c.name;
        EXPECT_EQ(gDestroyed, 0) << c.name;
        EXPECT_EQ(object->Release(), 0u) << c.name;
        EXPECT_EQ(gDestroyed, 1) << c.name;
    }
}

// Every interface of a template-counted object changes the one count, whatever
// QueryInterface answers; a start count of 1 is an owner the creator already holds.
TEST(CountRuleTemplate, EveryInterfaceSharesOneCountFromItsStartValue) {
    for (uint32_t start : {0u, 1u}) {
        gDestroyed = 0;
        auto* object = new Counted<TwoFaced<cKRAtomicRefCount>>(start);
        cILeft* left = object;
        cIRight* right = object;
        EXPECT_EQ(left->AddRef(), start + 1);
        EXPECT_EQ(right->AddRef(), start + 2);
        cIRight* queried = nullptr;
        ASSERT_TRUE(KRQueryInterface(left, &queried));
        EXPECT_EQ(queried, right);
        EXPECT_EQ(object->GetRefCount(), start + 3);
        for (uint32_t i = 0; i < start + 2; ++i) {
            cIKRUnknown* face = i % 2 ? static_cast<cIKRUnknown*>(left) : right;
            face->Release();
        }
        EXPECT_EQ(gDestroyed, 0);
        EXPECT_EQ(queried->Release(), 0u);
        EXPECT_EQ(gDestroyed, 1);
    }
}

// Threads that take and drop references at the same moments, then drop their last one
// together: the object is destroyed exactly once, after every thread is done with it.
template <class Object>
void ReleaseTogether() {
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    constexpr int kChurn = 200;
    gDestroyed = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto* object = new Object;
        for (int i = 0; i < kThreads; ++i) object->AddRef();
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([object, &start] {
                start.arrive_and_wait();
                for (int j = 0; j < kChurn; ++j) {
                    object->AddRef();
                    object->Release();
                }
                start.arrive_and_wait();
                object->Release();
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(gDestroyed, round + 1);
    }
}

TEST(CountRuleThreads, TheSharedFormsAreDestroyedExactlyOnce) {
    ReleaseTogether<Counted<cKRUnknownBaseMT>>();
    ReleaseTogether<Counted<cKRRefCountedMT>>();
    ReleaseTogether<Counted<TwoFaced<cKRAtomicRefCount>>>();
    ReleaseTogether<Counted<SelfEnding<cKRAtomicRefCount>>>();
}

}  // namespace
