/*
 * Keeps an area record together with its position, level, rotation and priority, and derives the
 * rectangle it covers from them. The geometry methods build on each other: relative rotation
 * decides the size, the size gives the rectangle, and flagged sides shrink it. Read and Write
 * handle the binary layout, where the version number decides which fields are present. The area's
 * name and description can also be stored per language in a separate string set, found by a key
 * made from group and instance.
 */
#include "content/NQAreaPlacement.h"

#include "content/NQAreaRecord.h"
#include "framework/files/KRStream.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <vector>

namespace {
// The first layout versions that hold each field.
constexpr uint16_t kAreaVersion = 7;
// The constants named kLast are inclusive upper bounds: a stream up to that version still holds
// the field, and later ones do not.
constexpr uint16_t kLastAreaNameVersion = 9;
constexpr uint16_t kRotationVersion = 8;
constexpr uint16_t kDescriptionVersion = 11;
constexpr uint16_t kLastFlagMaskVersion = 11;
constexpr uint16_t kPriorityVersion = 13;

constexpr uint32_t kTextGroupBit = 0x8000;
constexpr int32_t kNameEntry = 1;
constexpr int32_t kDescriptionEntry = 2;
constexpr int8_t kCurrentLanguage = -1;

// Setting the extra bit gives the texts a group distinct from the plain one: group 3 becomes
// 0x8003.
cKRResKey TextSetKey(int32_t group, uint32_t instance) {
    return cKRResKey(kKRStringSetType, uint32_t(group) | kTextGroupBit, instance, 0);
}

// On success the caller owns the reference placed in out. The result is false when either the
// manager or the string set cannot be had.
bool FindTextSet(int32_t group, uint32_t instance, cIKRStringSet** out) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    return KRGetResourceManager(manager.Receive()) &&
           manager->GetResource(TextSetKey(group, instance), cIKRStringSet::kIID, reinterpret_cast<void**>(out), 0, 0);
}
}  // namespace

// An area exists from construction on, and SetArea ignores null, so the other methods use mArea
// without checking it.
cNQAreaPlacement::cNQAreaPlacement() : mArea(new cNQAreaRecord) {}

bool cNQAreaPlacement::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID || iid == kIIDSerializable) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

void cNQAreaPlacement::SetArea(cNQAreaRecord* area) {
    if (area) mArea = area;
}

// The area record is cloned too, so changes to the copy's area do not reach this one. The caller
// receives the copy with one reference to release.
cNQAreaPlacement* cNQAreaPlacement::Clone() const {
    auto* copy = new cNQAreaPlacement;
    copy->AddRef();
    cNQAreaRecord* area = mArea->Clone();
    copy->mArea = area;
    // The assignment above took its own reference, so the one that came from Clone is given back
    // here.
    area->Release();
    copy->mName = mName;
    copy->mX = mX;
    copy->mY = mY;
    copy->mLevel = mLevel;
    copy->mNumber = mNumber;
    copy->mRotation = mRotation;
    copy->mDescription = mDescription;
    copy->mPriority = mPriority;
    copy->SetKey(Key());
    return copy;
}

uint8_t cNQAreaPlacement::GetRelativeRotation() const {
    // The mask wraps negative differences into 0 to 3: rotation 0 with orientation 3 gives -3,
    // which becomes 1.
    return uint8_t((mRotation - mArea->GetOrientation()) & 3);
}

void cNQAreaPlacement::GetSize(uint32_t& width, uint32_t& height) const {
    mArea->GetSize(width, height);
    // An odd number of quarter turns exchanges the sides: 3 by 2 becomes 2 by 3.
    if (GetRelativeRotation() & 1) std::swap(width, height);
}

void cNQAreaPlacement::GetRect(sRect& rect) const {
    uint32_t width = 0, height = 0;
    GetSize(width, height);
    rect.left = mX;
    rect.top = mY;
    // The sum is formed in 64 bits so that it cannot wrap at the 32-bit limit. The right and
    // bottom edges are exclusive: left 10 with width 3 gives right 13.
    rect.right = int64_t(mX) + width;
    rect.bottom = int64_t(mY) + height;
}

// Each flagged side of the area pulls one edge in by one unit. The flags belong to the unrotated
// area, so the relative rotation is added to find the edge: with rotation 1, side 0 moves the
// bottom edge instead of the left.
void cNQAreaPlacement::GetInnerRect(sRect& rect) const {
    GetRect(rect);
    const uint8_t relative = GetRelativeRotation();
    for (int32_t side = 0; side < 4; ++side) {
        if (!mArea->GetSideFlag(side)) continue;
        switch ((relative + side) & 3) {
            case 0: ++rect.left; break;
            case 1: --rect.bottom; break;
            case 2: --rect.right; break;
            default: ++rect.top; break;
        }
    }
}

