/*
 * Walks a packed animation blob once from front to back and notes where its records, texts and key
 * arrays lie. The sections carry no offsets of their own: each begins where the one before ended,
 * so a single cursor runs through the parse steps, and later steps rely on counts and lists that
 * earlier ones filled. The first value that does not fit is logged and ends the walk with false.
 * Formats 3 to 6 share the section order and differ in how channel, component and key records are
 * sized and read.
 */
#include "animation/packed/AnimBlobLayout.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/ik/IKStrategyLookAt.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimKeyFormats.h"

#include <cstring>

namespace {

constexpr uint32_t kBlobPropertyLengthAt = 6;
constexpr uint32_t kBlobTargetCountAt = 2;
constexpr uint32_t kBlobEventCountAt = 4;
constexpr uint32_t kBlobLabelLengthAt = 11;
// The zero bytes that close the label and the property text, one each.
constexpr uint32_t kBlobTextPaddingExtra = 2;
constexpr uint32_t kBlobPaddingModulus = 4;

constexpr uint32_t kTargetChannelCountAt = 10;
constexpr uint32_t kTargetChainCountAt = 12;
constexpr uint32_t kTargetNameLengthAt = 14;

constexpr uint32_t kChannelWordAt = 16;
// The format 6 channel word holds the attribute code in bits 17 to 21, the type code in 22 to 24,
// the linked chain in 25 to 28 and the component count in 29 to 31. For example 0x7ec20000 reads
// as attribute code 1, type code 3 (Q), linked chain 15 (none) and 3 components.
constexpr uint32_t kAttributeCodeShift = 17;
constexpr uint32_t kAttributeCodeBits = 0x1f;
constexpr uint32_t kLastAttributeCode = 18;
constexpr uint32_t kUnlistedAttributeCode = 31;
constexpr uint32_t kTypeCodeShift = 22;
constexpr uint32_t kTypeCodeBits = 7;
constexpr uint32_t kLinkedChainShift = 25;
constexpr uint32_t kLinkedChainBits = 0xf;
constexpr uint32_t kComponentCountShift = 29;

constexpr uint32_t kOldTargetIndexAt = 10;
constexpr uint32_t kOldNameLengthAt = 12;
constexpr uint32_t kOldChannelTypeAt = 36;
constexpr uint32_t kOldComponentCountAt = 55;
constexpr uint32_t kFirstKeyedVersion = 4;
constexpr uint32_t kOldestKeyBytes = 16;

// From format 4 on, a component word holds the key count in bits 0 to 15, the tangent mode in 16
// and 17 and the encoding in 18 to 20. For example 0x0005000a reads as 10 keys, tangent mode 1 and
// encoding 1.
constexpr uint32_t kKeyCountBits = 0xffff;
constexpr uint32_t kTangentShift = 16;
constexpr uint32_t kTangentBits = 3;
constexpr uint32_t kEncodingShift = 18;
constexpr uint32_t kEncodingBits = 7;
// Bytes per key in formats 4 and 5, indexed by tangent mode: 10 keys of mode 1 take 60 bytes.
constexpr uint32_t kOldKeyBytes[] = {4, 6, 8};

constexpr uint32_t kChainTargetAt = 8;
constexpr uint32_t kChainIKTargetCountAt = 10;
constexpr uint32_t kChainStrategyAt = 22;
constexpr uint32_t kIKTargetTargetAt = 8;
constexpr uint32_t kIKTargetChainAt = 10;
constexpr uint32_t kEventTextLengthAt = 8;

// The channel types in the order of the channel word's type code, with the components
// each keeps (rotations are stored as three angles).
struct sBlobChannelType {
    uint32_t classId;
    uint32_t components;
};
constexpr sBlobChannelType kBlobChannelTypes[] = {{kChannelTypeF1, 1}, {kChannelTypeF3, 3}, {kChannelTypeF4, 4},
                                                  {kChannelTypeQ, 3},  {kChannelTypeXYZ, 3}, {kChannelTypeF2, 2}};

const sBlobChannelType* BlobChannelTypeOfClass(uint32_t classId) {
    for (const sBlobChannelType& type : kBlobChannelTypes)
        if (type.classId == classId) return &type;
    return nullptr;
}

// Returns false in every case, so a check can log and refuse in one return statement.
bool BlobFailure(const char* field, const char* reason, uint64_t value) {
    LogAnimRecordFailure(field, reason, value);
    return false;
}

}  // namespace

