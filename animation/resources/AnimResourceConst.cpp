/*
 * Holds an animation as one packed block of bytes and answers the animation interface from it. A
 * blob comes in through Read or Compile, and both end in Adopt, which parses it into a layout of
 * offsets and builds view objects over the bytes. Blob, layout and views belong together: the
 * views are dropped first and built last, because they are made from the other two. Scalars and
 * texts are read from the blob, targets and channels through the views. Write stores a normalised
 * copy, so the live bytes stay as they are.
 */
#include "animation/resources/AnimResourceConst.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimKeyFormats.h"
#include "animation/resources/AnimCompiler.h"
#include "animation/resources/AnimDetailChannels.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGKeyValueText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kBytesPerKB = 1024.0;
constexpr double kKBRounding = 0.5;
// Blobs under 512 bytes would round to 0, which is the figure for a resource without data.
constexpr uint32_t kLeastMemoryKB = 1;

// The side-phase octant, as the editable form computes it: pi/8 - turn angle x 4/pi,
// truncated, in its low three bits; angles beyond int32 give octant 0.
constexpr float kPackedOctantBias = 0.39269909f;
constexpr float kPackedOctantsPerRadian = 1.2732395f;
constexpr double kPackedInt32Limit = 2147483648.0;

// Must agree with SideOctant of the editable form, or the two forms would answer GetSidePhase
// differently for the same animation. A turn of -pi/4 gives 0.39 + 1 = 1.39 and octant 1; a turn
// of pi/4 gives -0.61, which truncates to 0.
int32_t PackedSideOctant(float turnAngle) {
    const float value = kPackedOctantBias - turnAngle * kPackedOctantsPerRadian;
    if (!std::isfinite(value) || std::fabs(double(value)) >= kPackedInt32Limit) return 0;
    return int32_t(uint32_t(int64_t(value)) & 7u);
}

// Pointer-sized fields of each record, which the file holds as the filler.
constexpr uint32_t kHeaderPointers[] = {12, 16, 20, 24};
// Offsets count from the start of the record, and each one covers four bytes: 16, 20 and 24
// together fill bytes 16 to 27.
constexpr uint32_t kTargetPointers[] = {0, 4, 16, 20, 24};
constexpr uint32_t kChannelPointers[] = {0, 4, 12, 20};
constexpr uint32_t kComponentPointers[] = {4};
// Offset 66 is not a multiple of four, so this field must not be written through a plain uint32_t
// pointer.
constexpr uint32_t kChainPointers[] = {0, 4, 66};
// Single bytes, unlike the pointer lists; StoredBlob sets them to 0.
constexpr uint32_t kChainZeroBytes[] = {16, 21, 30, 35, 40, 45, 50, 55, 60, 65};
constexpr uint32_t kIKTargetPointers[] = {0, 4};
constexpr uint32_t kIKTargetZeroBytes[] = {17, 22, 27, 32, 37, 42};
constexpr uint32_t kEventPointers[] = {0, 10};

template <size_t N>
void StoreFillers(uint8_t* record, const uint32_t (&offsets)[N]) {
    for (uint32_t at : offsets) StoreBlobU32(record + at, kAnimBlobFiller);
}

}  // namespace

bool cAnimResourceConst::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimResource::kIID) return KRAnswerInterface<cIAnimResource>(this, out);
    if (iid == cIAnimResourceConst::kIID) return KRAnswerInterface<cIAnimResourceConst>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

bool cAnimResourceConst::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    const uint32_t count = serializer->ReadUint32();
    // The count is checked before the allocation, so a bad one fails here and does not first ask
    // for that much memory.
    if (!CheckAnimRecordCount(serializer, "cAnimResourceConst blob bytes", count, 1)) return false;
    // Left uninitialised, because the read fills the bytes or the block is discarded.
    std::unique_ptr<uint8_t[]> blob = std::make_unique_for_overwrite<uint8_t[]>(count);
    if (!serializer->ReadUint8Array(blob.get(), count)) return false;
    return Adopt(std::move(blob), count, header.mVersion);
}

