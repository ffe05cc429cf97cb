/*
 * Loads and saves a table of interactions, whose names live in a separate string set. Read sets
 * the key, opens the group file, reads the name and body, and names the interactions last, since
 * that needs the key, the group and their indexes. Write stores the record first and the texts
 * after it. The table holds one reference to each listed interaction, and the pointers its lookups
 * return are borrowed. An interaction's index, not its list position, ties it to its text: index i
 * uses entry i + 1.
 */
#include "content/NQInteractionTable.h"

#include "content/NQBehaviorFunction.h"
#include "content/NQInteraction.h"
#include "content/NQRecordFields.h"
#include "framework/files/KRStream.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <algorithm>
#include <string>

namespace {

constexpr int16_t kCurrentHeaderMark = -1;
constexpr int32_t kOldHeaderExtraByteVersion = 8;
constexpr int32_t kNameAgainVersion = 70;
constexpr uint32_t kReadMode = 4;
constexpr uint32_t kWriteMode = 0;
constexpr int8_t kCurrentLanguage = -1;
// The least an interaction takes, 32 bytes: two 16-bit trees and, before version 68, seven 32-bit
// fields (one motive count, flags, index, two attenuations, threshold, join index), with no motive
// entries.
constexpr uint64_t kSmallestInteractionBytes = 2 + 2 + 4 * 7;
const char kDebugMark[] = "!";

cKRResKey TextSetKey(uint32_t group, uint32_t instance) { return cKRResKey(kKRTreeTableStringsType, group, instance, 0); }

bool FindTextSet(uint32_t group, uint32_t instance, cIKRStringSet** out) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    return KRGetResourceManager(manager.Receive()) &&
           manager->GetResource(TextSetKey(group, instance), cIKRStringSet::kIID, reinterpret_cast<void**>(out), 0, 0);
}

// The file object comes back even when Open fails. Read keeps it either way, while Write saves
// texts only when opened is true.
cKRAutoRef<cIKRGroupResourceFile> OpenGroup(uint32_t group, uint32_t mode, bool& opened) {
    cKRAutoRef<cIKRGroupResourceFile> file;
    cIKRUnknown* made = cKRGroupResourceFile::Create();
    made->QueryInterface(cIKRGroupResourceFile::kIID, file.ReceiveVoid());
    opened = file->Open(group, mode) == 0;
    return file;
}

// Versions travel to the interactions through the stream's user data for one body.
class cVersionScope {
public:
    template <typename tStream>
    cVersionScope(tStream* stream, int32_t version) : mSet([stream](cIKRUnknown* data) { stream->SetUserData(data); }) {
        cKRAutoRef<cNQTableVersionHolder> holder(new cNQTableVersionHolder(version));
        mSet(holder.Get());
    }
    // Also runs on the early return in ReadBody, so no exit leaves the holder in the slot. The
    // slot is emptied, not restored, so scopes on one stream must not nest.
    ~cVersionScope() { mSet(nullptr); }

private:
    std::function<void(cIKRUnknown*)> mSet;
};

}  // namespace

cNQInteractionTable::cNQInteractionTable(int32_t motiveCount) { Init(motiveCount); }

cNQInteractionTable::~cNQInteractionTable() { ClearInteractions(); }

bool cNQInteractionTable::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID || iid == kIIDSerializable) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

// The motive count applies to interactions made later; listed ones keep their rows. Of the old key
// only the high instance survives, and group and instance stay 0 until a key is set.
void cNQInteractionTable::Init(int32_t motiveCount) {
    mMotiveCount = motiveCount;
    mGroupFile = nullptr;
    cKRResKey key;
    GetKey(&key);
    SetKey(cKRResKey(kNQInteractionTableType, 0, 0, key.mHighInstance));
    mFlagByte = 0;
}

void cNQInteractionTable::ClearInteractions() {
    for (cNQInteraction* interaction : mInteractions) interaction->Release();
    mInteractions.clear();
}

cNQInteraction* cNQInteractionTable::GetInteraction(int32_t i) const {
    return i >= 0 && size_t(i) < mInteractions.size() ? mInteractions[size_t(i)] : nullptr;
}

cNQInteraction* cNQInteractionTable::FindByIndex(int32_t index) const {
    for (cNQInteraction* interaction : mInteractions)
        if (interaction->GetIndex() == index) return interaction;
    return nullptr;
}

cNQInteraction* cNQInteractionTable::FindByTrees(int16_t checkTree, int16_t actionTree) const {
    for (cNQInteraction* interaction : mInteractions)
        if (interaction->GetCheckTree() == checkTree && interaction->GetActionTree() == actionTree) return interaction;
    return nullptr;
}

