/*
 * Keeps a node's name together with its linked list of extensions, and saves, loads and clones the
 * two. An unnamed node may carry its name in a tag extension; asking for the name moves the text
 * into the handle and unlinks the tag, so even the getters can change the list. Writing and
 * cloning go through those getters too. Linking and unlinking keep owner and next pointers in
 * step, and the other methods rely on that.
 */
#include "scenegraph/nodes/ObjectGraphNodePart.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ITagExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

#include <algorithm>
#include <vector>

namespace {

// A reference takes at least one byte of a record (a null one is the byte 00).
constexpr uint64_t kSmallestReferenceBytes = 1;

void LogDamage(const char* text, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRPersist", 2, "node part: %s (%u)\n", text, value);
}

// A handle of the text, case kept; "" gives the empty handle.
cSGNameHandle NameOf(const char* text) { return cSGNameHandle(text && *text ? text : nullptr, true); }

}  // namespace

void cObjectGraphNodePart::DropTagOfUnnamed() {
    if (!mName.IsEmpty()) return;
    cKRAutoRef<cITagExtension> tag;
    if (!FindExtension(cITagExtension::kIID, tag.ReceiveVoid(), nullptr)) return;
    cKRAutoRef<cIExtension> extension;
    // The list works on cIExtension pointers, so the tag is asked for that interface before it can
    // be unlinked.
    if (tag->QueryInterface(cIExtension::kIID, extension.ReceiveVoid())) RemoveExtension(extension);
}

void cObjectGraphNodePart::AdoptTag() {
    if (!mName.IsEmpty()) return;
    cKRAutoRef<cITagExtension> tag;
    if (!FindExtension(cITagExtension::kIID, tag.ReceiveVoid(), nullptr)) return;
    // The text is taken while the tag is still linked. A tag with empty text is removed as well,
    // and the node stays unnamed.
    mName = NameOf(tag->GetTag());
    cKRAutoRef<cIExtension> extension;
    if (tag->QueryInterface(cIExtension::kIID, extension.ReceiveVoid())) RemoveExtension(extension);
}

void cObjectGraphNodePart::SetNameHandle(const cSGNameHandle& name) {
    // The handle may belong to an extension this removes: copy it first.
    const cSGNameHandle copy(name);
    // This must come before the assignment: once mName is set, the drop returns at once and the
    // old tag would stay listed.
    DropTagOfUnnamed();
    mName = copy;
}

void cObjectGraphNodePart::SetName(const char* text) {
    // The text may be a tag's that this removes: intern it first.
    const cSGNameHandle name = NameOf(text);
    DropTagOfUnnamed();
    mName = name;
}

bool cObjectGraphNodePart::AddExtension(cIExtension* extension) {
    // The last extension of another list has no next, so only the owner test turns it away.
    if (!extension || extension->GetOwner() || extension->GetNext()) return false;
    extension->SetOwner(mNode);
    // The old first extension is handed to the new one before mFirstExtension is overwritten, so
    // the rest of the list stays held.
    extension->SetNext(mFirstExtension);
    mFirstExtension = extension;
    return true;
}

bool cObjectGraphNodePart::RemoveExtension(cIExtension* extension) {
    if (!extension || extension->GetOwner() != mNode || !HasExtension(extension)) return false;
    // Unlinking drops the list's reference, which may be the last one; this keeps the extension
    // alive until its next link is cleared.
    cKRAutoRef<cIExtension> hold(extension);
    extension->SetOwner(nullptr);
    if (mFirstExtension.Get() == extension) {
        mFirstExtension = extension->GetNext();
    } else {
        // HasExtension has already found the extension, so this walk reaches its predecessor
        // before the list ends.
        cIExtension* before = mFirstExtension;
        while (before->GetNext() != extension) before = before->GetNext();
        before->SetNext(extension->GetNext());
    }
    extension->SetNext(nullptr);
    return true;
}

bool cObjectGraphNodePart::FindExtension(uint32_t iid, void** out, cIExtension* start) {
    if (!out) return false;
    // The search includes start itself, and a null start means the whole list. A caller stepping
    // on with GetNext must therefore stop at null, or it begins again.
    if (start && start->GetOwner() != mNode) return false;
    for (cIExtension* extension = start ? start : mFirstExtension.Get(); extension; extension = extension->GetNext())
        if (extension->QueryInterface(iid, out)) return true;
    return false;
}

