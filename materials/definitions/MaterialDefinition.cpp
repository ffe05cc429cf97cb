// The definition's edits and lookups; the record is read and written in
// MaterialDefinitionRecord.cpp.
#include "materials/definitions/MaterialDefinition.h"

#include "materials/definitions/MaterialValueForms.h"
#include "resdb/persist/KRSerializable.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <algorithm>
#include <cstring>
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

// Byte order of the interned texts: the order the lists are kept in.
template <class tEntry>
bool NameLess(const tEntry& a, const tEntry& b) {
    return std::strcmp(a.first.GetString(), b.first.GetString()) < 0;
}

// First entry whose name is not below text.
template <class tList>
auto LowerBound(tList& list, const char* text) {
    // Bisection, so the list must be in NameLess order. The result may be the end or an entry with
    // a greater name; callers have to compare the name before they use it as a match.
    return std::lower_bound(list.begin(), list.end(), text, [](const auto& entry, const char* key) {
        return std::strcmp(entry.first.GetString(), key) < 0;
    });
}

// A vector component's name: at least two bytes, ending in the axis letter.
bool IsComponent(const std::string_view name, char axis) { return name.size() >= 2 && name.back() == axis; }

}  // namespace

cIKRUnknown* cMaterialDefinition::Create() { return static_cast<cIMaterialDefinition*>(new cMaterialDefinition); }

bool cMaterialDefinition::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIMaterialDefinition::kIID) return KRAnswerInterface<cIMaterialDefinition>(this, out);
    // Hands out the object itself and adds no reference here, so whoever asks with this id must
    // not release the pointer.
    if (iid == kSelfIID) {
        *out = this;
        return true;
    }
    return cSGResource::QueryInterface(iid, out);
}

void cMaterialDefinition::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Gets from the interface to the class, so that the comparisons can read the other definition's
// lists. Null comes back for a null argument or an object that does not answer kSelfIID. The
// pointer is borrowed and good only while the caller keeps other alive.
cMaterialDefinition* cMaterialDefinition::Own(cIMaterialDefinition* other) {
    void* self = nullptr;
    if (!other || !other->QueryInterface(kSelfIID, &self)) return nullptr;
    return static_cast<cMaterialDefinition*>(self);
}

// Both lists are copied by value, so edits to the copy leave this definition's lists alone. The
// four members set here are what is carried over; a new member needs a line of its own.
cIMaterialDefinition* cMaterialDefinition::Clone() {
    auto* copy = new cMaterialDefinition;
    copy->mMaterialName = mMaterialName;
    copy->mMaterialType = mMaterialType;
    copy->mProperties = mProperties;
    copy->mTextures = mTextures;
    return copy;
}

void cMaterialDefinition::SetName(const char* name) { mMaterialName = cSGNameHandle(name, false); }

// The material's name and its textures stay.
void cMaterialDefinition::ClearTypeAndProperties() {
    mMaterialType = cSGNameHandle();
    mProperties.clear();
}

void cMaterialDefinition::SetMaterialType(const char* type) { mMaterialType = cSGNameHandle(type, true); }

// Keeps the list sorted and each name in it once: a known name gets the new value, a new one goes
// in at the place the search found. With A and C present, B lands between them.
void cMaterialDefinition::SetProperty(const char* name, const char* value) {
    if (!name) return;
    cSGNameHandle key(name, true);
    cSGNameHandle text(value, true);
    auto at = LowerBound(mProperties, key.GetString());
    if (at != mProperties.end() && at->first == key)
        at->second = text;
    else
        mProperties.insert(at, {key, text});
}

// Returns the index or -1, hence the signed type. It makes no use of the order, and name must not
// be null.
int64_t cMaterialDefinition::FindProperty(const char* name) const {
    for (size_t i = 0; i < mProperties.size(); ++i) {
        if (std::strcmp(mProperties[i].first.GetString(), name) == 0) return int64_t(i);
    }
    return -1;
}

// Turns neighbours such as PosX=1, PosY=2, PosZ=3 into one property Pos=1,2,3. It relies on the
// sorted list to bring the components together. False means that a merged name already existed
// with a different value; that property and the components are then both left as they were.
bool cMaterialDefinition::MergeVectorComponentProperties() {
    static constexpr char kAxes[] = {'X', 'Y', 'Z'};
    bool clean = true;
    // Signed: with fewer than three properties nothing is merged.
    for (int64_t i = 0; i < int64_t(mProperties.size()) - 2; ++i) {
        const std::string first = mProperties[size_t(i)].first.GetString();
        size_t run = 0;
        // k is both the offset from i and the axis expected there, so a run has to begin with X
        // and go on in order. X and Z without Y give a run of 1.
        for (size_t k = 0; k < 3 && size_t(i) + k < mProperties.size(); ++k, ++run) {
            const std::string_view name = mProperties[size_t(i) + k].first.GetString();
            if (!IsComponent(name, kAxes[k])) break;
            // Same length and same text before the axis letter; otherwise PosX followed by SizeY
            // would count as one vector.
            if (k > 0 && (name.size() != first.size() || name.substr(0, name.size() - 1) !=
                                                              std::string_view(first).substr(0, first.size() - 1)))
                break;
        }
        // A single component is no vector and keeps its name.
        if (run < 2) continue;
        const std::string merged = first.substr(0, first.size() - 1);
        std::string value;
        for (size_t k = 0; k < run; ++k) {
            if (k) value += ',';
            value += mProperties[size_t(i) + k].second.GetString();
        }
        // Looked up linearly: the list is out of order between merges.
        if (const int64_t existing = FindProperty(merged.c_str()); existing >= 0) {
            // An equal value is no conflict, but the components stay in the list in that case too.
            if (value != mProperties[size_t(existing)].second.GetString()) clean = false;
            continue;
        }
        // The merged property takes the X component's slot and the rest of the run is erased. With
        // i = 4 and a run of 3, entries 5 and 6 go. first and value are copies, so overwriting the
        // slot does not harm them.
        mProperties[size_t(i)] = {cSGNameHandle(merged.c_str(), true), cSGNameHandle(value.c_str(), true)};
        mProperties.erase(mProperties.begin() + i + 1, mProperties.begin() + i + int64_t(run));
    }
    // Restores the order the bisecting lookups need. For example PosA, PosX, PosY, PosZ has become
    // PosA, Pos, and Pos belongs first.
    SortProperties();
    return clean;
}