// A pair of trees may occur once. The new index is one past the highest in use: 0 and 5 give 6, so
// gaps are not refilled, and an empty table gives 0.
bool cNQInteractionTable::AddInteraction(int16_t checkTree, int16_t actionTree) {
    if (FindByTrees(checkTree, actionTree)) return false;
    int32_t index = 0;
    for (cNQInteraction* interaction : mInteractions) index = std::max(index, interaction->GetIndex() + 1);
    auto* interaction = new cNQInteraction(mMotiveCount);
    interaction->AddRef();
    interaction->SetCheckTree(checkTree);
    interaction->SetActionTree(actionTree);
    interaction->SetIndex(index);
    mInteractions.push_back(interaction);
    return true;
}

bool cNQInteractionTable::RemoveInteraction(cNQInteraction* interaction) {
    const auto found = std::find(mInteractions.begin(), mInteractions.end(), interaction);
    if (found == mInteractions.end()) return false;
    // The pairs go first because someone else may still hold the object, and Release comes last
    // because it may destroy it.
    interaction->ClearPairs();
    mInteractions.erase(found);
    interaction->Release();
    return true;
}

void cNQInteractionTable::ClearPairs() {
    for (cNQInteraction* interaction : mInteractions) interaction->ClearPairs();
}

bool cNQInteractionTable::GetName(cIKRString* out) const {
    if (!out) return false;
    out->AssignChars(mName.Data(), mName.Length());
    return true;
}

// Two words of -1 announce the current header, with version and count following. Otherwise the
// words themselves are count and version: 12 and 40 would mean 12 interactions in version 40,
// accepted only if that reaches kOldestVersion.
bool cNQInteractionTable::ReadBody(cIKRIStream* stream) {
    int16_t first = 0, second = 0;
    stream->ReadInt16(first);
    stream->ReadInt16(second);
    int32_t version = 0;
    int32_t count = 0;
    const bool current = first == kCurrentHeaderMark && second == kCurrentHeaderMark;
    if (current) {
        uint32_t stored = 0, ignored = 0;
        stream->ReadUint32(stored);
        stream->ReadUint32(ignored);
        // A plain cast would turn a stored 0xFFFFFFFF into -1 and select the oldest layout;
        // capped, it passes every version check as a new one.
        version = int32_t(std::min<uint32_t>(stored, INT32_MAX));
        int16_t stored16 = 0;
        stream->ReadInt16(stored16);
        count = stored16;
    } else {
        count = first;
        version = second;
        if (version < kOldestVersion) return false;
        if (version > kOldHeaderExtraByteVersion) stream->Skip(1);
    }
    if (stream->HasFailed() ||
        !NQCheckRecordCount(stream, "interaction table", "interaction count", count, kMaxInteractions,
                            kSmallestInteractionBytes))
        return false;
    {
        cVersionScope scope(stream, version);
        for (int32_t i = 0; i < count && !stream->HasFailed(); ++i) {
            auto* interaction = new cNQInteraction(mMotiveCount);
            interaction->AddRef();
            // Listed before it is read, so the table already owns it if Read fails and the method
            // returns early.
            mInteractions.push_back(interaction);
            if (!interaction->Read(stream)) return false;
        }
    }
    // This copy replaces the name that Read took from the name field.
    if (current && version > kNameAgainVersion) stream->ReadString(mName);
    return !stream->HasFailed();
}

// Order and widths have to match the -1, -1 branch of ReadBody. The interactions' own results are
// not looked at, as each reports the same stream state that is asked at the end.
bool cNQInteractionTable::WriteBody(cIKROStream* stream) {
    stream->WriteInt16(kCurrentHeaderMark);
    stream->WriteInt16(kCurrentHeaderMark);
    stream->WriteUint32(uint32_t(kWrittenVersion));
    stream->WriteUint32(0);
    {
        cVersionScope scope(stream, kWrittenVersion);
        stream->WriteInt16(int16_t(mInteractions.size()));
        for (cNQInteraction* interaction : mInteractions) interaction->Write(stream);
    }
    stream->WriteString(mName);
    return !stream->HasFailed();
}

// Answers false only when there is no record or it offers no input stream. A body that ends early
// still gives true, with the interactions gathered so far.
bool cNQInteractionTable::Read(cIKRDBRecord* record) {
    if (!record) return false;
    cKRAutoRef<cIKRIStream> stream;
    if (!record->QueryInterface(cIKRIStream::kIID, stream.ReceiveVoid())) return false;
    // Has to precede OpenGroup, which uses the key's group. A group file already held is kept for
    // later reads.
    SetKey(*record->GetKey());
    if (!mGroupFile) {
        bool opened = false;
        mGroupFile = OpenGroup(Key().mGroup, kReadMode, opened);
    }
    NQReadNameField(stream.Get(), mName);
    ClearInteractions();
    ReadBody(stream.Get());
    NameInteractions();
    return true;
}

