#pragma once
#include "content/NQInstructionOperand.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cIKRIStream;
class cIKROStream;
class cNQBehaviorInstruction;

// Record type of behavior functions.
inline constexpr uint32_t kNQBehaviorFunctionType = 0x42484156;  // 'BHAV'

// Judges instructions of opcodes below 256 for cNQBehaviorFunction::CheckInstruction.
class cINQInstructionChecker : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5B267C7D;
    virtual bool CheckInstruction(cNQBehaviorInstruction* instruction) = 0;
};

// One instruction: an opcode word (bit 15 a marker), two branch targets and an operand
// block of the class that the opcode selects.
class cNQBehaviorInstruction {
public:
    static constexpr uint32_t kClassID = 0xEB54985F;
    static constexpr uint16_t kMarkerBit = 0x8000;
    static constexpr uint16_t kOpcodeMask = 0x7FFF;

    cNQBehaviorInstruction() : mOperand(NQCreateOperand(0)) {}

    uint16_t GetOpcode() const { return mOpcodeWord & kOpcodeMask; }
    uint16_t GetOpcodeWord() const { return mOpcodeWord; }
    // A fresh operand of the class the new value selects; the marker bit is kept.
    void SetOpcode(int16_t opcode);
    uint16_t GetTrueTarget() const { return mTrueTarget; }
    uint16_t GetFalseTarget() const { return mFalseTarget; }
    void SetTrueTarget(uint16_t target) { mTrueTarget = target; }
    void SetFalseTarget(uint16_t target) { mFalseTarget = target; }
    uint32_t GetOperandWordCount() const { return cNQInstructionOperand::kWordCount; }
    // 0 outside words 0-7; setting outside them is ignored.
    uint16_t GetOperandWord(uint32_t i) const { return mOperand->GetWord(i); }
    void SetOperandWord(uint32_t i, uint16_t value) { mOperand->SetWord(i, value); }
    // A base-class copy: the same 16 bytes and version byte.
    cNQInstructionOperand GetOperand() const;
    cNQInstructionOperand* GetOperandObject() const { return mOperand.get(); }
    // Takes the bytes and version byte; the operand keeps its class.
    void SetOperand(const cNQInstructionOperand& source) { mOperand->CopyDataFrom(source); }
    bool GetMarker() const { return mOpcodeWord & kMarkerBit; }
    void SetMarker(bool marker);
    bool Write(cIKROStream* stream) const;
    bool Read(cIKRIStream* stream, int32_t format);
    uint32_t GetClassID() const { return kClassID; }

private:
    uint16_t mOpcodeWord = 0;
    uint16_t mTrueTarget = 0;
    uint16_t mFalseTarget = 0;
    std::unique_ptr<cNQInstructionOperand> mOperand;
};

// A behavior function ('BHAV'): a name and a list of instructions. Every historical
// layout is read (old operand blocks upgraded in memory); the newest is written.
class cNQBehaviorFunction final : public cKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x5B267C7C;
    static constexpr uint32_t kIIDSerializable = 0xE4FDA3D4;
    static constexpr int16_t kWrittenFormat = -32761;
    static constexpr int32_t kLowestVersion = -32762;
    static constexpr size_t kMaxInstructions = 65531;
    static constexpr uint16_t kFirstCallOpcode = 256;
    static constexpr uint16_t kTargetError = 0xFFFE;
    static constexpr uint8_t kFlagFound = 0x02;
    static constexpr uint8_t kFlagAnalysed = 0x04;

    // Maps an opcode of 256 and above to the function it calls; null for none.
    using tResolver = std::function<cNQBehaviorFunction*(uint16_t opcode)>;

    cNQBehaviorFunction() { SetType(kNQBehaviorFunctionType); }

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Write(cIKROStream* stream);
    // False when the stream fails or the instruction count is refused; the instructions
    // read before that stay.
    bool Read(cIKRIStream* stream);
    int16_t GetFormat() const { return mFormat; }
    void SetFormat(int16_t format) { mFormat = format; }
    int32_t GetVersion() const { return mVersion; }
    void SetVersion(int32_t version) { mVersion = version; }
    uint8_t GetHeaderByte1() const { return mHeader1; }
    void SetHeaderByte1(uint8_t value) { mHeader1 = value; }
    uint8_t GetHeaderByte2() const;
    void SetHeaderByte2(uint8_t value) { mHeader2 = value; }
    uint8_t GetHeaderByte3() const;
    void SetHeaderByte3(uint8_t value) { mHeader3 = value; }
    uint8_t GetFlags() const { return mFlags; }
    void SetFlags(uint8_t flags) { mFlags = flags; }
    int16_t GetInstructionCount() const { return int16_t(mInstructions.size()); }
    // Null when i is out of range.
    cNQBehaviorInstruction* GetInstruction(uint32_t i) const;
    // False once the function holds kMaxInstructions.
    bool AddInstruction(int16_t opcode, uint16_t trueTarget, uint16_t falseTarget,
                        const cNQInstructionOperand& operand);
    int32_t ClearInstructions();
    // Some other instruction branches to i.
    bool IsTargeted(int32_t i) const;
    // A missing instruction passes; calls fail when any instruction branches to the error
    // target; other opcodes go to the checker (none set: accepted).
    bool CheckInstruction(int16_t i);
    cINQInstructionChecker* GetChecker() const { return mChecker.Get(); }
    void SetChecker(cINQInstructionChecker* checker) { mChecker = checker; }
    void CopyTo(cNQBehaviorFunction* other) const;
    const cKRString& GetNameRef() const { return mName; }
    void SetName(const cIKRString& name) { mName.AssignChars(name.Data(), name.Length()); }
    // Marks whether this function, or one it calls, holds the tested instruction; a call
    // the resolver cannot resolve finds nothing.
    void ComputeFlags(const tResolver& resolver);

private:
    ~cNQBehaviorFunction() override = default;

    int16_t mFormat = 0;
    uint8_t mHeader1 = 0, mHeader2 = 0, mHeader3 = 0;
    uint8_t mFlags = 0;
    int32_t mVersion = -32761;
    std::vector<std::unique_ptr<cNQBehaviorInstruction>> mInstructions;
    cKRAutoRef<cINQInstructionChecker> mChecker;
    cKRString mName;
};

// The record answers its interface id (kIID) with the whole class: the interface's name.
using cINQBehaviorFunction = cNQBehaviorFunction;
