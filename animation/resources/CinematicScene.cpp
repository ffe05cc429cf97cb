/*
 * Loads, saves and edits an ordered list of actors together with one string and two integers. Read
 * accepts several record versions, gathers its results in locals and touches the scene's own
 * members only after the last field has been read. Write emits just the newest layout, so a record
 * loaded from an older version is saved in the current one. The methods that take an index go
 * through Actor, which does the range check for them.
 */
#include "animation/resources/CinematicScene.h"

#include "animation/channels/ChannelRecordReads.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

// An actor's least record: an empty name and the required flag; from version 3 on also
// three empty strings, the groups and two flags.
constexpr uint32_t kLeastShortActorBytes = 2;
// With one byte for an empty string or a flag and four for the groups, the short form's 2 bytes
// plus 3 + 4 + 2 make 11.
constexpr uint32_t kLeastFullActorBytes = 11;

const char* ActorTextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// The scene's own id is answered here as its cICinematicScene base; every other id is left to the
// resource base.
bool cCinematicScene::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cICinematicScene::kIID) return KRAnswerInterface<cICinematicScene>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

bool cCinematicScene::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    const uint32_t version = header.mVersion;
    cKRString scene, discarded;
    if (!serializer->ReadString(scene)) return false;
    // These two strings sit between the scene string and the actor count in version 3 only. They
    // must be consumed, or the count would be read from the middle of a string.
    if (version == kDiscardedStringsVersion && (!serializer->ReadString(discarded) || !serializer->ReadString(discarded)))
        return false;
    const uint32_t count = serializer->ReadUint32();
    const uint32_t least = version >= kFullActorVersion ? kLeastFullActorBytes : kLeastShortActorBytes;
    // The count is checked before the vector is sized from it. Ten actors of version 4, for
    // example, take at least 110 bytes, and ten of version 2 at least 20.
    if (!CheckAnimRecordCount(serializer, "cCinematicScene actors", count, least)) return false;
    std::vector<sActor> actors(count);
    for (sActor& actor : actors)
        if (!ReadActor(serializer, version, actor)) return false;
    // Value B comes before value A in the record, the same order in which Write puts them.
    const int32_t valueB = int32_t(serializer->ReadUint32());
    const int32_t valueA = version >= kValueAVersion ? int32_t(serializer->ReadUint32()) : mValueA;
    // From here on nothing can make the read fail, so an earlier false return leaves the string,
    // actors and both values as they were. The base resource has already read its own part by
    // then.
    mSceneString.AssignCString(scene.CStr());
    for (sActor& actor : actors) mActors.push_back(std::move(actor));
    mValueB = valueB;
    mValueA = valueA;
    return true;
}

// The field order must match the actor loop in Write. A short record ends after the required flag,
// and the other fields keep the defaults of sActor.
bool cCinematicScene::ReadActor(cIKRPersistInputSerializer* serializer, uint32_t version, sActor& actor) {
    if (!serializer->ReadString(actor.name)) return false;
    actor.required = serializer->ReadBool();
    if (version < kFullActorVersion) return true;
    if (!serializer->ReadString(actor.sgObjectName)) return false;
    actor.renderGroups = serializer->ReadUint32();
    actor.autoCreate = serializer->ReadBool();
    actor.autoOrigin = serializer->ReadBool();
    return serializer->ReadString(actor.autoModel) && serializer->ReadString(actor.autoAnimList);
}

// Write puts this version in the header, and Read picks its branches by it. A change to the layout
// therefore needs a higher kVersion and a branch in Read for the older records.
void cCinematicScene::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// The chain stops at the first failed write, so a false result can leave a partly written record
// behind.
bool cCinematicScene::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) ||
        !serializer->WriteString(mSceneString) || !serializer->WriteUint32(uint32_t(mActors.size())))
        return false;
    for (const sActor& actor : mActors)
        if (!serializer->WriteString(actor.name) || !serializer->WriteBool(actor.required) ||
            !serializer->WriteString(actor.sgObjectName) || !serializer->WriteUint32(actor.renderGroups) ||
            !serializer->WriteBool(actor.autoCreate) || !serializer->WriteBool(actor.autoOrigin) ||
            !serializer->WriteString(actor.autoModel) || !serializer->WriteString(actor.autoAnimList))
            return false;
    return serializer->WriteUint32(uint32_t(mValueB)) && serializer->WriteUint32(uint32_t(mValueA));
}

void cCinematicScene::AddActor(const char* name, const char* sgObjectName, uint32_t renderGroups, bool required,
                               bool autoCreate, bool autoOrigin, const char* autoModel, const char* autoAnimList) {
    // The actor is filled completely before the list grows, so a text that belongs to an actor
    // already listed is read while that actor is still in place.
    sActor actor;
    actor.name.AssignCString(ActorTextOrEmpty(name));
    actor.sgObjectName.AssignCString(ActorTextOrEmpty(sgObjectName));
    actor.renderGroups = renderGroups;
    actor.required = required;
    actor.autoCreate = autoCreate;
    actor.autoOrigin = autoOrigin;
    actor.autoModel.AssignCString(ActorTextOrEmpty(autoModel));
    actor.autoAnimList.AssignCString(ActorTextOrEmpty(autoAnimList));
    mActors.push_back(std::move(actor));
}

void cCinematicScene::RemoveActor(int32_t index) {
    if (!Actor(index)) return;
    mActors.erase(mActors.begin() + index);
}

void cCinematicScene::SetActorAutoAnimList(int32_t index, const char* text) {
    if (!Actor(index)) return;
    mActors[size_t(index)].autoAnimList.AssignCString(ActorTextOrEmpty(text));
}

// With three actors, 0 to 2 give a pointer and -1 or 3 give null. The pointer leads into the
// vector, so adding or removing an actor can make it dangle; use it at once and do not keep it.
const cCinematicScene::sActor* cCinematicScene::Actor(int32_t index) const {
    return index >= 0 && size_t(index) < mActors.size() ? &mActors[size_t(index)] : nullptr;
}

const char* cCinematicScene::GetActorName(int32_t index) const { return Actor(index) ? Actor(index)->name.CStr() : ""; }

const char* cCinematicScene::GetActorSGObjectName(int32_t index) const {
    return Actor(index) ? Actor(index)->sgObjectName.CStr() : "";
}

// An actor without groups also gives 0, so only GetActorCount tells a bad index from an empty
// value.
uint32_t cCinematicScene::GetActorCinematicRenderGroups(int32_t index) const {
    return Actor(index) ? Actor(index)->renderGroups : 0;
}

bool cCinematicScene::IsActorRequired(int32_t index) const { return Actor(index) && Actor(index)->required; }

bool cCinematicScene::IsActorAutoCreate(int32_t index) const { return Actor(index) && Actor(index)->autoCreate; }

bool cCinematicScene::IsActorAutoOrigin(int32_t index) const { return Actor(index) && Actor(index)->autoOrigin; }

const char* cCinematicScene::GetActorAutoModel(int32_t index) const {
    return Actor(index) ? Actor(index)->autoModel.CStr() : "";
}

const char* cCinematicScene::GetActorAutoAnimList(int32_t index) const {
    return Actor(index) ? Actor(index)->autoAnimList.CStr() : "";
}
