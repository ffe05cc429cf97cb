#include "resdb/persist/KRPersistableClasses.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace {

struct sPersistableClasses {
    std::shared_mutex lock;
    std::unordered_set<uint32_t> ids;
};

// Built on first use, so that directors built during static initialisation may declare.
sPersistableClasses& Classes() {
    static sPersistableClasses classes;
    return classes;
}

}  // namespace

void KRAddPersistableClass(uint32_t classId) {
    sPersistableClasses& classes = Classes();
    std::unique_lock guard(classes.lock);
    classes.ids.insert(classId);
}

bool KRIsPersistableClass(uint32_t classId) {
    sPersistableClasses& classes = Classes();
    std::shared_lock guard(classes.lock);
    return classes.ids.count(classId) != 0;
}