// The texture is listed under the name the manager holds for the index. Adding another texture of
// the same name replaces the handle and makes no second entry.
void cMaterialDefinition::AddTexture(int32_t textureIndex) {
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    const char* name = nullptr;
    int32_t count = 0;
    if (textures) textures->GetTextureInfo(textureIndex, &name, &count);
    if (!name) return;  // no manager, or an index it does not hold
    cSGNameHandle key(name, false);
    cSGTextureHandle handle;
    handle.Attach(textureIndex);
    auto at = LowerBound(mTextures, key.GetString());
    if (at != mTextures.end() && at->first == key)
        at->second = handle;
    else
        mTextures.insert(at, {key, handle});
}

// Records a texture by name alone, with an empty handle. If the name is already listed, its handle
// is emptied as well.
void cMaterialDefinition::AddTextureName(const char* name) {
    if (!name) return;
    cSGNameHandle key(name, false);
    auto at = LowerBound(mTextures, key.GetString());
    if (at != mTextures.end() && at->first == key)
        at->second = cSGTextureHandle();
    else
        mTextures.insert(at, {key, cSGTextureHandle()});
}

// Compares name, type and properties but not textures. The lists can be compared place by place
// because both are kept in the same order. The sizes are tested first, since this form of
// std::equal reads as many entries from the second list as the first one has.
bool cMaterialDefinition::IsEquivalent(cIMaterialDefinition* other) {
    const cMaterialDefinition* them = Own(other);
    if (!them) return false;
    return mMaterialName == them->mMaterialName && mMaterialType == them->mMaterialType &&
           mProperties.size() == them->mProperties.size() &&
           std::equal(mProperties.begin(), mProperties.end(), them->mProperties.begin(),
                      [](const tProperty& a, const tProperty& b) { return a.first == b.first && a.second == b.second; });
}

// Adds the textures, by name and index, so a listed name without a texture differs from the same
// name with one attached. The second Own cannot fail, because IsEquivalent has just succeeded with
// it.
bool cMaterialDefinition::IsIdentical(cIMaterialDefinition* other) {
    if (!IsEquivalent(other)) return false;
    const cMaterialDefinition* them = Own(other);
    return mTextures.size() == them->mTextures.size() &&
           std::equal(mTextures.begin(), mTextures.end(), them->mTextures.begin(), [](const tTexture& a, const tTexture& b) {
               return a.first == b.first && a.second.GetIndex() == b.second.GetIndex();
           });
}

// Either output may be null if the caller does not want it. Past the end both stay untouched.
bool cMaterialDefinition::GetProperty(uint32_t index, const char** name, const char** value) {
    if (index >= mProperties.size()) return false;
    if (name) *name = mProperties[index].first.GetString();
    if (value) *value = mProperties[index].second.GetString();
    return true;
}

// Exact match by bisection, so the properties must be in order when this is called. Null means
// that the name is absent.
const char* cMaterialDefinition::GetPropertyValue(const char* name) {
    if (!name) return nullptr;
    auto at = LowerBound(mProperties, name);
    if (at == mProperties.end() || std::strcmp(at->first.GetString(), name) != 0) return nullptr;
    return at->second.GetString();
}

// Goes through the whole list, because byte order does not bring together names that differ in
// case. If several match, the first in the list wins.
const char* cMaterialDefinition::FindPropertyValueNoCase(const char* name) {
    if (!name) return nullptr;
    for (const tProperty& p : mProperties) {
        if (SGEqualsNoCase(p.first.GetString(), name)) return p.second.GetString();
    }
    return nullptr;
}

const char* cMaterialDefinition::GetTextureName(uint32_t index) {
    return index < mTextures.size() ? mTextures[index].first.GetString() : nullptr;
}

void cMaterialDefinition::SortProperties() { std::sort(mProperties.begin(), mProperties.end(), NameLess<tProperty>); }

// AddTexture and AddTextureName look for their place by bisection, so a list filled in another way
// has to be sorted before they are used.
void cMaterialDefinition::SortTextures() { std::sort(mTextures.begin(), mTextures.end(), NameLess<tTexture>); }
