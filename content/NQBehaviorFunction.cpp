/*
 * Reads, writes, edits and analyses a list of branching instructions. The format word read first
 * selects the layout of the header and of each instruction; older layouts are widened while
 * reading, so the rest of the code sees 16-bit targets and full operand blocks. An instruction's
 * opcode also selects the class of its operand, which is why the opcode has to be set before the
 * operand data. ComputeFlags follows calls through a resolver and keeps its result in the flags
 * byte, which callers' analyses then reuse.
 */
#include "content/NQBehaviorFunction.h"

#include "content/NQRecordFields.h"
#include "framework/files/KRStream.h"

#include <algorithm>

namespace {

// Record formats: the layouts of the header and of each instruction.
constexpr int32_t kFormatOldest = -32768;
constexpr int32_t kFormatCappedBytes = -32767;
constexpr int32_t kFormatFullHeaderBytes = -32766;
constexpr int32_t kFormatLegacyOne = 1;
// Formats are compared as signed numbers, so among the negative ones a later layout is the
// greater: -32761 is above -32766, which is above -32768.
constexpr int32_t kFormatWideTargets = -32761;
constexpr uint8_t kCappedHeaderByte = 4;
constexpr uint8_t kOldestHeaderByte2 = 8;

// Smallest stored instruction of each layout, to check a count against the record.
constexpr uint64_t kLegacyInstructionBytes = 2 + 2 + 8;
// Compared with the legacy layout, the targets are still one byte each but the operand block has
// its full 16 bytes instead of 8.
constexpr uint64_t kByteTargetInstructionBytes = 2 + 2 + 16;
constexpr uint64_t kWideInstructionBytes = 2 + 4 + 1 + 16;

bool IsLegacyLayout(int32_t f) {
    return f == kFormatLegacyOne || (f >= kFormatOldest && f <= kFormatFullHeaderBytes);
}

// The top three byte values are special targets and move to the top of the 16-bit range, so 0xFF
// becomes kTargetError. Other values are instruction indexes and keep their number: 0x0A stays 10,
// and 0xFC stays 252.
uint16_t WidenTarget(uint8_t target) {
    switch (target) {
        case 0xFD: return 0xFFFC;
        case 0xFE: return 0xFFFD;
        case 0xFF: return 0xFFFE;
        default: return target;
    }
}

uint64_t InstructionBytes(int32_t f) {
    // Legacy has to be tested first: format 1 is also above kFormatWideTargets and would otherwise
    // be taken for the wide layout.
    if (IsLegacyLayout(f)) return kLegacyInstructionBytes;
    if (f >= kFormatWideTargets) return kWideInstructionBytes;
    return kByteTargetInstructionBytes;
}

// The tested instruction: opcode 2 on these operand kinds and fields.
bool IsTestedInstruction(const cNQBehaviorInstruction& instruction) {
    if (instruction.GetOpcode() != 2) return false;
    const auto& bytes = instruction.GetOperandObject()->Bytes();
    const uint8_t kind = bytes[6], field = bytes[5];
    const bool kindMatches = kind == 12 || kind == 28 || kind == 29;
    // The ranges leave gaps, so kind 12 with field 7 matches while kind 12 with field 8 does not.
    const bool fieldMatches = (field >= 3 && field <= 7) || (field >= 9 && field <= 13) || (field >= 17 && field <= 21);
    return kindMatches && fieldMatches;
}

}  // namespace

// Replaces the operand, so operand data set earlier is lost. Bit 15 of the argument does not reach
// the marker: with the marker set, opcode 0x0102 gives the word 0x8102, and without it 0x0102.
void cNQBehaviorInstruction::SetOpcode(int16_t opcode) {
    const uint16_t marker = mOpcodeWord & kMarkerBit;
    mOperand = NQCreateOperand(opcode);
    mOpcodeWord = uint16_t((uint16_t(opcode) & kOpcodeMask) | marker);
}

void cNQBehaviorInstruction::SetMarker(bool marker) {
    mOpcodeWord = marker ? uint16_t(mOpcodeWord | kMarkerBit) : uint16_t(mOpcodeWord & kOpcodeMask);
}

cNQInstructionOperand cNQBehaviorInstruction::GetOperand() const {
    cNQInstructionOperand copy;
    copy.CopyDataFrom(*mOperand);
    return copy;
}

bool cNQBehaviorInstruction::Write(cIKROStream* stream) const {
    stream->WriteInt16(int16_t(mOpcodeWord));
    stream->WriteUint16(mTrueTarget);
    stream->WriteUint16(mFalseTarget);
    return mOperand->Write(stream);
}

