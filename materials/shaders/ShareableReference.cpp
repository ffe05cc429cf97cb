/*
 * Decrements a caller-held reference count and unpools a shared object at zero.
 */
#include "materials/shaders/ShareableReference.h"

#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

bool KRDropShareableReference(cIKRShareableRenderObject* object, uint32_t& refCount, bool shared) {
    // Zero is tested first, since decrementing an unsigned 0 would wrap.
    if (refCount == 0 || --refCount != 0) return false;
    if (shared) {
        if (cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager()) manager->UnshareObject(object);
    }
    return true;
}