const char* cObjectGraphNodePart::GetName() {
    AdoptTag();
    const char* text = mName.GetString();
    return mName.IsEmpty() || !*text ? nullptr : text;
}

const cSGNameHandle& cObjectGraphNodePart::GetNameHandle() {
    AdoptTag();
    return mName;
}

bool cObjectGraphNodePart::HasExtension(const cIExtension* extension) const {
    for (const cIExtension* on = mFirstExtension.Get(); on; on = on->GetNext())
        if (on == extension) return true;
    return false;
}

// Relies on every listed extension having mNode as owner: a refused removal would leave the first
// one in place and the loop would not end.
void cObjectGraphNodePart::RemoveAllExtensions() {
    while (mFirstExtension) RemoveExtension(mFirstExtension);
}

bool cObjectGraphNodePart::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    const uint32_t count = serializer->ReadUint32();
    // Checked before the loop, so a count of 1000 with 12 bytes left fails here.
    if (count > serializer->GetBytesLeft() / kSmallestReferenceBytes) {
        LogDamage("more extensions than bytes left", count);
        return false;
    }
    // Holds the references until the name has been read too; an early return releases them with
    // nothing linked.
    std::vector<cKRAutoRef<cIExtension>> read;
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cIExtension> extension;
        serializer->ReadRef(cIExtension::kIID, extension.ReceiveVoid());
        // A null reference (a missing object) is skipped.
        if (!extension) continue;
        const bool twice = std::find(read.begin(), read.end(), extension) != read.end();
        if (twice || extension->GetOwner() || extension->GetNext()) {
            LogDamage(twice ? "an extension listed twice" : "an extension already on a list", i);
            return false;
        }
        read.push_back(std::move(extension));
    }
    cKRString text;
    if (header.mVersion >= kNameVersion && !serializer->ReadString(text)) return false;
    // Each goes to the front, so references read as A, B, C are listed as C, B, A.
    for (cIExtension* extension : read) AddExtension(extension);
    if (header.mVersion >= kNameVersion) {
        mName = NameOf(text.CStr());
        return true;
    }
    cKRAutoRef<cITagExtension> tag;
    if (!FindExtension(cITagExtension::kIID, tag.ReceiveVoid(), nullptr)) return true;
    mName = NameOf(tag->GetTag());
    cKRAutoRef<cIExtension> extension;
    // Unlike AdoptTag, a tag with empty text stays on the list here.
    if (!mName.IsEmpty() && tag->QueryInterface(cIExtension::kIID, extension.ReceiveVoid())) RemoveExtension(extension);
    return true;
}

bool cObjectGraphNodePart::Write(cIKRPersistOutputSerializer* serializer) {
    // A tag is adopted before the list is counted, so the count, the references and the
    // list agree (the collecting pass and the writing pass see the same list).
    const char* name = GetName();
    cKRSerialClassInfo header;
    header.mName = kClassName;
    header.mTag = 0;
    header.mVersion = kVersion;
    uint32_t count = 0;
    for (cIExtension* extension = mFirstExtension.Get(); extension; extension = extension->GetNext())
        count += extension->IsPersistent() ? 1 : 0;
    bool ok = serializer->WriteClassHeader(header) && serializer->WriteUint32(count);
    for (cIExtension* extension = mFirstExtension.Get(); extension; extension = extension->GetNext())
        if (extension->IsPersistent()) ok = ok && serializer->WriteObjectRef(extension);
    // An unnamed node writes "", which NameOf turns back into the empty handle on reading.
    return ok && serializer->WriteCString(name ? name : "");
}

void cObjectGraphNodePart::CloneInto(cIObjectGraphNode* target) {
    for (cIExtension* extension = mFirstExtension.Get(); extension; extension = extension->GetNext()) {
        cKRAutoRef<cIExtension> clone;
        // Adopt takes over the reference Clone returns; it is released at the end of each pass,
        // after the target has had the chance to take its own.
        clone.Adopt(extension->Clone());
        target->AddExtension(clone);
    }
    target->SetNameHandle(GetNameHandle());
}
