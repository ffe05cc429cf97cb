/*
 * Holds the one process-wide texture-name collector in an atomic pointer and forwards each request
 * to it, ignoring requests without collector or node.
 */
#include "scenegraph/persist/SGTextureNames.h"

#include <atomic>

namespace {

std::atomic<tSGTextureNameCollector> sCollector{nullptr};

}  // namespace

void SGSetTextureNameCollector(tSGTextureNameCollector collector) { sCollector.store(collector); }

// The pointer is loaded once, so the null test and the call see the same collector even if another
// thread replaces it meanwhile.
void CollectMaterialTextureNames(std::vector<cKRString>& out, cIKRUnknown* node) {
    if (tSGTextureNameCollector collector = sCollector.load(); collector && node) collector(out, node);
}