const cKRString& cNQAreaPlacement::GetAreaName() const { return mArea->GetNameRef(); }

// Zero resets the priority, and other values can only increase it: after 5, a 3 changes nothing
// and a 0 clears it.
void cNQAreaPlacement::RaisePriority(uint8_t value) {
    if (value == 0 || value > mPriority) mPriority = value;
}

uint32_t cNQAreaPlacement::GetAreaValue() const { return mArea->GetValue(); }

bool cNQAreaPlacement::SaveTexts(int32_t group, uint32_t instance) {
    cKRAutoRef<cIKRStringSet> set;
    if (!FindTextSet(group, instance, set.Receive())) {
        cKRAutoRef<cKRStringSetResource> made(new cKRStringSetResource);
        made->SetKey(TextSetKey(group, instance));
        // This assignment takes a second reference, which keeps the new set alive after made goes
        // out of scope.
        set = made.Get();
    }
    int8_t language = kCurrentLanguage;
    // The placeholder -1 must become a real language number before it is compared with 0 below, or
    // the default language could be written twice.
    KRResolveLanguage(language);
    // The default language gets the texts too, so every language finds them.
    std::vector<int8_t> languages{language};
    if (language != 0) languages.push_back(0);
    for (int8_t target : languages) {
        set->SetString(mArea->GetNameRef(), kNameEntry, target);
        set->SetString(mArea->GetDescriptionRef(), kDescriptionEntry, target);
    }
    return set->Save() == 0;
}

// An empty string leaves the area's present text in place. The result tells whether a string set
// was found, not whether it held any text.
bool cNQAreaPlacement::LoadTexts(int32_t group, uint32_t instance) {
    cKRAutoRef<cIKRStringSet> set;
    if (!FindTextSet(group, instance, set.Receive())) return false;
    cKRString name, description;
    set->GetString(&name, kNameEntry, kCurrentLanguage);
    set->GetString(&description, kDescriptionEntry, kCurrentLanguage);
    if (name.Length() != 0) mArea->SetName(name);
    if (description.Length() != 0) mArea->SetDescription(description);
    return true;
}

bool cNQAreaPlacement::GetTextSet(int32_t group, uint32_t instance, uint32_t iid, void** out) {
    cKRAutoRef<cIKRStringSet> set;
    return FindTextSet(group, instance, set.Receive()) && set->QueryInterface(iid, out);
}

// The order must match what Read expects. No separate area name or flag mask is written, while
// rotation, description and priority are, so kWrittenVersion has to be at least 13 for Read to
// follow the same layout.
bool cNQAreaPlacement::Write(cIKROStream* stream) {
    if (!stream) return false;
    stream->WriteUint16(kWrittenVersion);
    mArea->Write(stream);
    stream->WriteUint32(mX);
    stream->WriteUint32(mY);
    stream->WriteFloat(mLevel);
    stream->WriteInt32(mNumber);
    stream->WriteUint8(mRotation);
    stream->WriteString(mDescription);
    stream->WriteUint8(mPriority);
    return !stream->HasFailed();
}

bool cNQAreaPlacement::Read(cIKRIStream* stream) {
    if (!stream) return false;
    uint16_t version = 0;
    stream->ReadUint16(version);
    // Older layouts are accepted without reading further, and the members keep the values they
    // had.
    if (version < kAreaVersion) return true;
    if (!mArea->Read(stream)) return false;
    if (version <= kLastAreaNameVersion) {
        cKRString areaName;
        stream->ReadString(areaName);
        // In these versions the name stored after the area record replaces the one the record
        // itself supplied.
        mArea->SetName(areaName);
    }
    stream->ReadUint32(mX);
    stream->ReadUint32(mY);
    stream->ReadFloat(mLevel);
    if (version <= kLastFlagMaskVersion) {
        uint32_t mask = 0;
        stream->ReadUint32(mask);
        mArea->SetFlagBits(mask);
    }
    stream->ReadInt32(mNumber);
    if (version >= kRotationVersion) {
        stream->ReadUint8(mRotation);
    } else {
        // Without a stored rotation the area's own orientation is used, which makes the relative
        // rotation 0. This relies on the area having been read first.
        mRotation = mArea->GetOrientation();
    }
    // Description and priority are reset before the version checks, so reading an older stream
    // into a used object leaves no earlier values behind.
    mDescription = "";
    if (version >= kDescriptionVersion) stream->ReadString(mDescription);
    mPriority = 0;
    if (version >= kPriorityVersion) stream->ReadUint8(mPriority);
    return true;
}
