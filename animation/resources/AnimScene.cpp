/*
 * Holds a scene's animation entries in memory, loads and stores them as a versioned record, and
 * answers questions about them by index. Reading parses the whole record into local objects first
 * and appends to the members only once everything has parsed. Adding an entry looks for its place
 * by ticks, whereas reading keeps the record's own order. The index getters all go through one
 * bounds-checked lookup, so a bad index yields zero or an empty string.
 */
#include "animation/resources/AnimScene.h"

#include "animation/channels/ChannelRecordReads.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

// An entry's least record: its ticks and two empty strings.
constexpr uint32_t kLeastEntryBytes = 6;

const char* EntryTextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Only the scene interface is answered here; other ids go on to the resource base, so both
// families of interface reach the same object.
bool cAnimScene::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimScene::kIID) return KRAnswerInterface<cIAnimScene>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

// The fields must be read in the order Write puts them: class header, base resource, entry count,
// entries, scene string.
bool cAnimScene::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    const uint32_t count = serializer->ReadUint32();
    // The count comes from the record, so it is checked against the least entry size before the
    // vector is sized by it.
    if (!CheckAnimRecordCount(serializer, "cAnimScene entries", count, kLeastEntryBytes)) return false;
    std::vector<sEntry> entries(count);
    for (sEntry& entry : entries)
        if (!ReadEntry(serializer, header.mVersion, entry)) return false;
    cKRString scene;
    if (header.mVersion >= kSceneStringVersion && !serializer->ReadString(scene)) return false;
    // Nothing can fail from here on, so a record that breaks off earlier leaves the entries and
    // scene string as they were.
    for (sEntry& entry : entries) mEntries.push_back(std::move(entry));
    if (header.mVersion >= kSceneStringVersion) mSceneString.AssignCString(scene.CStr());
    return true;
}

// Each version only appends strings, so the tests run upward: a version 1 entry has two strings,
// version 2 has four and version 3 or later has five. Strings a record lacks stay empty.
bool cAnimScene::ReadEntry(cIKRPersistInputSerializer* serializer, uint32_t version, sEntry& entry) {
    entry.ticks = serializer->ReadFloat32();
    if (!serializer->ReadString(entry.anim) || !serializer->ReadString(entry.object)) return false;
    if (version >= kParentVersion && (!serializer->ReadString(entry.parent) || !serializer->ReadString(entry.bone)))
        return false;
    return version < kOtherObjectVersion || serializer->ReadString(entry.other);
}

void cAnimScene::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// The current version is always written with all five strings per entry, even when the scene was
// read from an older record.
bool cAnimScene::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) ||
        !serializer->WriteUint32(uint32_t(mEntries.size())))
        return false;
    for (const sEntry& entry : mEntries)
        if (!serializer->WriteFloat32(entry.ticks) || !serializer->WriteString(entry.anim) ||
            !serializer->WriteString(entry.object) || !serializer->WriteString(entry.parent) ||
            !serializer->WriteString(entry.bone) || !serializer->WriteString(entry.other))
            return false;
    return serializer->WriteString(mSceneString);
}

void cAnimScene::AddEntry(float ticks, const char* anim, const char* object, const char* parent, const char* bone,
                          const char* other) {
    // Stopping at the first later entry puts equal ticks in order of arrival: with 0, 10, 10, 20
    // stored, a new 10 goes to index 3.
    size_t at = 0;
    while (at < mEntries.size() && mEntries[at].ticks <= ticks) ++at;
    sEntry entry;
    entry.ticks = ticks;
    entry.anim.AssignCString(EntryTextOrEmpty(anim));
    entry.object.AssignCString(EntryTextOrEmpty(object));
    entry.parent.AssignCString(EntryTextOrEmpty(parent));
    entry.bone.AssignCString(EntryTextOrEmpty(bone));
    entry.other.AssignCString(EntryTextOrEmpty(other));
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(at), std::move(entry));
}

void cAnimScene::RemoveEntry(int32_t index) {
    if (!Entry(index)) return;
    mEntries.erase(mEntries.begin() + index);
}

void cAnimScene::MakeTicksRelative() {
    if (mEntries.empty()) return;
    // Copied by value because the loop changes the front entry first. Ticks 30, 45, 60 become 0,
    // 15, 30.
    const float first = mEntries.front().ticks;
    for (sEntry& entry : mEntries) entry.ticks -= first;
}

const cAnimScene::sEntry* cAnimScene::Entry(int32_t index) const {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // The pointer holds only until the entries change.
    return index >= 0 && size_t(index) < mEntries.size() ? &mEntries[size_t(index)] : nullptr;
}

float cAnimScene::GetTicks(int32_t index) const { return Entry(index) ? Entry(index)->ticks : 0.0f; }

const char* cAnimScene::GetAnimName(int32_t index) const { return Entry(index) ? Entry(index)->anim.CStr() : ""; }

const char* cAnimScene::GetObjectNameAt(int32_t index) const {
    return Entry(index) ? Entry(index)->object.CStr() : "";
}

const char* cAnimScene::GetParentName(int32_t index) const {
    return Entry(index) ? Entry(index)->parent.CStr() : "";
}

const char* cAnimScene::GetBoneName(int32_t index) const { return Entry(index) ? Entry(index)->bone.CStr() : ""; }

const char* cAnimScene::GetOtherObjectName(int32_t index) const {
    return Entry(index) ? Entry(index)->other.CStr() : "";
}