// Parses into a local layout, so a blob that does not parse leaves the present data untouched and
// is freed on return. On success this object owns the bytes.
bool cAnimResourceConst::Adopt(std::unique_ptr<uint8_t[]> blob, uint32_t size, uint32_t classVersion) {
    cAnimBlobLayout layout;
    if (!layout.Parse(blob.get(), size, classVersion)) return false;
    // From here on the blob carries the version the parser settled on.
    blob[kAnimBlobVersionByte] = uint8_t(layout.Version());
    // The old views were built over the old blob and layout, so they must go before either is
    // replaced. The new ones are made only after both members have their final values.
    mViews.reset();
    mBlob = std::move(blob);
    mBlobSize = size;
    mLayout = std::move(layout);
    mViews = std::make_unique<cAnimBlobViews>(mBlob.get(), mLayout, static_cast<cISGResource*>(this));
    // Rounds to the nearest KB with a minimum of 1: 1536 bytes give 1.5 + 0.5 = 2, 1535 bytes give
    // 1, and 100 bytes give 0, raised to 1.
    mMemoryKB = std::max(kLeastMemoryKB, uint32_t(std::trunc(double(size) / kBytesPerKB + kKBRounding)));
    return true;
}

// A null source returns before anything changes. Past that point the old data is dropped even if
// the compiler returns no bytes, and the resource is then empty.
bool cAnimResourceConst::Compile(cIAnimResource* source, bool keepDetail, cIAnimCompileMessages* messages) {
    if (!source) return false;
    // Held until the function ends, since name may point into the resource it refers to.
    cKRAutoRef<cISGResource> named;
    const char* name = "";
    if (source->QueryInterface(cISGResource::kIID, named.ReceiveVoid()) && named && named->GetName())
        name = named->GetName();
    const std::vector<uint8_t> bytes = cAnimCompiler(source, name, keepDetail, messages).Compile();
    mViews.reset();
    mBlob.reset();
    mBlobSize = 0;
    mLayout = cAnimBlobLayout();
    mMemoryKB = 0;
    mCompiled = false;
    if (bytes.empty()) return false;
    std::unique_ptr<uint8_t[]> blob = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
    std::memcpy(blob.get(), bytes.data(), bytes.size());
    // Set only when Adopt accepts the bytes; the flag then makes ReleaseData keep them.
    mCompiled = Adopt(std::move(blob), uint32_t(bytes.size()), kAnimBlobVersion);
    return mCompiled;
}

void cAnimResourceConst::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    // An older blob reports its own version, so the header matches the bytes; without a blob the
    // current version is given.
    out->mVersion = HasBlob() ? mLayout.Version() : kAnimBlobVersion;
}

// Needs a blob, which Write checks first. It works on a copy, because pointer fields and padding
// in the live blob may hold other values, and it takes only the used bytes, leaving out whatever
// follows them. Fixed fillers make the output independent of what those fields held.
std::vector<uint8_t> cAnimResourceConst::StoredBlob() const {
    std::vector<uint8_t> bytes(mBlob.get(), mBlob.get() + mLayout.UsedBytes());
    uint8_t* blob = bytes.data();
    blob[kAnimBlobVersionByte] = uint8_t(kAnimBlobVersion);
    StoreFillers(blob, kHeaderPointers);
    // Padding bytes count up from 0, so a gap of three bytes becomes 0, 1, 2.
    for (const cAnimBlobLayout::sPadding& padding : mLayout.Paddings())
        for (uint32_t i = 0; i < padding.length; ++i) blob[padding.at + i] = uint8_t(i);
    for (const sAnimBlobTarget& target : mLayout.Targets()) StoreFillers(blob + target.record, kTargetPointers);
    for (const sAnimBlobChannel& channel : mLayout.Channels()) StoreFillers(blob + channel.record, kChannelPointers);
    for (const sAnimBlobComponent& component : mLayout.Components())
        StoreFillers(blob + component.entry, kComponentPointers);
    for (const sAnimBlobChain& chain : mLayout.Chains()) {
        StoreFillers(blob + chain.record, kChainPointers);
        for (uint32_t at : kChainZeroBytes) blob[chain.record + at] = 0;
    }
    for (uint32_t record : mLayout.IKTargets()) {
        StoreFillers(blob + record, kIKTargetPointers);
        for (uint32_t at : kIKTargetZeroBytes) blob[record + at] = 0;
    }
    for (const sAnimBlobEvent& event : mLayout.Events()) StoreFillers(blob + event.record, kEventPointers);
    return bytes;
}