// The read position in the blob: every take is checked in 64-bit against the bytes there.
class cAnimBlobLayout::cCursor {
public:
    cCursor(const uint8_t* blob, size_t size) : mBlob(blob), mSize(size) {}

    bool Take(uint64_t bytes, const char* field, uint32_t& at) {
        // The position never passes the size, so this subtraction cannot wrap, as adding a large
        // count to the position could. With 100 bytes and the position at 96, a take of 8 is
        // refused because only 4 remain, and the position stays put.
        if (bytes > mSize - mPosition) return BlobFailure(field, "reaches past the blob's end; bytes", bytes);
        at = uint32_t(mPosition);
        mPosition += bytes;
        return true;
    }
    // A text of a stored length: its zero byte must follow it.
    bool TakeText(uint64_t length, const char* field, uint32_t& at) {
        // The extra byte is the closing zero, so an empty text still takes one byte. The take has
        // to succeed before that byte is read.
        if (!Take(length + 1, field, at)) return false;
        if (mBlob[at + length] != 0) return BlobFailure(field, "lacks the zero byte after its length", length);
        return true;
    }
    // A text without a stored length, scanned for its zero byte only up to the blob's end.
    bool TakeScannedText(const char* field, uint32_t& at) {
        // At the blob's end the scan covers no bytes and finds nothing, so a text expected there
        // is refused.
        const void* end = std::memchr(mBlob + mPosition, 0, size_t(mSize - mPosition));
        if (!end) return BlobFailure(field, "has no zero byte before the blob's end at", mPosition);
        return Take(uint64_t(static_cast<const uint8_t*>(end) - (mBlob + mPosition)) + 1, field, at);
    }
    uint64_t Position() const { return mPosition; }

private:
    const uint8_t* mBlob;
    uint64_t mSize;
    uint64_t mPosition = 0;
};

// The results are offsets, so the caller needs the blob's bytes to read the records behind them.
// Earlier results are dropped first, which lets one layout be used again. After a false return the
// lists may be partly filled and should not be used.
bool cAnimBlobLayout::Parse(const uint8_t* blob, size_t size, uint32_t classVersion) {
    *this = cAnimBlobLayout();
    mBlob = blob;
    if (classVersion < kAnimBlobOldestVersion || classVersion > kAnimBlobVersion)
        return BlobFailure("cAnimResourceConst class version", "is not a packed format (3 to 6)", classVersion);
    mVersion = classVersion;
    cCursor cursor(blob, size);
    // The order is that of the sections in the blob, and the first failure skips the rest. Targets
    // come before channels because they supply the channel counts and the chain total, and
    // component entries come before keys because they supply the key counts.
    if (!ParseHeader(cursor) || !ParseTargets(cursor) || !ParseChannels(cursor) || !ParseChannelNames(cursor) ||
        !ParseComponents(cursor) || !ParseKeys(cursor) || !ParseChains(cursor) || !ParseIKTargets(cursor) ||
        !ParseEvents(cursor))
        return false;
    mUsedBytes = uint32_t(cursor.Position());
    return true;
}

bool cAnimBlobLayout::TakePadding(cCursor& cursor, uint64_t sectionBytes) {
    // The run is as long as the remainder itself, not the distance to the next multiple of 4: 9
    // section bytes are followed by 1 padding byte, 11 by 3 and 8 by none. Empty runs are listed
    // too.
    sPadding padding{0, uint32_t(sectionBytes % kBlobPaddingModulus)};
    if (!cursor.Take(padding.length, "anim blob padding", padding.at)) return false;
    mPaddings.push_back(padding);
    return true;
}

