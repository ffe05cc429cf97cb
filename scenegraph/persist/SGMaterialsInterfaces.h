#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRCommandParser;

// The long-lived objects of the materials code that the scene-graph system starts, stops
// and hands out. Their library builds on this one, so it reaches them through these
// interfaces and the hook below; until that library is linked they are absent.

// Textures by name; handles hold indices with one reference each.
class cIKRSceneGraphTextureManager : public cIKRUnknown {
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Finds the texture of that name or loads its image; no reference is added.
    virtual int32_t Acquire(const char* name) = 0;
    virtual void AddRefIndex(int32_t index) = 0;
    virtual void ReleaseIndex(int32_t index) = 0;
    // Without a reference; null for an invalid index.
    virtual cIKRUnknown* GetTexture(int32_t index) = 0;
};

// Materials by name, ticked every frame.
class cIKRSceneGraphMaterialManager : public cIKRUnknown {
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual void Update() = 0;
    virtual int32_t Acquire(const char* name) = 0;
    virtual void AddRefIndex(int32_t index) = 0;
    virtual void ReleaseIndex(int32_t index) = 0;
};

// The parser of the material-definition language.
class cIKRSceneGraphMaterialParser : public cIKRUnknown {
public:
    // The command interface the command-file parser runs scripts through (no reference).
    virtual cIKRCommandParser* GetCommandParser() = 0;
};

// A started and stopped object made by class id (display list, level-of-detail manager).
class cIKRSceneGraphStartable : public cIKRUnknown {
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
};

// What the materials library installs when it is linked.
class cISGMaterialsLibrary {
public:
    virtual ~cISGMaterialsLibrary() = default;
    // Function-static managers of the library (no reference).
    virtual cIKRSceneGraphTextureManager* GetTextureManager() = 0;
    virtual cIKRSceneGraphMaterialManager* GetMaterialManager() = 0;
    // A new material parser with one reference (constructed with the flag 1).
    virtual cIKRSceneGraphMaterialParser* CreateMaterialParser() = 0;
};

// Installs the materials library (null removes it); the system's next Init uses it.
void SGSetMaterialsLibrary(cISGMaterialsLibrary* library);
cISGMaterialsLibrary* SGGetMaterialsLibrary();