bool cAnimResourceConst::Write(cIKRPersistOutputSerializer* serializer) {
    // Blobs of older formats can be read and used but not written: StoredBlob stamps the current
    // version on its copy without converting any records.
    if (!HasBlob() || mLayout.Version() < kAnimBlobVersion) {
        LogAnimRecordFailure("cAnimResourceConst write", "has no format-6 blob; its format is",
                             HasBlob() ? mLayout.Version() : 0);
        return false;
    }
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    const std::vector<uint8_t> bytes = StoredBlob();
    return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
           serializer->WriteUint32(uint32_t(bytes.size())) && serializer->WriteBytes(bytes.data(), uint32_t(bytes.size()));
}

void cAnimResourceConst::GetInstanceId(sAnimResourceKey& out) const {
    const cKRResKey& key = Key();
    out.instance = key.mInstance;
    out.instanceHigh = key.mHighInstance;
}

// The text lies inside the blob, so the pointer is good only until the blob is replaced or
// released. The same goes for GetPropertyText.
const char* cAnimResourceConst::GetLabel() const {
    return HasBlob() ? reinterpret_cast<const char*>(mBlob.get() + mLayout.Label()) : "";
}

const char* cAnimResourceConst::GetPropertyText() const {
    return HasBlob() ? reinterpret_cast<const char*>(mBlob.get() + mLayout.PropertyText()) : "";
}

void cAnimResourceConst::GetProperty(const char* key, cKRString& out) const {
    GetDelimitedKeyValue(GetPropertyText(), key, out, kPropertySeparator);
}

// The header field has 16 bits, so durations are whole numbers from 0 to 65535.
float cAnimResourceConst::GetDuration() const { return HasBlob() ? float(LoadBlobU16(mBlob.get() + kDurationAt)) : 0.0f; }

// The argument is a byte offset from the start of the blob and must name a float field of the
// header.
float cAnimResourceConst::HeaderFloat(uint32_t at) const { return HasBlob() ? LoadBlobF32(mBlob.get() + at) : 0.0f; }

// Follows the editable form's rule. Phase 0.5 at octant 1 flips, so side true gets 0.5 and side
// false gets 1.0 less its whole part, which is 0.
float cAnimResourceConst::GetSidePhase(bool side) const {
    const float phase = GetPhase();
    const int32_t octant = PackedSideOctant(GetTurnAngle());
    const bool flip = (phase == 0.0f && (octant == 2 || octant == 3)) || (phase == 0.5f && (octant == 1 || octant == 2));
    if (side == flip) return phase;
    const float shifted = phase + 0.5f;
    return shifted - std::trunc(shifted);
}

// Compiled data is kept; a blob that came from a record is dropped, and the resource returns to
// its empty state. The views go first, as they refer to the blob.
void cAnimResourceConst::ReleaseData() {
    if (mCompiled) return;
    mViews.reset();
    mBlob.reset();
    mBlobSize = 0;
    mLayout = cAnimBlobLayout();
    mMemoryKB = 0;
}

// The number of blob bytes Write would store, hence 0 for the older formats it refuses.
uint32_t cAnimResourceConst::GetBlobStoredSize() const {
    return HasBlob() && mLayout.Version() >= kAnimBlobVersion ? mLayout.UsedBytes() : 0;
}

void cAnimResourceConst::GetSizeStatistics(uint32_t (&counters)[kSizeStatisticCount]) const {
    // Cleared before the early return, so a resource with no current-format blob reports zeros.
    // That return also keeps CountDetailChannels from using mViews when there is no blob.
    for (uint32_t& counter : counters) counter = 0;
    if (GetBlobStoredSize() == 0) return;
    const cAnimBlobLayout::sByteCounts& bytes = mLayout.ByteCounts();
    counters[kHeaderStatistic] = kAnimBlobHeaderBytes + bytes.headerTexts;
    counters[kTargetStatistic] = uint32_t(mLayout.Targets().size()) * kAnimBlobTargetBytes;
    counters[kTargetNameStatistic] = bytes.targetNames;
    // Channels count at the size of the older records, as the memory reports compare them.
    counters[kChannelStatistic] = uint32_t(mLayout.Channels().size()) * kAnimBlobOldChannelBytes;
    counters[kChannelNameStatistic] = bytes.channelNames;
    counters[kComponentStatistic] = uint32_t(mLayout.Components().size()) * kAnimBlobComponentBytes;
    counters[kKeyStatistic] = bytes.keys;
    counters[kChainStatistic] = uint32_t(mLayout.Chains().size()) * kAnimBlobChainBytes;
    counters[kIKTargetStatistic] = uint32_t(mLayout.IKTargets().size()) * kAnimBlobIKTargetBytes;
    counters[kEventStatistic] = uint32_t(mLayout.Events().size()) * kAnimBlobEventBytes;
    counters[kEventTextStatistic] = bytes.eventTexts;
    // These bytes are already part of the totals above, so adding up all the counters would count
    // detail channels twice.
    CountDetailChannels(counters);
}