bool cAnimBlobLayout::ParseHeader(cCursor& cursor) {
    uint32_t at = 0;
    // The header is taken first because the counts and lengths inside it are then read straight
    // from the blob without another check.
    if (!cursor.Take(kAnimBlobHeaderBytes, "anim blob header", at)) return false;
    const uint32_t versionByte = mBlob[kAnimBlobVersionByte];
    if (versionByte != 0 && versionByte != mVersion)
        return BlobFailure("anim blob header version byte", "is neither 0 nor the class version", versionByte);
    const uint32_t labelLength = mBlob[kBlobLabelLengthAt];
    const uint32_t propertyLength = mBlob[kBlobPropertyLengthAt];
    // The label's offset is not kept, since it directly follows the fixed-size header; only the
    // property text's position depends on the blob.
    if (!cursor.TakeText(labelLength, "anim blob label", at) ||
        !cursor.TakeText(propertyLength, "anim blob property text", mPropertyText))
        return false;
    mBytes.headerTexts = labelLength + propertyLength + kBlobTextPaddingExtra;
    return TakePadding(cursor, mBytes.headerTexts);
}

bool cAnimBlobLayout::ParseTargets(cCursor& cursor) {
    const uint32_t count = LoadBlobU16(mBlob + kBlobTargetCountAt);
    uint32_t first = 0;
    // All target records lie together and their names follow in the same order, so the records are
    // taken as one block before the first name.
    if (!cursor.Take(uint64_t(count) * kAnimBlobTargetBytes, "anim blob target records", first)) return false;
    mTargets.reserve(count);
    uint64_t nameBytes = 0;
    for (uint32_t t = 0; t < count; ++t) {
        sAnimBlobTarget target{};
        target.record = first + t * kAnimBlobTargetBytes;
        const uint8_t* record = mBlob + target.record;
        target.channelCount = LoadBlobU16(record + kTargetChannelCountAt);
        target.chainCount = record[kTargetChainCountAt];
        const uint32_t nameLength = LoadBlobU16(record + kTargetNameLengthAt);
        if (!cursor.TakeText(nameLength, "anim blob target name", target.name)) return false;
        nameBytes += uint64_t(nameLength) + 1;
        // The sum over all targets is the bound CheckChannel uses for linked chains, so it has to
        // be complete before any channel is read.
        mTotalChains += target.chainCount;
        mTargets.push_back(target);
    }
    mBytes.targetNames = uint32_t(nameBytes);
    return TakePadding(cursor, nameBytes);
}

// Checks one channel record and hands back its component count, which ParseComponents later uses
// to size the channel's run of entries.
bool cAnimBlobLayout::CheckChannel(uint32_t record, uint32_t& components) const {
    const uint8_t* bytes = mBlob + record;
    uint32_t typeComponents = 0;
    if (mVersion >= kAnimBlobVersion) {
        const uint32_t word = LoadBlobU32(bytes + kChannelWordAt);
        const uint32_t attribute = (word >> kAttributeCodeShift) & kAttributeCodeBits;
        if (attribute > kLastAttributeCode && attribute != kUnlistedAttributeCode)
            return BlobFailure("anim blob channel attribute code", "is not in the attribute table", attribute);
        const uint32_t linked = (word >> kLinkedChainShift) & kLinkedChainBits;
        // The linked chain is counted over the chains of every target.
        if (linked != kAnimBlobNoLinkedChain && linked >= mTotalChains)
            return BlobFailure("anim blob channel linked chain", "is at or above the chain total", linked);
        const uint32_t typeCode = (word >> kTypeCodeShift) & kTypeCodeBits;
        // Type codes 6 and 7 have no entry in the table, so the minimum stays 0 and any component
        // count passes.
        if (typeCode < std::size(kBlobChannelTypes)) typeComponents = kBlobChannelTypes[typeCode].components;
        // No mask is needed, as the shift leaves just the top three bits; a format 6 channel
        // therefore has at most 7 components.
        components = word >> kComponentCountShift;
    } else {
        const uint32_t owner = LoadBlobU16(bytes + kOldTargetIndexAt);
        if (owner >= mTargets.size())
            return BlobFailure("anim blob channel owning target", "is at or above the target count", owner);
        const uint32_t classId = LoadBlobU32(bytes + kOldChannelTypeAt);
        const sBlobChannelType* type = BlobChannelTypeOfClass(classId);
        if (!type) return BlobFailure("anim blob channel type", "is not one of the six channel types", classId);
        typeComponents = type->components;
        components = bytes[kOldComponentCountAt];
    }
    // Extra components are accepted and only too few are refused: a Q channel passes with 3 or 4
    // but not with 2.
    if (components < typeComponents)
        return BlobFailure("anim blob channel component count", "is below its channel type's", components);
    return true;
}

