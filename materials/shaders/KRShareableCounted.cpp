/*
 * Withdraws a render object from the material manager's pool; without a manager the call does
 * nothing.
 */
#include "materials/shaders/KRShareableCounted.h"

#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

void KRUnshareRenderObject(cIKRShareableRenderObject* object) {
    if (cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager()) manager->UnshareObject(object);
}