bool cNQBehaviorInstruction::Read(cIKRIStream* stream, int32_t format) {
    int16_t word = 0;
    stream->ReadInt16(word);
    mOpcodeWord = uint16_t(word);
    // Format 1 passes the first comparison but stores byte targets, hence the second one.
    if (format >= kFormatWideTargets && format != kFormatLegacyOne) {
        stream->ReadUint16(mTrueTarget);
        stream->ReadUint16(mFalseTarget);
    } else {
        uint8_t targets[2] = {};
        stream->ReadUint8(targets[0]);
        stream->ReadUint8(targets[1]);
        mTrueTarget = WidenTarget(targets[0]);
        mFalseTarget = WidenTarget(targets[1]);
    }
    // The opcode word must be read by now, since it decides which operand class interprets the
    // bytes that follow.
    mOperand = NQCreateOperand(word);
    if (!IsLegacyLayout(format)) return mOperand->Read(stream, format);
    // Legacy instructions store four operand words and no version.
    mOperand->SetStoredVersion(0);
    // All eight words are set: the first four come from the stream, and the last four become 0
    // because value is never read for them.
    for (uint32_t i = 0; i < cNQInstructionOperand::kWordCount; ++i) {
        int16_t value = 0;
        if (i < cNQInstructionOperand::kWordCount / 2) stream->ReadInt16(value);
        mOperand->SetWord(i, uint16_t(value));
    }
    // Runs only once the stored version and all eight words are in place.
    mOperand->Upgrade();
    return !stream->HasFailed();
}

bool cNQBehaviorFunction::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID || iid == kIIDSerializable) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cNQBehaviorFunction::Read(cIKRIStream* stream) {
    if (!stream) return false;
    // Cleared before anything can fail, so a refused record does not keep the instructions of an
    // earlier one.
    mInstructions.clear();
    NQReadNameField(stream, mName);
    stream->ReadInt16(mFormat);
    int32_t count = 0;
    if (mFormat > 0) {
        // The format word of these records is also their instruction count.
        count = mFormat;
        mHeader1 = 0;
        mHeader2 = kCappedHeaderByte;
        mHeader3 = kCappedHeaderByte;
        mFlags = 0;
        mVersion = 0;
    } else {
        int16_t stored = 0;
        stream->ReadInt16(stored);
        count = stored;
        stream->ReadUint8(mHeader1);
        stream->ReadUint8(mHeader2);
        stream->ReadUint8(mHeader3);
        stream->ReadUint8(mFlags);
        stream->ReadInt32(mVersion);
        if (mVersion < kLowestVersion) {
            // Analysis of functions this old is redone.
            mVersion = kLowestVersion;
            // With no flag set, ComputeFlags on a caller will analyse this function again instead
            // of using the stored answer.
            mFlags = 0;
        }
    }
    if (stream->HasFailed() ||
        !NQCheckRecordCount(stream, "behavior function", "instruction count", count, int64_t(kMaxInstructions),
                            InstructionBytes(mFormat)))
        return false;
    // Relies on the count check above; the conversion to size_t would turn a negative count into a
    // huge one.
    mInstructions.reserve(size_t(count));
    for (int32_t i = 0; i < count && !stream->HasFailed(); ++i) {
        auto instruction = std::make_unique<cNQBehaviorInstruction>();
        // The result is not used because the loop condition and the return look at the stream
        // itself. The instruction during which the stream failed is still appended.
        instruction->Read(stream, mFormat);
        mInstructions.push_back(std::move(instruction));
    }
    return !stream->HasFailed();
}

bool cNQBehaviorFunction::Write(cIKROStream* stream) {
    if (!stream) return false;
    NQWriteNameField(stream, mName);
    // The newest format is written whatever mFormat holds, and mFormat is left alone, so GetFormat
    // still tells which layout the function was read from.
    stream->WriteInt16(kWrittenFormat);
    stream->WriteInt16(GetInstructionCount());
    stream->WriteUint8(mHeader1);
    stream->WriteUint8(mHeader2);
    stream->WriteUint8(mHeader3);
    stream->WriteUint8(mFlags);
    stream->WriteInt32(mVersion);
    for (const auto& instruction : mInstructions) {
        if (stream->HasFailed()) break;
        instruction->Write(stream);
    }
    return !stream->HasFailed();
}

// The answer depends on the format. With a stored byte of 9, format -32766 and above give 9,
// format -32767 gives 4, and format -32768 gives 8 without looking at the byte.
uint8_t cNQBehaviorFunction::GetHeaderByte2() const {
    if (mFormat >= kFormatFullHeaderBytes) return mHeader2;
    if (mFormat == kFormatCappedBytes) return std::min(mHeader2, kCappedHeaderByte);
    return kOldestHeaderByte2;
}

