#pragma once
#include "scenegraph/persist/SGHandles.h"

#include <vector>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;

// The material list of a viewer block: a count, then per entry a "present" bool and,
// when present, the material's name. Names read are formatted with the reader's group
// when it has one; absent entries are empty handles. A count the bytes left cannot hold
// fails the read (logged with the owner's kind). Written entries are present when the
// material manager names the handle; a package-local name ("*...!name") loses its group.
bool SGReadViewerMaterials(cIKRPersistInputSerializer* serializer, std::vector<cSGMaterialHandle>* out,
                           const char* owner);
bool SGWriteViewerMaterials(cIKRPersistOutputSerializer* serializer, const std::vector<cSGMaterialHandle>& materials);
