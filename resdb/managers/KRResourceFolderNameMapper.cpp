/*
 * Keeps the maker in an atomic, loaded once so the null test and the call use the same pointer.
 */
#include "resdb/managers/KRResourceFolderNameMapper.h"

#include <atomic>

namespace {

std::atomic<tKRFileNameMapperMaker> sMaker{nullptr};

}  // namespace

void KRSetResourceFolderNameMapperMaker(tKRFileNameMapperMaker maker) { sMaker.store(maker); }

cIKRDBFileNameMapper* KRMakeResourceFolderNameMapper() {
    tKRFileNameMapperMaker maker = sMaker.load();
    return maker ? maker() : nullptr;
}
