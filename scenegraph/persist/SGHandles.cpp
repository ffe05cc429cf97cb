/*
 * Keeps reference counts right while handles to shared names, textures and materials are built,
 * copied, assigned and dropped. A handle's whole state is one index; while that is not -1, the
 * handle owns one reference on the entry, and Release gives it back and sets the index to -1. Text
 * goes to the name registry or a manager, which answers an index; copies and assignments then work
 * on indices alone. A texture or material handle built without a manager stays empty.
 */
#include "scenegraph/persist/SGHandles.h"

#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

namespace {

// One rule for all three handles: reference the new entry, drop the old, then store.
template <class tRegistry>
void AssignIndex(int32_t& mine, int32_t theirs, tRegistry* registry) {
    // With no registry the handle keeps its old index, so the index and the reference it stands
    // for stay in step.
    if (!registry) return;
    // When an entry with a count of 1 is assigned to its own handle, the count goes 1, 2, 1;
    // releasing first would take it to 0 while the handle still needs it.
    if (theirs != -1) registry->AddRefIndex(theirs);
    if (mine != -1) registry->ReleaseIndex(mine);
    mine = theirs;
}

void AssignTexture(int32_t& mine, int32_t theirs, cIKRSceneGraphTextureManager* manager) {
    if (!manager) return;
    if (theirs != -1) manager->AddRefTexture(theirs);
    if (mine != -1) manager->ReleaseTexture(mine);
    mine = theirs;
}

void AssignMaterial(int32_t& mine, int32_t theirs, cIKRSceneGraphMaterialManager* manager) {
    if (!manager) return;
    if (theirs != -1) manager->AddRefMaterial(theirs);
    if (mine != -1) manager->ReleaseMaterial(mine);
    mine = theirs;
}

}  // namespace

// ---- names ------------------------------------------------------------------------------

cSGNameHandle::cSGNameHandle(const char* text, bool keepCase) {
    if (!text) return;
    // The index is stored without AddRefIndex because the registry has already counted this
    // handle's reference; adding another would leave one that Release never gives back.
    mIndex = GetSGNameRegistry()->InternReferenced(text, keepCase);
}

cSGNameHandle::cSGNameHandle(int32_t index) {
    if (index == kEmpty) return;
    GetSGNameRegistry()->AddRefIndex(index);
    mIndex = index;
}

cSGNameHandle::cSGNameHandle(const cSGNameHandle& other) : cSGNameHandle(other.mIndex) {}

cSGNameHandle& cSGNameHandle::operator=(const cSGNameHandle& other) {
    AssignIndex(mIndex, other.mIndex, GetSGNameRegistry());
    return *this;
}

// The temporary owns one reference and the assignment adds another for out; the temporary's
// destructor then drops its own, which leaves out with exactly one.
void cSGNameHandle::FromName(cSGNameHandle* out, const char* text) { *out = cSGNameHandle(text, true); }

void cSGNameHandle::FromNameLowerCase(cSGNameHandle* out, const char* text) { *out = cSGNameHandle(text, false); }

cSGNameHandle& cSGNameHandle::FromNameOrEmpty(cSGNameHandle* out, const char* text) {
    *out = cSGNameHandle(text && *text ? text : nullptr, false);
    return *out;
}

void cSGNameHandle::Release() {
    if (mIndex == kEmpty) return;
    GetSGNameRegistry()->ReleaseIndex(mIndex);
    mIndex = kEmpty;
}

const char* cSGNameHandle::GetString() const { return mIndex == kEmpty ? "" : GetSGNameRegistry()->GetString(mIndex); }

uint32_t cSGNameHandle::GetLength() const { return mIndex == kEmpty ? 0 : GetSGNameRegistry()->GetLength(mIndex); }

// ---- textures ---------------------------------------------------------------------------

cSGTextureHandle::cSGTextureHandle(const char* name) {
    cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
    if (!manager || !name) return;
    // Attach adds the reference this handle owns, and an answer of -1 leaves the handle empty.
    Attach(manager->AcquireTexture(name));
}

cSGTextureHandle::cSGTextureHandle(const cSGTextureHandle& other) { Attach(other.mIndex); }

cSGTextureHandle& cSGTextureHandle::operator=(const cSGTextureHandle& other) {
    // Most of a pass's stages hold no texture: an empty handle given an empty one needs no
    // manager (with or without one nothing would change).
    if (mIndex == kEmpty && other.mIndex == kEmpty) return *this;
    AssignTexture(mIndex, other.mIndex, GetSGTextureManager());
    return *this;
}

// Moves the handle to another entry. An index of -1 changes nothing, so a handle is emptied with
// Release, not with Attach(-1).
void cSGTextureHandle::Attach(int32_t index) {
    if (index == kEmpty) return;
    cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
    if (!manager) return;
    // Must come before Release: when index is the entry already held, the new reference keeps it
    // alive while the old one is dropped.
    manager->AddRefTexture(index);
    Release();
    mIndex = index;
}

void cSGTextureHandle::Release() {
    if (mIndex == kEmpty) return;
    if (cIKRSceneGraphTextureManager* manager = GetSGTextureManager()) manager->ReleaseTexture(mIndex);
    // The index is cleared even when there is no manager to tell, so a second Release, or the
    // destructor after an explicit one, does nothing.
    mIndex = kEmpty;
}

cIKRTextureInit* cSGTextureHandle::GetTexture() const {
    if (mIndex == kEmpty) return nullptr;
    cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
    return manager ? manager->GetTexture(mIndex) : nullptr;
}

// ---- materials --------------------------------------------------------------------------

cSGMaterialHandle::cSGMaterialHandle(const char* name) {
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    if (!manager || !name) return;
    Attach(manager->AcquireMaterial(name));
}

cSGMaterialHandle::cSGMaterialHandle(const cSGMaterialHandle& other) { Attach(other.mIndex); }

cSGMaterialHandle& cSGMaterialHandle::operator=(const cSGMaterialHandle& other) {
    AssignMaterial(mIndex, other.mIndex, GetSGMaterialManager());
    return *this;
}

void cSGMaterialHandle::Attach(int32_t index) {
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    if (index == kEmpty || !manager) return;
    manager->AddRefMaterial(index);
    // Drops the entry held before, if there was one; the new reference is already counted, so
    // attaching the same index again is harmless.
    Release();
    mIndex = index;
}

void cSGMaterialHandle::Release() {
    if (mIndex == kEmpty) return;
    if (cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager()) manager->ReleaseMaterial(mIndex);
    mIndex = kEmpty;
}
