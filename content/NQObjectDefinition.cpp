#include "content/NQObjectDefinition.h"

#include "framework/files/KRByteOrder.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstring>

namespace {

// The fields each wide field starts at (201 first); its upper half is the next field.
constexpr uint32_t kWideFieldLow[] = {0, 14, 70, 72, 92, 21, 23, 29, 52, 64};

// Format versions and the fields they store after the version.
constexpr int32_t kOldestFullFormat = 137;
constexpr int32_t kShortFormat = 136;
constexpr int32_t kWideFieldFormatMark = 210;  // set to 1 when a record predates the newest format
constexpr uint32_t kFirstStoredField = 2;
constexpr uint32_t kShortFormatLastField = 79;
constexpr uint32_t kStoredFieldCount = cNQObjectDefinition::kFieldCount - kFirstStoredField;
constexpr uint32_t kShortStoredFieldCount = kShortFormatLastField - kFirstStoredField + 1;
constexpr uint32_t kFieldListBytes = 212;
static_assert(kStoredFieldCount * 2 == kFieldListBytes, "formats 137-140 store fields 2-107");
static_assert(kShortStoredFieldCount * 2 == 156, "format 136 stores fields 2-79");

constexpr uint32_t kWideFormatField = cNQObjectDefinition::kFirstWideField;  // wide field 201 holds the format
constexpr uint32_t kKindFlagField = 10;
constexpr uint32_t kListedMarkField = 11;
constexpr uint32_t kFlagsField = 91;

// A memory stream that holds the whole list gives it in one read (a read from memory that
// has the bytes cannot stop part way); other streams are read field by field.
bool ReadWholeFieldList(cIKRIStream* stream, uint8_t* bytes, uint32_t count) {
    auto* memory = dynamic_cast<cKRMemoryStream*>(stream);
    return memory && memory->GetBytesRemaining() >= count && memory->ReadBytes(bytes, count);
}

}  // namespace

bool cNQObjectDefinition::QueryInterface(uint32_t iid, void** out) {
    if (iid == 1 || iid == kIID) {
        *out = static_cast<cINQObjectDefinition*>(this);
        AddRef();
        return true;
    }
    return false;
}

uint32_t cNQObjectDefinition::WideFieldLow(uint32_t index) {
    KR_ASSERT(index >= kFirstWideField && index <= kLastWideField);
    return kWideFieldLow[index - kFirstWideField];
}

uint32_t cNQObjectDefinition::GetWide(uint32_t index) const {
    const uint32_t low = WideFieldLow(index);
    return uint32_t(uint16_t(mFields[low])) | (uint32_t(uint16_t(mFields[low + 1])) << 16);
}

void cNQObjectDefinition::SetWide(uint32_t index, uint32_t value) {
    const uint32_t low = WideFieldLow(index);
    mFields[low] = int16_t(uint16_t(value));
    mFields[low + 1] = int16_t(uint16_t(value >> 16));
}

bool cNQObjectDefinition::GetField(uint32_t index, int32_t& out) {
    out = -1;
    if (index < kFieldCount) {
        out = mFields[index];
        return true;
    }
    if (index >= kFirstWideField && index <= kLastWideField) {
        out = int32_t(GetWide(index));
        return true;
    }
    return false;
}

int32_t cNQObjectDefinition::GetFieldValue(uint32_t index) {
    int32_t value = -1;
    return GetField(index, value) ? value : -1;
}

int16_t cNQObjectDefinition::GetShortField(uint32_t index) {
    if (index >= kFirstWideField && index <= kLastWideField) return -1;
    return int16_t(uint16_t(uint32_t(GetFieldValue(index))));
}

bool cNQObjectDefinition::SetField(uint32_t index, int32_t value) {
    if (index < kFieldCount) {
        mFields[index] = int16_t(uint16_t(uint32_t(value)));
        return true;
    }
    if (index >= kFirstWideField && index <= kLastWideField) {
        SetWide(index, uint32_t(value));
        return true;
    }
    return false;
}