bool cAnimBlobLayout::ParseChannels(cCursor& cursor) {
    const uint32_t recordBytes = mVersion >= kAnimBlobVersion ? kAnimBlobChannelBytes : kAnimBlobOldChannelBytes;
    uint64_t total = 0;
    // The number of channel records is the sum of the targets' counts.
    for (const sAnimBlobTarget& target : mTargets) total += target.channelCount;
    uint32_t first = 0;
    if (!cursor.Take(total * recordBytes, "anim blob channel records", first)) return false;
    mChannels.reserve(size_t(total));
    for (sAnimBlobTarget& target : mTargets) {
        // Channels are stored target after target, so a first index and a count describe each run.
        // Targets with 2, 0 and 3 channels start at 0, 2 and 2.
        target.firstChannel = uint32_t(mChannels.size());
        for (uint32_t c = 0; c < target.channelCount; ++c) {
            sAnimBlobChannel channel{};
            channel.record = first + uint32_t(mChannels.size()) * recordBytes;
            if (!CheckChannel(channel.record, channel.componentCount)) return false;
            mChannels.push_back(channel);
        }
    }
    return true;
}

bool cAnimBlobLayout::ParseChannelNames(cCursor& cursor) {
    const uint64_t start = cursor.Position();
    for (sAnimBlobChannel& channel : mChannels) {
        if (mVersion >= kAnimBlobVersion) {
            // A format 6 channel record gives no name length, so the name's end is found by
            // scanning.
            if (!cursor.TakeScannedText("anim blob channel name", channel.names[0])) return false;
            continue;
        }
        for (uint32_t n = 0; n < kAnimBlobNamesPerOldChannel; ++n) {
            // The three lengths lie side by side as 16-bit fields at bytes 12, 14 and 16 of the
            // record.
            const uint32_t length = LoadBlobU16(mBlob + channel.record + kOldNameLengthAt + 2 * n);
            if (!cursor.TakeText(length, "anim blob channel name", channel.names[n])) return false;
        }
    }
    mBytes.channelNames = uint32_t(cursor.Position() - start);
    return TakePadding(cursor, mBytes.channelNames);
}

bool cAnimBlobLayout::ParseComponents(cCursor& cursor) {
    for (sAnimBlobChannel& channel : mChannels) {
        uint32_t first = 0;
        if (!cursor.Take(uint64_t(channel.componentCount) * kAnimBlobComponentBytes, "anim blob component entries",
                         first))
            return false;
        channel.firstComponent = uint32_t(mComponents.size());
        // Only the entry's offset is known here; ParseKeys fills in the key offset, key count and
        // type.
        for (uint32_t m = 0; m < channel.componentCount; ++m)
            mComponents.push_back({first + m * kAnimBlobComponentBytes, 0, 0, 0});
    }
    return true;
}

bool cAnimBlobLayout::ParseKeys(cCursor& cursor) {
    const uint64_t start = cursor.Position();
    for (sAnimBlobComponent& component : mComponents) {
        const uint32_t word = LoadBlobU32(mBlob + component.entry);
        uint32_t recordBytes = kOldestKeyBytes;
        // In format 3 the whole word is the key count, each key takes 16 bytes and the component
        // type stays 0.
        component.keyCount = word;
        if (mVersion >= kFirstKeyedVersion) {
            component.keyCount = word & kKeyCountBits;
            const uint32_t mode = (word >> kTangentShift) & kTangentBits;
            const uint32_t encoding = (word >> kEncodingShift) & kEncodingBits;
            component.componentType = AnimComponentType(encoding, mode);
            if (mVersion >= kAnimBlobVersion) {
                recordBytes = AnimKeyRecordSize(component.componentType);
                // A size of 0 is refused here, since it would let a component claim keys that take
                // up no bytes.
                if (recordBytes == 0)
                    return BlobFailure("anim blob component type", "is not in the key format table",
                                       component.componentType);
            } else {
                // Two bits can hold a mode of 3, which has no entry in the size table, so this has
                // to be checked before the lookup.
                if (mode >= std::size(kOldKeyBytes))
                    return BlobFailure("anim blob component tangent mode", "is not 0, 1 or 2", mode);
                if (encoding > kAnimMaxEncoding)
                    return BlobFailure("anim blob component encoding", "is above 4", encoding);
                recordBytes = kOldKeyBytes[mode];
            }
        }
        // The product is formed in 64 bits, so even the largest format 3 count cannot wrap past
        // the cursor's check. A component without keys takes nothing, and its offset is then where
        // the next data begins.
        if (!cursor.Take(uint64_t(component.keyCount) * recordBytes, "anim blob key array", component.keys))
            return false;
    }
    mBytes.keys = uint32_t(cursor.Position() - start);
    return true;
}