// Tries the text entry, then the name of the action tree's function record, then a question mark
// with the tree number, such as ?4097. Without a group file or string set it assigns no names,
// fallbacks included.
void cNQInteractionTable::NameInteractions() {
    cKRAutoRef<cIKRStringSet> set;
    if (!mGroupFile || !FindTextSet(mGroupFile->GetGroupID(), Key().mInstance, set.Receive())) return;
    for (cNQInteraction* interaction : mInteractions) {
        cKRString name;
        set->GetString(&name, interaction->GetIndex() + 1, kCurrentLanguage);
        if (name.Length() == 0) {
            cKRAutoRef<cIKRDBMemoryRecord> function;
            // The cast keeps a tree number with the top bit set at 0x8001 instead of
            // sign-extending it to 0xFFFF8001.
            if (mGroupFile->OpenRecord(kNQBehaviorFunctionType, uint16_t(interaction->GetActionTree()), function.Receive()))
                mGroupFile->GetRecordName(function.Get(), name);
        }
        if (name.Length() == 0) name = ("?" + std::to_string(interaction->GetActionTree())).c_str();
        interaction->SetName(name);
    }
}

bool cNQInteractionTable::Write(cIKRDBRecord* record) {
    if (!record) return false;
    cKRAutoRef<cIKROStream> stream;
    if (!record->QueryInterface(cIKROStream::kIID, stream.ReceiveVoid())) return false;
    // Texts are saved only for a table whose record was written.
    if (!NQWriteNameField(stream.Get(), mName) || !WriteBody(stream.Get())) return false;
    // The record is complete by now, so a group that does not open or a failed text save leaves
    // the result true.
    bool opened = false;
    cKRAutoRef<cIKRGroupResourceFile> group = OpenGroup(record->GetKey()->mGroup, kWriteMode, opened);
    if (opened) SaveTexts(group->GetGroupID(), record->GetKey()->mInstance);
    return true;
}

bool cNQInteractionTable::SaveTexts(uint32_t group, uint32_t instance) {
    int8_t language = kCurrentLanguage;
    // The resolved language serves the count, the padding and the names alike, so all three work
    // on the same list.
    KRResolveLanguage(language);
    cKRAutoRef<cIKRStringSet> set;
    if (!FindTextSet(group, instance, set.Receive())) {
        cKRAutoRef<cKRStringSetResource> made(new cKRStringSetResource);
        made->SetKey(TextSetKey(group, instance));
        set = made.Get();
    }
    for (cNQInteraction* interaction : mInteractions) {
        const int32_t entry = interaction->GetIndex() + 1;
        if (entry <= 0) continue;
        // Pad the list that receives the name, counted once, so that it always ends.
        const int32_t held = set->GetStringCount(language);
        // With 2 strings held and entry 5, this adds empty strings 3 and 4, and the name then
        // lands at 5.
        for (int32_t n = held + 1; n < entry; ++n) set->SetString(cKRString(), n, language);
        set->SetString(interaction->GetNameRef(), entry, language);
        // Debug-only interactions carry one "!" before their comment, however often saved.
        if (interaction->GetFlag(cNQInteraction::kDebugOnly)) {
            cKRString comment;
            set->GetComment(&comment, entry);
            if (comment.Length() == 0 || comment[0] != kDebugMark[0]) {
                cKRString marked(kDebugMark);
                marked += comment;
                set->SetComment(marked, entry);
            }
        }
    }
    ClearUnusedEntries(set.Get(), language);
    return set->Save() == 0;
}

// Entries are blanked in place, because removing one would shift the later texts away from index +
// 1. With interactions 0 and 2 and three entries, entry 2 is emptied.
void cNQInteractionTable::ClearUnusedEntries(cIKRStringSet* set, int8_t language) {
    const int32_t count = set->GetStringCount(0);
    for (int32_t i = 0; i < count; ++i) {
        if (FindByIndex(i)) continue;
        set->SetString(cKRString(), i + 1, language);
        set->SetComment(cKRString(), i + 1);
    }
}

int32_t cNQInteractionTable::Dump(cIKROStream* stream, int32_t line) {
    stream->WriteCString("\nTable Name\t");
    stream->WriteString(mName);
    stream->WriteCString("\n");
    // Two line breaks are out already and the closing one is added at the return; in between, each
    // interaction's dump continues from the number the previous one returned.
    int32_t next = line + 2;
    for (cNQInteraction* interaction : mInteractions) next = interaction->Dump(stream, next);
    stream->WriteCString("\n");
    return next + 1;
}
