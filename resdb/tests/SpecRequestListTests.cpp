/*
 * Compares the request list, which can look up and count by key, with a plain std::list put
 * through the same changes. Each step applies one random operation to both, then asks about each
 * of the six possible keys and expects equal answers. Keys repeat on purpose, so the serial is
 * what tells two requests with the same key apart.
 */
#include "resdb/packagesets/NQSpecRequestList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>

namespace {

cNQSpecRequest Request(uint32_t instance, uint64_t serial) {
    cNQSpecRequest request;
    request.key = cKRResKey(0x4e4f5445, 1, instance, 0);
    request.serial = serial;
    return request;
}

// Random inserts, erases and front takes over a few keys (so keys repeat), checked after
// every step against a plain list walked for each answer.
TEST(SpecRequestList, AgreesWithAWalkedListWhileKeysRepeat) {
    // The fixed seed gives the same steps on every run, so a step number in a failure can be
    // reached again.
    std::mt19937 random(11);
    cNQSpecRequestList list;
    std::list<cNQSpecRequest> model;
    for (uint64_t step = 1; step <= 4000; ++step) {
        const uint32_t op = random() % 5;
        // Ranges from 0 to size inclusive. The end is a valid place to insert but not to erase,
        // hence the extra test on at for op 3.
        const size_t at = model.empty() ? 0 : random() % (model.size() + 1);
        // An empty model always inserts, so TakeFront is never called on an empty list.
        if (op <= 1 || model.empty()) {
            const cNQSpecRequest request = Request(random() % 6, step);
            list.Insert(std::next(list.begin(), long(at)), request);
            model.insert(std::next(model.begin(), long(at)), request);
        } else if (op == 2) {
            EXPECT_EQ(list.TakeFront().serial, model.front().serial);
            model.pop_front();
        } else if (op == 3 && at < model.size()) {
            list.Erase(std::next(list.begin(), long(at)));
            model.erase(std::next(model.begin(), long(at)));
        } else if (op == 4) {
            const uint32_t instance = random() % 6;
            // Matching only odd serials can remove some requests of a key and leave others, so the
            // key's count and its first entry must both be corrected.
            list.RemoveIf([&](const cNQSpecRequest& r) { return r.key.mInstance == instance && r.serial % 2; });
            model.remove_if([&](const cNQSpecRequest& r) { return r.key.mInstance == instance && r.serial % 2; });
        }
        ASSERT_EQ(list.size(), model.size());
        for (uint32_t instance = 0; instance < 6; ++instance) {
            const cKRResKey key = Request(instance, 0).key;
            const auto expected = std::find_if(model.begin(), model.end(), [&](const cNQSpecRequest& r) { return r.key == key; });
            const auto count = std::count_if(model.begin(), model.end(), [&](const cNQSpecRequest& r) { return r.key == key; });
            ASSERT_EQ(list.Count(key), uint32_t(count)) << "step " << step << " instance " << instance;
            const auto found = list.Find(key);
            // Both sides must agree on whether the key is present before either iterator is
            // dereferenced.
            ASSERT_EQ(found == list.end(), expected == model.end()) << "step " << step;
            if (found != list.end()) {
                ASSERT_EQ(found->serial, expected->serial) << "step " << step << ": the first in list order";
            }
        }
    }
    list.Clear();
    EXPECT_TRUE(list.empty());
    // Emptying the list must also empty the lookup by key, not just the sequence.
    EXPECT_FALSE(list.Contains(Request(0, 0).key));
}

}  // namespace
