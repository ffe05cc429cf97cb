#pragma once
// What the material fuzz targets do with a material definition that read: every property
// looked up by its name with and without case, every texture name added again, a clone
// merged and compared.
#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/IMaterialDefinition.h"

#include <cstdint>

inline void FuzzUseMaterialDefinition(cIMaterialDefinition* face) {
    const char *name = nullptr, *value = nullptr;
    for (uint32_t i = 0; i < face->GetPropertyCount(); ++i) {
        face->GetProperty(i, &name, &value);
        face->GetPropertyValue(name);
        face->FindPropertyValueNoCase(name);
    }
    for (uint32_t i = 0; i < face->GetTextureCount(); ++i) face->AddTextureName(face->GetTextureName(i));
    cKRAutoRef<cIMaterialDefinition> copy(face->Clone());
    copy->MergeVectorComponentProperties();
    face->IsIdentical(copy.Get());
}