void* cNQObjectDefinition::GetFieldAddress(uint32_t index) {
    if (index >= kFirstWideField && index <= kLastWideField) return &mFields[WideFieldLow(index)];
    if (index >= kFieldCount) return nullptr;
    // The upper half of a wide field answers for the whole wide field; field 65 (the upper
    // half of wide field 210) keeps its own location.
    for (uint32_t low : kWideFieldLow)
        if (index == low + 1 && low != 64) return &mFields[low];
    return &mFields[index];
}

bool cNQObjectDefinition::IsField10Zero() { return mFields[kKindFlagField] == 0; }

bool cNQObjectDefinition::IsField11MinusOne() { return !IsField10Zero() && mFields[kListedMarkField] == -1; }

void cNQObjectDefinition::SplitField11(int32_t& high, int32_t& low) {
    high = int32_t(mFields[kListedMarkField]) >> 8;
    low = mFields[kListedMarkField] & 0xFF;
}

int32_t cNQObjectDefinition::ComposeByte(int32_t byteValue, int32_t value) {
    return int32_t((uint32_t(value) & ~0xFF00u) | (uint32_t(byteValue) << 8));
}

int32_t cNQObjectDefinition::GetField91Bit0() { return mFields[kFlagsField] & 1; }

int32_t cNQObjectDefinition::GetField91Bit1() { return (mFields[kFlagsField] >> 1) & 1; }

bool cNQObjectDefinition::GetName(cIKRString* out) {
    if (out) out->AssignChars(mName.Data(), mName.Length());
    return true;
}

void cNQObjectDefinition::SetName(const cIKRString* in) {
    if (in) mName.AssignChars(in->Data(), in->Length());
}

// Read reports no stream error (the stream keeps its own failure state); a record that
// ends early keeps the fields it delivered.
bool cNQObjectDefinition::Read(cIKRIStream* stream) {
    if (!stream) return false;
    uint8_t name[kNameBytes] = {};
    stream->ReadBytes(name, kNameBytes);
    name[kNameBytes - 1] = 0;
    mName.AssignChars(reinterpret_cast<const char*>(name), uint32_t(strnlen(reinterpret_cast<const char*>(name), kNameBytes)));

    int32_t version = 0;
    stream->ReadInt32(version);
    SetWide(kWideFormatField, uint32_t(version));

    uint32_t storedFields = 0;
    if (version == kShortFormat) {
        std::fill(mFields.begin() + kFirstStoredField, mFields.end(), int16_t(0));
        storedFields = kShortStoredFieldCount;
    } else if (version >= kOldestFullFormat && version <= kWrittenVersion) {
        storedFields = kStoredFieldCount;
    }
    uint8_t list[kFieldListBytes];
    if (ReadWholeFieldList(stream, list, storedFields * 2)) {
        for (uint32_t i = 0; i < storedFields; ++i) mFields[kFirstStoredField + i] = int16_t(KRReadLE16(list + 2 * i));
    } else {
        // Field by field, so a record that ends early keeps every whole field it delivered.
        for (uint32_t i = 0; i < storedFields; ++i) {
            uint8_t bytes[2];
            if (!stream->ReadBytes(bytes, sizeof bytes)) {
                cBQDebugMessage(8, __FILE__, __LINE__)
                    .Log("NQObjectDefinition", 3,
                         "object definition \"%s\" (format %d) ends after %u of its %u fields\n", mName.CStr(),
                         version, i, storedFields);
                break;
            }
            mFields[kFirstStoredField + i] = int16_t(KRReadLE16(bytes));
        }
    }
    if (version < kWrittenVersion) SetWide(kWideFieldFormatMark, 1);
    return true;
}

bool cNQObjectDefinition::Write(cIKROStream* stream) {
    if (!stream) return false;
    uint8_t name[kNameBytes] = {};
    std::memcpy(name, mName.Data(), std::min<uint32_t>(mName.Length(), kNameBytes));
    stream->WriteBytes(name, kNameBytes);
    stream->WriteInt32(kWrittenVersion);
    uint8_t bytes[kFieldListBytes];
    for (uint32_t i = 0; i < kStoredFieldCount; ++i) {
        const uint16_t value = uint16_t(mFields[kFirstStoredField + i]);
        bytes[2 * i] = uint8_t(value);
        bytes[2 * i + 1] = uint8_t(value >> 8);
    }
    stream->WriteBytes(bytes, kFieldListBytes);
    stream->WriteString(mName);
    return true;
}
