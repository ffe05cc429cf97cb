/*
 * Keeps one process-wide library pointer, stored and loaded atomically, without taking a
 * reference.
 */
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <atomic>

namespace {

std::atomic<cISGMaterialsLibrary*> sLibrary{nullptr};

}  // namespace

void SGSetMaterialsLibrary(cISGMaterialsLibrary* library) { sLibrary.store(library); }

cISGMaterialsLibrary* SGGetMaterialsLibrary() { return sLibrary.load(); }