uint8_t cNQBehaviorFunction::GetHeaderByte3() const {
    if (mFormat >= kFormatFullHeaderBytes) return mHeader3;
    if (mFormat == kFormatCappedBytes) return std::min(mHeader3, kCappedHeaderByte);
    return 0;
}

cNQBehaviorInstruction* cNQBehaviorFunction::GetInstruction(uint32_t i) const {
    return i < mInstructions.size() ? mInstructions[i].get() : nullptr;
}

bool cNQBehaviorFunction::AddInstruction(int16_t opcode, uint16_t trueTarget, uint16_t falseTarget,
                                         const cNQInstructionOperand& operand) {
    // The limit keeps the highest index at 65530, below the special targets 0xFFFC (65532) to
    // 0xFFFE, so a special target can never equal the index of a real instruction.
    if (mInstructions.size() >= kMaxInstructions) return false;
    auto instruction = std::make_unique<cNQBehaviorInstruction>();
    // The opcode goes first: it creates the operand object that SetOperand fills below.
    instruction->SetOpcode(opcode);
    instruction->SetTrueTarget(trueTarget);
    instruction->SetFalseTarget(falseTarget);
    instruction->SetOperand(operand);
    mInstructions.push_back(std::move(instruction));
    return true;
}

int32_t cNQBehaviorFunction::ClearInstructions() {
    mInstructions.clear();
    return 0;
}

bool cNQBehaviorFunction::IsTargeted(int32_t i) const {
    if (i < 0 || size_t(i) >= mInstructions.size()) return false;
    for (size_t j = 0; j < mInstructions.size(); ++j) {
        // A branch from an instruction to itself does not count.
        if (j == size_t(i)) continue;
        if (mInstructions[j]->GetTrueTarget() == i || mInstructions[j]->GetFalseTarget() == i) return true;
    }
    return false;
}

bool cNQBehaviorFunction::CheckInstruction(int16_t i) {
    // Negative indexes are caught before the cast and treated like any other missing instruction.
    cNQBehaviorInstruction* instruction = i < 0 ? nullptr : GetInstruction(uint32_t(i));
    if (!instruction) return true;
    if (instruction->GetOpcode() >= kFirstCallOpcode) {
        // For a call the verdict is about the whole function: one error target in any instruction
        // fails every call in it, even a call whose own targets are good.
        return std::none_of(mInstructions.begin(), mInstructions.end(), [](const auto& other) {
            return other->GetTrueTarget() == kTargetError || other->GetFalseTarget() == kTargetError;
        });
    }
    return !mChecker || mChecker->CheckInstruction(instruction);
}

void cNQBehaviorFunction::CopyTo(cNQBehaviorFunction* other) const {
    // Copying onto itself has to stop here, because the next step would clear the very
    // instructions to be copied. The name and the checker of the other function are not touched.
    if (!other || other == this) return;
    other->ClearInstructions();
    other->mFormat = mFormat;
    other->mHeader1 = mHeader1;
    other->mHeader2 = mHeader2;
    other->mHeader3 = mHeader3;
    other->mFlags = mFlags;
    other->mVersion = mVersion;
    for (const auto& instruction : mInstructions)
        other->AddInstruction(int16_t(instruction->GetOpcode()), instruction->GetTrueTarget(),
                              instruction->GetFalseTarget(), *instruction->GetOperandObject());
}

// Stops at the first hit, in this function's own instructions or in a callee, and otherwise ends
// as analysed. Each outcome replaces the whole flags byte, so flags set before are gone.
void cNQBehaviorFunction::ComputeFlags(const tResolver& resolver) {
    if (mInstructions.empty()) {
        mFlags = kFlagAnalysed;
        return;
    }
    for (const auto& instruction : mInstructions) {
        if (IsTestedInstruction(*instruction)) {
            mFlags = kFlagFound;
            return;
        }
        // Opcodes below 256 call no other function, so there is nothing to follow.
        if (instruction->GetOpcode() < kFirstCallOpcode) continue;
        cNQBehaviorFunction* callee = resolver ? resolver(instruction->GetOpcode()) : nullptr;
        if (!callee) continue;
        // A callee with either flag is not walked again, including one whose flags came from its
        // record. If A calls B and B calls A, A is marked before the descent, so B finds it
        // flagged and the recursion ends.
        if ((callee->mFlags & (kFlagFound | kFlagAnalysed)) == 0) {
            // Marked first, so a call cycle sees this function as analysed.
            mFlags = kFlagAnalysed;
            callee->ComputeFlags(resolver);
        }
        // Tested after the possible descent, so it sees the callee's fresh result as well as one
        // that was already there.
        if (callee->mFlags & kFlagFound) {
            mFlags = kFlagFound;
            return;
        }
    }
    mFlags = kFlagAnalysed;
}
