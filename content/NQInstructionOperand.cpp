/*
 * Holds the operand block of an instruction and brings blocks from older records up to the current
 * layout. KindOf picks a kind from the opcode: its current version, its upgrade function and
 * whether Upgrade acts on it. Read fills the block, takes or assumes a version and runs the
 * upgrade at once; Write stores the version and the whole block. The upgrade functions change
 * bytes in place and raise the version, which keeps a block from being converted twice.
 */
#include "content/NQInstructionOperand.h"

#include "framework/files/KRStream.h"

namespace {

using tData = std::array<uint8_t, 16>;

// Record formats from which operands store more of their block.
constexpr int32_t kFormatEightWords = -32765;
// Formats compare as signed numbers, and later ones are greater: -32764 has the full block but no
// version byte, so Read treats it as version 0.
constexpr int32_t kFormatVersionByte = -32763;

void ClearBits(uint8_t& byte, uint8_t bits) { byte = uint8_t(byte & ~bits); }
void SetBit(uint8_t& byte, uint8_t bit, bool on) { byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit); }
// Low byte first, at any offset: 0x1234 at 3 puts 0x34 in byte 3 and 0x12 in byte 4.
void PutWord(tData& data, uint32_t at, uint16_t value) {
    data[at] = uint8_t(value);
    data[at + 1] = uint8_t(value >> 8);
}

void Upgrade25(tData& data, uint8_t& version) {
    ClearBits(data[4], 0x08);
    version = 1;
}

// Opcode 26 moved its operand selection into explicit source and destination fields.
void Upgrade26(tData& data, uint8_t& version) {
    // The new fields overlap the old ones, so every old value is read from this copy; byte 4, for
    // one, is overwritten before it moves to byte 8.
    const tData old = data;
    SetBit(data[1], 0x04, old[2] & 0x04);
    SetBit(data[1], 0x02, old[2] & 0x02);
    data[0] = old[0];
    const bool second = data[1] & 0x02;
    // Each side becomes a code byte and a word, at bytes 2 to 4 and 5 to 7. Cases 0 and 1 mirror
    // each other, as do 2 and 3. With old[1] = 2 and old[3] = 7, the first side is 0x0A with 0 and
    // the second 0x19 with 7.
    switch (old[1]) {
        case 0:
            data[2] = second ? 0x12 : 0x03;
            PutWord(data, 3, second ? 0x1F : 0x0B);
            data[5] = 0x0A;
            PutWord(data, 6, 0);
            break;
        case 1:
            data[2] = 0x0A;
            PutWord(data, 3, 0);
            data[5] = second ? 0x12 : 0x03;
            PutWord(data, 6, second ? 0x1F : 0x0B);
            break;
        case 2:
            data[2] = 0x0A;
            PutWord(data, 3, 0);
            data[5] = 0x19;
            PutWord(data, 6, old[3]);
            break;
        case 3:
            data[2] = 0x19;
            PutWord(data, 3, old[3]);
            data[5] = 0x0A;
            PutWord(data, 6, 0);
            break;
        default:
            data[2] = 0x03;
            PutWord(data, 3, 0x0B);
            data[5] = 0x0A;
            PutWord(data, 6, 0);
            ClearBits(data[1], 0x02);
            break;
    }
    SetBit(data[1], 0x01, old[2] & 0x01);
    data[8] = old[4];
    data[9] = old[6];
    data[10] = old[7];
    version = 1;
}

void Upgrade31(tData& data, uint8_t& version) {
    ClearBits(data[8], 0x03);
    for (int i = 9; i <= 12; ++i) data[i] = 0;
    version = 1;
}

void Upgrade36(tData& data, uint8_t& version) {
    // Widens byte 2 to a word at 13 and 14, so it must run before byte 2 is zeroed: 0x2A there
    // becomes 0x2A, 0x00.
    PutWord(data, 13, data[2]);
    data[2] = 0;
    version = 1;
}

void Upgrade50(tData& data, uint8_t& version) {
    ClearBits(data[3], 0x01);
    version = 1;
}

void Upgrade107(tData& data, uint8_t& version) {
    data[11] = data[12];
    data[12] = 0;
    data[13] = 0;
    version = 1;
}

// The steps build on each other: a version 0 block goes through both, a version 1 block only
// through the second.
void Upgrade109(tData& data, uint8_t& version) {
    if (version < 1) {
        ClearBits(data[13], 0x04);
        version = 1;
    }
    if (version < 2) {
        ClearBits(data[13], 0x08);
        version = 2;
    }
}

