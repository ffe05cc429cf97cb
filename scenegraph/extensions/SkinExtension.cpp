/*
 * Keeps a skin's name and user value together with three lists reached by index: attachments, name
 * pairs and added extensions. An index past the end gives null or an empty string, and removing or
 * setting there does nothing. Clone, Read and Write carry just the name and the user value, so the
 * lists have to be filled again on a copied or loaded object.
 */
#include "scenegraph/extensions/SkinExtension.h"

#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

// Null becomes an empty string. Folding both names on the way in lets SetNamePair compare them
// with a plain ==.
std::string FoldedCopy(const char* text) {
    std::string folded = text ? text : "";
    SGFoldAsciiLower(folded);
    return folded;
}

}  // namespace

// The cast picks the path to cIKRUnknown through cIExtension. No reference is added here, unlike
// in Clone.
cIKRUnknown* cSkinExtension::Create() { return static_cast<cIExtension*>(new cSkinExtension); }

bool cSkinExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cISkinExtension::kIID) return KRAnswerInterface<cISkinExtension>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cSkinExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cISkinExtension::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cSkinExtension::Clone() {
    auto* clone = new cSkinExtension;
    clone->mSkinName = mSkinName;
    clone->mUserValue = mUserValue;
    // The caller receives this reference and has to release it.
    clone->AddRef();
    return clone;
}

cIKRUnknown* cSkinExtension::GetAttachmentParent(uint32_t index) {
    return index < mAttachments.size() ? mAttachments[index].holder.Get() : nullptr;
}

cIKRUnknown* cSkinExtension::GetAttachmentChild(uint32_t index) {
    return index < mAttachments.size() ? mAttachments[index].held.Get() : nullptr;
}

void cSkinExtension::AddAttachment(cIKRUnknown* holder, cIKRUnknown* held) { mAttachments.push_back({holder, held}); }

// Later attachments move down by one, so a loop that removes several should run from the end.
void cSkinExtension::RemoveAttachment(uint32_t index) {
    if (index < mAttachments.size()) mAttachments.erase(mAttachments.begin() + index);
}

void cSkinExtension::SetAttachmentChild(uint32_t index, cIKRUnknown* held) {
    if (index < mAttachments.size()) mAttachments[index].held = held;
}

// Keeps at most one pair for each second name: ("Red", "Body") and then ("Blue", "BODY") leave the
// single pair "blue", "body". A null second name drops all pairs and leaves one whose second name
// is empty.
void cSkinExtension::SetNamePair(const char* first, const char* second) {
    // Copied before the list is touched, since first may point into a stored pair that clear()
    // would free.
    std::string material = FoldedCopy(first);
    if (!second) {
        mNamePairs.clear();
        mNamePairs.push_back({std::move(material), std::string()});
        return;
    }
    std::string part = FoldedCopy(second);
    for (sNamePair& pair : mNamePairs) {
        if (pair.second == part) {
            pair.first = std::move(material);
            return;
        }
    }
    mNamePairs.push_back({std::move(material), std::move(part)});
}

cIExtension* cSkinExtension::GetAddedExtension(uint32_t index) {
    return index < mAddedExtensions.size() ? mAddedExtensions[index].Get() : nullptr;
}

void cSkinExtension::AddAddedExtension(cIExtension* extension) { mAddedExtensions.emplace_back(extension); }

void cSkinExtension::RemoveAddedExtension(uint32_t index) {
    if (index < mAddedExtensions.size()) mAddedExtensions.erase(mAddedExtensions.begin() + index);
}

// The pointer is into the stored string and holds only until the pairs change.
const char* cSkinExtension::GetNamePairFirst(uint32_t index) {
    return index < mNamePairs.size() ? mNamePairs[index].first.c_str() : "";
}

const char* cSkinExtension::GetNamePairSecond(uint32_t index) {
    return index < mNamePairs.size() ? mNamePairs[index].second.c_str() : "";
}

bool cSkinExtension::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    cKRString name;
    // The name goes into a local first, so a failed header or string read leaves mSkinName as it
    // was. The order has to match Write: headers, name, user value.
    if (!ReadHeaders(serializer, &header) || !serializer->ReadString(name)) return false;
    mSkinName = name;
    mUserValue = serializer->ReadUint32();
    return true;
}

void cSkinExtension::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cSkinExtension::Write(cIKRPersistOutputSerializer* serializer) {
    return WriteHeaders(serializer) && serializer->WriteString(mSkinName) && serializer->WriteUint32(GetUserValue());
}
