/*
 * Checks taking, growing and freeing memory through allocator services, a plain allocator object
 * and an STL allocator. The services share one heap, so a block from one may be freed through
 * another. Which service KRGetAllocatorService returns depends on the process's framework pointer,
 * so a test that sets it has to clear it again.
 */
#include "framework/com/KRAllocator.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRMemory.h"
#include "framework/com/KRSTLAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

void ExerciseAllocator(cIKRAllocatorService* service) {
    auto* p = static_cast<char*>(service->Allocate(100));
    ASSERT_NE(p, nullptr);
    // Ten bytes are the nine letters and the terminator, so the string comparison after the growth
    // also checks the copied end.
    std::memcpy(p, "framework", 10);
    p = static_cast<char*>(service->Reallocate(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "framework");
    service->Free(p);
    service->Free(nullptr);
    void* q = service->Reallocate(nullptr, 16);
    ASSERT_NE(q, nullptr);
    KRMemoryFree(q);  // every allocator here shares the one heap
}

TEST(KRAllocatorService, WithoutAFrameworkTheDefaultServiceAnswers) {
    ASSERT_EQ(KRGetFrameWork(), nullptr);
    cIKRAllocatorService* service = KRGetAllocatorService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(KRGetAllocatorService(), service);
    ExerciseAllocator(service);

    cKRAutoRef<cIKRSystemService> system;
    ASSERT_TRUE(service->QueryInterface(cIKRSystemService::kIID, system.ReceiveVoid()));
    EXPECT_EQ(system->GetServiceID(), 0x3ae4bea3u);
    EXPECT_EQ(system->GetServicePriority(), 9000000);
    cKRAutoRef<cIKRUnknown> identity;
    EXPECT_TRUE(service->QueryInterface(cIKRUnknown::kIID, identity.ReceiveVoid()));
    cKRAutoRef<cIKRAllocatorService> again;
    EXPECT_TRUE(system->QueryInterface(cIKRAllocatorService::kIID, again.ReceiveVoid()));
    EXPECT_EQ(again.Get(), service);
    void* none = nullptr;
    EXPECT_FALSE(service->QueryInterface(cIKRAllocator::kIID, &none));
    // The process holds the default service: a user's last release does not end it.
    service->AddRef();
    EXPECT_GE(service->Release(), 1u);
    ExerciseAllocator(KRGetAllocatorService());
}

TEST(KRAllocatorService, TheRegisteredServiceOutlivesTheFramework) {
    auto* framework = new cKRFrameWork;
    KRSetFrameWork(framework);
    cKRAutoRef<cIKRSystemService> made;
    ASSERT_TRUE(cKRAllocatorService::Create()->QueryInterface(cIKRSystemService::kIID, made.ReceiveVoid()));
    ASSERT_TRUE(framework->AddSystemService(made));
    cIKRAllocatorService* fallback = nullptr;
    cIKRAllocatorService* registered = KRGetAllocatorService();
    ASSERT_NE(registered, nullptr);
    void* block = registered->Allocate(64);

    // The order matters: registry and test give up their references first, then the process
    // pointer is cleared, and only then is the framework deleted, so that pointer never refers to
    // a dead object.
    framework->RemoveSystemService(made);
    made.Reset();
    KRClearFrameWork();
    delete framework;

    // Users cached it without a reference: it must still work.
    ExerciseAllocator(registered);
    fallback = KRGetAllocatorService();
    EXPECT_NE(fallback, registered);
    fallback->Free(block);  // freed through the other object: the same heap
}

TEST(KRAllocator, PlainAllocatorObject) {
    cKRAutoRef<cIKRAllocator> allocator;
    // The raw pointer serves only to ask for the interface; the reference held by allocator is
    // what keeps the object alive.
    auto* object = new cKRAllocator;
    ASSERT_TRUE(object->QueryInterface(cIKRAllocator::kIID, allocator.ReceiveVoid()));
    allocator->Free(nullptr);
    void* p = allocator->Reallocate(nullptr, 10);
    ASSERT_NE(p, nullptr);
    p = allocator->Reallocate(p, 1000);
    allocator->Free(p);
    void* none = nullptr;
    EXPECT_FALSE(allocator->QueryInterface(cIKRAllocatorService::kIID, &none));
}

TEST(KRSTLAllocator, StandardContainersUseTheHeap) {
    std::vector<int, cKRSTLAllocator<int>> numbers;
    for (int i = 0; i < 10000; ++i) numbers.push_back(i);
    EXPECT_EQ(numbers[9999], 9999);
    std::map<int, std::string, std::less<>, cKRSTLAllocator<std::pair<const int, std::string>>> names;
    // Only the map's nodes use the tested allocator; the strings in them keep std::allocator.
    for (int i = 0; i < 500; ++i) names[i] = std::to_string(i) + " is a number long enough to need the heap";
    EXPECT_EQ(names.size(), 500u);
    using String = std::basic_string<char, std::char_traits<char>, cKRSTLAllocator<char>>;
    String text(1000, 'x');
    text += "end";
    EXPECT_EQ(text.size(), 1003u);
    // Equality has to hold across element types, because containers rebind the allocator to their
    // node type and may free through another copy.
    EXPECT_TRUE(cKRSTLAllocator<int>() == cKRSTLAllocator<char>());
}

TEST(KRSTLAllocator, ImpossibleSizesThrow) {
    cKRSTLAllocator<uint64_t> allocator;
    // With a 64-bit size_t, about 2^62 elements of 8 bytes need about 2^65 bytes, which overflows
    // the size. The next request is 2^60 times 8, or 2^63 bytes: it fits in size_t, but the heap
    // can't supply it.
    EXPECT_THROW(allocator.allocate(~size_t(0) / 4), std::bad_array_new_length);
    EXPECT_THROW(allocator.allocate(size_t(1) << 60), std::bad_alloc);
}

}  // namespace