void Upgrade110(tData& data, uint8_t& version) {
    // Bytes 4 and 5 held one signed word; its half, rounded toward zero, now fills each of them.
    // 100 gives 50 in both, and -3 gives -1, stored as 0xFF.
    const int16_t old = int16_t(uint16_t(data[4] | (data[5] << 8)));
    const int16_t half = int16_t(old / 2);
    data[4] = data[5] = uint8_t(uint16_t(half));
    if (data[0] & 0x08) data[15] = uint8_t(data[15] | 0x02);
    version = 1;
}

void UpgradeCall(tData& data, uint8_t& version) {
    data[12] = uint8_t(data[12] & 0x01);
    version = 1;
}

constexpr sNQOperandKind kBase{0, nullptr, false};
constexpr sNQOperandKind k25{1, Upgrade25, false};
constexpr sNQOperandKind k26{1, Upgrade26, true};
constexpr sNQOperandKind k31{1, Upgrade31, true};
constexpr sNQOperandKind k36{1, Upgrade36, false};
constexpr sNQOperandKind k50{1, Upgrade50, false};
constexpr sNQOperandKind k107{1, Upgrade107, true};
constexpr sNQOperandKind k109{2, Upgrade109, true};
constexpr sNQOperandKind k110{1, Upgrade110, true};
constexpr sNQOperandKind kCall{1, UpgradeCall, false};

constexpr int16_t kFirstCallOpcode = 257;

// The returned kinds have static lifetime, so an operand can keep a pointer to one. Negative
// opcodes fall to kBase, as they are below 257.
const sNQOperandKind& KindOf(int16_t opcodeWord) {
    switch (opcodeWord) {
        case 25: return k25;
        case 26: return k26;
        case 31: return k31;
        case 36: return k36;
        case 50: return k50;
        case 107: return k107;
        case 109: return k109;
        case 110: return k110;
        default: return opcodeWord >= kFirstCallOpcode ? kCall : kBase;
    }
}

}  // namespace

cNQInstructionOperand::cNQInstructionOperand() : mKind(&kBase) {}

uint16_t cNQInstructionOperand::GetWord(uint32_t i) const {
    if (i >= kWordCount) return 0;
    return uint16_t(mData[2 * i] | (mData[2 * i + 1] << 8));
}

void cNQInstructionOperand::SetWord(uint32_t i, uint16_t value) {
    if (i >= kWordCount) return;
    PutWord(mData, 2 * i, value);
}

// Relies on each upgrade function raising the version to the kind's current one; otherwise a
// second call would convert again, halving opcode 110's value twice.
void cNQInstructionOperand::ApplyUpgrade() {
    if (mKind->upgrade && mVersion < mKind->currentVersion) mKind->upgrade(mData, mVersion);
}

void cNQInstructionOperand::Upgrade() {
    if (mKind->afterEveryRead) ApplyUpgrade();
}

// Writes the newest layout, so reading it back needs a format of at least -32763.
bool cNQInstructionOperand::Write(cIKROStream* stream) {
    stream->WriteUint8(GetVersion());
    for (uint32_t i = 0; i < kWordCount; ++i) stream->WriteInt16(int16_t(GetWord(i)));
    return !stream->HasFailed();
}

bool cNQInstructionOperand::Read(cIKRIStream* stream, int32_t format) {
    mVersion = 0;
    if (format >= kFormatVersionByte) stream->ReadUint8(mVersion);
    const uint32_t words = format >= kFormatEightWords ? kWordCount : kWordCount / 2;
    // Older formats store half the words; the rest must be zero before the upgrade runs.
    mData.fill(0);
    for (uint32_t i = 0; i < words; ++i) {
        int16_t word = 0;
        stream->ReadInt16(word);
        SetWord(i, uint16_t(word));
    }
    ApplyUpgrade();
    return !stream->HasFailed();
}

std::unique_ptr<cNQInstructionOperand> NQCreateOperand(int16_t opcodeWord) {
    const sNQOperandKind& kind = KindOf(opcodeWord);
    auto operand = std::make_unique<cNQInstructionOperand>(kind);
    // A new operand starts at the current version, so no upgrade rewrites values that are set in
    // the current layout.
    operand->SetStoredVersion(kind.currentVersion);
    return operand;
}