// Relies on view c and layout record c describing the same channel. Four neighbouring counters
// collect records, names with their closing zero, component entries and keys. A channel with 3
// components of 10 keys at 6 bytes each adds 180 to the last one.
void cAnimResourceConst::CountDetailChannels(uint32_t (&counters)[kSizeStatisticCount]) const {
    for (uint32_t c = 0; c < mViews->ChannelCount(); ++c) {
        cISharedChannelCubicKeys* channel = mViews->Channel(c);
        if (!IsDetailChannel(channel)) continue;
        const sAnimBlobChannel& record = mLayout.Channels()[c];
        counters[kDetailStatistic] += kAnimBlobOldChannelBytes;
        counters[kDetailStatistic + 1] += uint32_t(std::strlen(channel->GetName())) + 1;
        counters[kDetailStatistic + 2] += record.componentCount * kAnimBlobComponentBytes;
        for (uint32_t m = 0; m < record.componentCount; ++m) {
            // A channel's components lie next to each other in the layout's list, beginning at
            // firstComponent.
            const sAnimBlobComponent& component = mLayout.Components()[record.firstComponent + m];
            counters[kDetailStatistic + 3] += component.keyCount * AnimKeyRecordSize(component.componentType);
        }
    }
}

cIEventChannel* cAnimResourceConst::GetEventChannel() { return mViews ? mViews->EventChannel() : nullptr; }

const cIEventChannel* cAnimResourceConst::GetEventChannel() const {
    return mViews ? mViews->EventChannel() : nullptr;
}

cIAnimTarget* cAnimResourceConst::GetTarget(uint32_t index) { return mViews ? mViews->Target(index) : nullptr; }

const cIAnimTarget* cAnimResourceConst::GetTarget(uint32_t index) const {
    return mViews ? mViews->Target(index) : nullptr;
}

// mViews is used without a test, so this needs GetTargetCount to be 0 while there are no views.
// The other loops over targets below depend on the same rule.
cIAnimTarget* cAnimResourceConst::FindTargetOfKind(int32_t kind, uint32_t start) {
    for (uint32_t t = start; t < GetTargetCount(); ++t)
        if (mViews->Target(t)->GetKind() == kind) return mViews->Target(t);
    return nullptr;
}

const cIAnimTarget* cAnimResourceConst::FindTargetOfKind(int32_t kind, uint32_t start) const {
    return const_cast<cAnimResourceConst*>(this)->FindTargetOfKind(kind, start);
}

cIAnimTarget* cAnimResourceConst::FindBoneTarget(uint32_t start) {
    for (uint32_t t = start; t < GetTargetCount(); ++t)
        if (mViews->Target(t)->IsBoneTarget()) return mViews->Target(t);
    return nullptr;
}

const cIAnimTarget* cAnimResourceConst::FindBoneTarget(uint32_t start) const {
    return const_cast<cAnimResourceConst*>(this)->FindBoneTarget(start);
}

// Compares view addresses, so a target of another resource gives -1 even if its content is the
// same.
int32_t cAnimResourceConst::IndexOfTarget(const cIAnimTarget* target) const {
    for (uint32_t t = 0; t < GetTargetCount(); ++t)
        if (mViews->Target(t) == target) return int32_t(t);
    return -1;
}

uint32_t cAnimResourceConst::CountTargetsOfKind(int32_t kind) const {
    uint32_t count = 0;
    for (uint32_t t = 0; t < GetTargetCount(); ++t) count += mViews->Target(t)->GetKind() == kind ? 1 : 0;
    return count;
}

uint32_t cAnimResourceConst::CountBoneTargets() const {
    uint32_t count = 0;
    for (uint32_t t = 0; t < GetTargetCount(); ++t) count += mViews->Target(t)->IsBoneTarget() ? 1 : 0;
    return count;
}

// Stops at the first target that reports the index; with no targets the answer is false.
bool cAnimResourceConst::HasIKTargetIndex(int32_t index) const {
    for (uint32_t t = 0; t < GetTargetCount(); ++t)
        if (mViews->Target(t)->HasIKTargetIndex(index)) return true;
    return false;
}