bool cAnimBlobLayout::ParseChains(cCursor& cursor) {
    for (uint32_t t = 0; t < mTargets.size(); ++t) {
        sAnimBlobTarget& target = mTargets[t];
        uint32_t first = 0;
        if (!cursor.Take(uint64_t(target.chainCount) * kAnimBlobChainBytes, "anim blob IK chain records", first))
            return false;
        // As with channels, a target's chains form one run in the shared list, given by this index
        // and the target's count.
        target.firstChain = uint32_t(mChains.size());
        for (uint32_t c = 0; c < target.chainCount; ++c) {
            const uint32_t record = first + c * kAnimBlobChainBytes;
            const uint32_t owner = LoadBlobU16(mBlob + record + kChainTargetAt);
            if (owner >= mTargets.size())
                return BlobFailure("anim blob IK chain owning target", "is at or above the target count", owner);
            const uint32_t strategy = LoadBlobU32(mBlob + record + kChainStrategyAt);
            if (strategy != cIKStrategy7DOF::kCLSID && strategy != cIKStrategyLookAt::kCLSID)
                return BlobFailure("anim blob IK chain strategy", "is not one of the two IK strategies", strategy);
            // The zero is a placeholder for the first IK target, which is set once all chain
            // records have been read and ParseIKTargets runs.
            mChains.push_back({record, 0, LoadBlobU16(mBlob + record + kChainIKTargetCountAt)});
        }
    }
    return true;
}

bool cAnimBlobLayout::ParseIKTargets(cCursor& cursor) {
    for (sAnimBlobChain& chain : mChains) {
        uint32_t first = 0;
        if (!cursor.Take(uint64_t(chain.ikTargetCount) * kAnimBlobIKTargetBytes, "anim blob IK target records",
                         first))
            return false;
        chain.firstIKTarget = uint32_t(mIKTargets.size());
        for (uint32_t i = 0; i < chain.ikTargetCount; ++i) {
            const uint32_t record = first + i * kAnimBlobIKTargetBytes;
            const uint32_t owner = LoadBlobU16(mBlob + record + kIKTargetTargetAt);
            // The owner has to be in range before it is used to index the targets for the chain
            // check below.
            if (owner >= mTargets.size())
                return BlobFailure("anim blob IK target owning target", "is at or above the target count", owner);
            const uint32_t chainIndex = LoadBlobU16(mBlob + record + kIKTargetChainAt);
            // The chain index counts within the owning target, unlike a channel's linked chain,
            // which counts over all targets. An owner with 2 chains accepts 0 and 1.
            if (chainIndex >= mTargets[owner].chainCount)
                return BlobFailure("anim blob IK target chain", "is at or above its target's chain count", chainIndex);
            mIKTargets.push_back(record);
        }
    }
    return true;
}

bool cAnimBlobLayout::ParseEvents(cCursor& cursor) {
    const uint32_t count = LoadBlobU16(mBlob + kBlobEventCountAt);
    uint32_t first = 0;
    // The event records come as one block and their texts follow in the same order. No padding is
    // taken after them, so the end of the last text, or of the records when there are no events,
    // is the end of the used bytes.
    if (!cursor.Take(uint64_t(count) * kAnimBlobEventBytes, "anim blob event key records", first)) return false;
    mEvents.reserve(count);
    for (uint32_t e = 0; e < count; ++e) {
        sAnimBlobEvent event{first + e * kAnimBlobEventBytes, 0};
        const uint32_t length = LoadBlobU16(mBlob + event.record + kEventTextLengthAt);
        if (!cursor.TakeText(length, "anim blob event key text", event.text)) return false;
        mBytes.eventTexts += length + 1;
        mEvents.push_back(event);
    }
    return true;
}
