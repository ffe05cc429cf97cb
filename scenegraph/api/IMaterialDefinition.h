#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The class of the material definition resource: the materials library implements it,
// scene-graph code makes it by class id.
inline constexpr uint32_t kMaterialDefinitionCLSID = 0x49596978;

// A material's persisted description: name (lower-cased), material type (the script that
// turns it into shaders), named text properties and texture names, both kept sorted by
// name text (byte order, case-sensitive).
class cIMaterialDefinition : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x49596972;

    // A copy of name, type, properties and textures (not the resource name), returned
    // before any reference is added: the caller adds the first.
    virtual cIMaterialDefinition* Clone() = 0;
    // Null leaves the name empty.
    virtual void SetName(const char* name) = 0;
    virtual void ClearTypeAndProperties() = 0;
    virtual void SetMaterialType(const char* type) = 0;
    // Replaces the value of an existing name, else inserts the pair in order.
    virtual void SetProperty(const char* name, const char* value) = 0;
    // Joins nameX, nameY (and nameZ) into one property "x,y[,z]"; false when a property of
    // the joined name already held another value (those components then stay).
    virtual bool MergeVectorComponentProperties() = 0;
    // Lists the texture manager's name of the index with a handle on it.
    virtual void AddTexture(int32_t textureIndex) = 0;
    // Lists the name without a texture; a listed name loses its texture.
    virtual void AddTextureName(const char* name) = 0;
    // Equivalent, and the same (name, texture) list.
    virtual bool IsIdentical(cIMaterialDefinition* other) = 0;
    // Same name, type and properties; textures are not compared.
    virtual bool IsEquivalent(cIMaterialDefinition* other) = 0;
    // Null when empty.
    virtual const char* GetName() = 0;
    virtual const char* GetMaterialType() = 0;
    virtual uint32_t GetPropertyCount() = 0;
    // Index below the count; false (outputs untouched) otherwise.
    virtual bool GetProperty(uint32_t index, const char** name, const char** value) = 0;
    // Exact name; null when absent.
    virtual const char* GetPropertyValue(const char* name) = 0;
    // Name compared without case; the first match, null when absent.
    virtual const char* FindPropertyValueNoCase(const char* name) = 0;
    virtual uint32_t GetTextureCount() = 0;
    // Null for an index at or past the count.
    virtual const char* GetTextureName(uint32_t index) = 0;
};
