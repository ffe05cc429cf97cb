/*
 * Checks how behavior functions are read from every known record layout, brought up to date and
 * written in the newest one. Helpers build a header and instructions for a chosen format word, and
 * the tests then read that record into a function and inspect its instructions and operands.
 * Reading does more than copy: it widens branch targets, replaces header bytes and rewrites old
 * operands, and this is why expected values often differ from the stored bytes. The last test
 * works on functions in memory, where analysis follows calls from one function to another.
 */
#include "content/NQBehaviorFunction.h"
#include "content/tests/RecordBytes.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

namespace {

// Each call makes a new function, so nothing from one read can carry over into the next.
cKRAutoRef<cNQBehaviorFunction> Fresh() { return cKRAutoRef<cNQBehaviorFunction>(new cNQBehaviorFunction); }

// The stored sizes differ: 12 bytes for Legacy (opcode, two byte targets, four words), 20 for
// ByteTargets (eight words), 21 with the version byte, and 23 for Wide, whose targets are two
// bytes each.
enum class eLayout { Legacy, ByteTargets, ByteTargetsVersion, Wide };

// One instruction of opcode 5, targets 0xFE and 2, operand words 1..8 (as far as stored).
void Instruction(RecordBytes& r, eLayout layout, uint16_t opcode = 5) {
    r.U16(opcode);
    if (layout == eLayout::Wide) {
        r.U16(0xFE).U16(2).U8(0);
    } else {
        r.U8(0xFE).U8(2);
        if (layout == eLayout::ByteTargetsVersion) r.U8(0);
    }
    const int words = layout == eLayout::Legacy ? 4 : 8;
    for (int i = 1; i <= words; ++i) r.U16(uint16_t(i));
}

// A positive format word is itself the instruction count, and no further header follows it. Zero
// or a negative one is followed by the count, four single bytes and the version, making 12 bytes
// after the name.
RecordBytes Header(int16_t format, int16_t count, int32_t version = -32761) {
    RecordBytes r;
    r.Name("Function").U16(uint16_t(format));
    if (format <= 0) r.U16(uint16_t(count)).U8(1).U8(7).U8(7).U8(0).U32(uint32_t(version));
    return r;
}

}  // namespace

TEST(BehaviorFunction, ReadsTheInstructionLayoutOfEveryFormatWord) {
    struct sCase {
        int16_t format;
        eLayout layout;
        int16_t count;
    };
    // Among the positive words only 1 means the legacy layout; 2 and 3 are counts of wide
    // instructions. 32767 is also a count, and no instructions are written for it.
    const sCase cases[] = {
        {1, eLayout::Legacy, 1},         {-32768, eLayout::Legacy, 2},      {-32767, eLayout::Legacy, 2},
        {-32766, eLayout::Legacy, 2},    {-32765, eLayout::ByteTargets, 2}, {-32764, eLayout::ByteTargets, 2},
        {-32763, eLayout::ByteTargetsVersion, 2}, {-32762, eLayout::ByteTargetsVersion, 2},
        {-32761, eLayout::Wide, 2},      {0, eLayout::Wide, 2},             {3, eLayout::Wide, 3},
        {2, eLayout::Wide, 2},           {32767, eLayout::Wide, 0},
    };
    for (const sCase& c : cases) {
        RecordBytes r = Header(c.format, c.count);
        const int16_t count = c.format > 0 ? c.format : c.count;
        for (int i = 0; i < (c.format == 32767 ? 0 : count); ++i) Instruction(r, c.layout);
        auto function = Fresh();
        // Starts at 99 so that the 0 checked below has to come from the read. Nothing left over
        // means the reader used the right instruction size.
        uint64_t left = 99;
        const bool ok = ReadRecord(function.Get(), r.Bytes(), &left);
        if (c.format == 32767) {
            EXPECT_FALSE(ok) << "a count beyond the record is refused";
            EXPECT_EQ(function->GetInstructionCount(), 0);
            continue;
        }
        ASSERT_TRUE(ok) << c.format;
        EXPECT_EQ(left, 0u) << c.format;
        EXPECT_EQ(function->GetNameRef().View(), "Function");
        ASSERT_EQ(function->GetInstructionCount(), count) << c.format;
        // The last instruction is inspected because a wrong size would shift it, while the first
        // would still look right.
        const cNQBehaviorInstruction* instruction = function->GetInstruction(uint32_t(count - 1));
        EXPECT_EQ(instruction->GetOpcode(), 5);
        // In the byte layouts 0xFE is a special target and widens to 0xFFFD. In the wide layout it
        // is an ordinary index and stays 0xFE.
        EXPECT_EQ(instruction->GetTrueTarget(), c.layout == eLayout::Wide ? 0xFE : 0xFFFD) << c.format;
        EXPECT_EQ(instruction->GetFalseTarget(), 2);
        EXPECT_EQ(instruction->GetOperandWord(3), 4);
        // The legacy layout stores only four operand words, so word 7 must read as 0.
        EXPECT_EQ(instruction->GetOperandWord(7), c.layout == eLayout::Legacy ? 0 : 8) << c.format;
        if (c.format > 0) {
            // The short header stores neither a version nor these bytes, so the values come from
            // the reader.
            EXPECT_EQ(function->GetVersion(), 0);
            EXPECT_EQ(function->GetHeaderByte2(), 4);
            EXPECT_EQ(function->GetHeaderByte3(), 4);
        }
    }
}

TEST(BehaviorFunction, MapsByteTargetsAndRefusesBadCounts) {
    RecordBytes r = Header(-32764, 1);
    r.U16(5).U8(0xFC).U8(0xFF);
    for (int i = 0; i < 8; ++i) r.U16(0);
    auto function = Fresh();
    ASSERT_TRUE(ReadRecord(function.Get(), r.Bytes()));
    // The special byte values begin above 0xFC, which is still a plain index, while 0xFF becomes
    // 0xFFFE.
    EXPECT_EQ(function->GetInstruction(0)->GetTrueTarget(), 0x00FC);
    EXPECT_EQ(function->GetInstruction(0)->GetFalseTarget(), 0xFFFE);
    EXPECT_EQ(function->GetInstruction(1), nullptr);

    auto negative = Fresh();
    // The count is signed, so -2 must be refused and not taken as 65534 instructions.
    EXPECT_FALSE(ReadRecord(negative.Get(), Header(-32761, -2).Bytes()));
    EXPECT_EQ(negative->GetInstructionCount(), 0);
}

TEST(BehaviorFunction, HeaderBytesAndVersionFollowTheFormat) {
    const struct {
        // The records all store 7 in both bytes. Formats -32766 and 0 keep them, while the two
        // oldest negative formats get fixed values instead.
        int16_t format;
        uint8_t byte2, byte3;
    } cases[] = {{-32766, 7, 7}, {-32767, 4, 4}, {-32768, 8, 0}, {0, 7, 7}};
    for (const auto& c : cases) {
        auto function = Fresh();
        ASSERT_TRUE(ReadRecord(function.Get(), Header(c.format, 0).Bytes()));
        EXPECT_EQ(function->GetHeaderByte2(), c.byte2) << c.format;
        EXPECT_EQ(function->GetHeaderByte3(), c.byte3) << c.format;
    }
    RecordBytes old;
    // The fourth single byte, 6 here, holds the flags. Because the stored version is old, the
    // flags are dropped and the version is raised to -32762.
    old.Name("F").U16(uint16_t(-32761)).U16(0).U8(0).U8(0).U8(0).U8(6).U32(uint32_t(-32768));
    auto function = Fresh();
    ASSERT_TRUE(ReadRecord(function.Get(), old.Bytes()));
    EXPECT_EQ(function->GetVersion(), -32762);
    EXPECT_EQ(function->GetFlags(), 0) << "the analysis of an old function is redone";
}

TEST(BehaviorFunction, UpgradesOldOperands) {
    // Opcode 26 from format -32764 with byte 1 = 1 and byte 2 = 2.
    RecordBytes r = Header(-32764, 1);
    // Words are stored low byte first, so 0x0100 puts 1 into byte 1 and 0x0002 puts 2 into byte 2.
    r.U16(26).U8(0).U8(1).U16(0x0100).U16(0x0002);
    for (int i = 2; i < 8; ++i) r.U16(0);
    auto function = Fresh();
    ASSERT_TRUE(ReadRecord(function.Get(), r.Bytes()));
    const auto& bytes = function->GetInstruction(0)->GetOperandObject()->Bytes();
    EXPECT_EQ(bytes[2], 0x0A);
    EXPECT_EQ(bytes[3] | (bytes[4] << 8), 0);
    EXPECT_EQ(bytes[5], 0x12);
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 0x1F);
    EXPECT_EQ(function->GetInstruction(0)->GetOperandObject()->GetStoredVersion(), 1);
    const std::vector<uint8_t> written = WriteRecord(function.Get());
    // 64 bytes of name, 12 of header and 23 for one wide instruction: writing uses the newest
    // layout whatever the record was read from.
    ASSERT_EQ(written.size(), 64u + 12u + 23u);
    // The version byte comes after the opcode (2 bytes) and the two targets (4 bytes), hence
    // offset 6 within the instruction.
    EXPECT_EQ(written[64 + 12 + 6], 1) << "the operand is written with version byte 1";

    // Opcode 110 halves word 2 into bytes 4 and 5; opcode 109 clears bits 2 and 3 of byte 13;
    // opcode 25 keeps its old bytes in the legacy layout; a marker selects the base operand.
    struct sCase {
        uint16_t opcodeWord;
        uint16_t word2, word6;
        uint8_t byte4, byte5, byte13, version;
        uint32_t classVersion;
    };
    // Word 2 covers bytes 4 and 5, and word 6 covers bytes 12 and 13. For opcode 110, -7 is halved
    // towards zero, so both bytes hold -3. For 109, 0x0C00 puts 0x0C into byte 13, and clearing
    // bits 2 and 3 leaves 0. With the marker bit set, opcode 26 isn't upgraded and 0x0203 stays as
    // bytes 3 and 2.
    const sCase cases[] = {
        {110, uint16_t(-7), 0, uint8_t(-3), uint8_t(-3), 0, 1, 1},
        {109, 0, 0x0C00, 0, 0, 0, 2, 2},
        {25, 0x0008, 0, 8, 0, 0, 0, 1},
        {0x8000 | 26, 0x0203, 0, 3, 2, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        RecordBytes legacy = Header(-32766, 1);
        legacy.U16(c.opcodeWord).U8(0).U8(0).U16(0).U16(0).U16(c.word2).U16(0);
        // The legacy layout ends at word 3, so a case that needs word 6 is built again in the
        // eight-word layout.
        if (c.word6) {
            legacy = Header(-32764, 1);
            legacy.U16(c.opcodeWord).U8(0).U8(0);
            for (int i = 0; i < 8; ++i) legacy.U16(i == 6 ? c.word6 : 0);
        }
        auto f = Fresh();
        ASSERT_TRUE(ReadRecord(f.Get(), legacy.Bytes()));
        const cNQBehaviorInstruction* instruction = f->GetInstruction(0);
        const auto& b = instruction->GetOperandObject()->Bytes();
        EXPECT_EQ(b[4], c.byte4) << c.opcodeWord;
        EXPECT_EQ(b[5], c.byte5) << c.opcodeWord;
        EXPECT_EQ(b[13], c.byte13) << c.opcodeWord;
        EXPECT_EQ(instruction->GetOperandObject()->GetStoredVersion(), c.version) << c.opcodeWord;
        EXPECT_EQ(instruction->GetOperandObject()->GetVersion(), c.classVersion) << c.opcodeWord;
        // GetVersion depends on the operand's class and is lost in a copy by value; the stored
        // version is data and comes along.
        const cNQInstructionOperand copy = instruction->GetOperand();
        EXPECT_EQ(copy.GetVersion(), 0) << "a copy is of the base class";
        EXPECT_EQ(copy.GetStoredVersion(), c.version);
    }
}

TEST(BehaviorFunction, WritesTheNewestLayoutAndReadsItBack) {
    auto function = Fresh();
    function->SetName(cKRString("Sit"));
    function->SetHeaderByte1(3);
    cNQInstructionOperand operand;
    operand.SetWord(0, 0x1234);
    ASSERT_TRUE(function->AddInstruction(2, 1, 0xFFFE, operand));
    ASSERT_TRUE(function->AddInstruction(300, 0xFFFD, 0, operand));
    // The marker shares the opcode word as its top bit, so opcode 2 is expected as 0x8002 below.
    function->GetInstruction(0)->SetMarker(true);
    const std::vector<uint8_t> bytes = WriteRecord(function.Get());
    const std::vector<uint8_t> header = RecordBytes()
                                            .Name("Sit")
                                            .U16(uint16_t(-32761))
                                            .U16(2)
                                            .U8(3)
                                            .U8(0)
                                            .U8(0)
                                            .U8(0)
                                            .U32(uint32_t(-32761))
                                            .U16(0x8002)
                                            .U16(1)
                                            .U16(0xFFFE)
                                            .U8(0)
                                            .U16(0x1234)
                                            .Bytes();
    ASSERT_EQ(bytes.size(), 64u + 12u + 2 * 23u);
    // Only the bytes up to the first operand word are compared; the size check and the second
    // write below cover the rest.
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    auto back = Fresh();
    ASSERT_TRUE(ReadRecord(back.Get(), bytes));
    EXPECT_EQ(WriteRecord(back.Get()), bytes);
    EXPECT_TRUE(back->GetInstruction(0)->GetMarker());
    EXPECT_EQ(back->GetInstruction(1)->GetOpcode(), 300);

    // Instruction 0 branches to 1 when true, and instruction 1 branches to 0 when false, so both
    // are targets.
    EXPECT_TRUE(back->IsTargeted(1));
    EXPECT_TRUE(back->IsTargeted(0));
    EXPECT_FALSE(back->IsTargeted(2)) << "out of range";
    EXPECT_FALSE(back->CheckInstruction(1)) << "a call in a function that branches to the error target";
    // Only two instructions exist, and an index past them passes the check.
    EXPECT_TRUE(back->CheckInstruction(7));

    auto copy = Fresh();
    back->CopyTo(copy.Get());
    EXPECT_EQ(copy->GetInstructionCount(), 2);
    EXPECT_FALSE(copy->GetInstruction(0)->GetMarker()) << "the marker is not copied";
    EXPECT_EQ(copy->GetInstruction(1)->GetOperandWord(0), 0x1234);
}

TEST(BehaviorFunction, ComputeFlagsEndsOnFunctionsThatCallEachOther) {
    auto first = Fresh(), second = Fresh(), leaf = Fresh();
    cNQInstructionOperand none;
    // The calls form a loop with a way out: first calls second, and second calls both first and
    // leaf.
    first->AddInstruction(0x101, 0, 0, none);
    second->AddInstruction(0x100, 0, 0, none);
    second->AddInstruction(0x102, 0, 0, none);
    cNQInstructionOperand tested;
    // These two operand bytes on an opcode 2 instruction are what the analysis looks for; leaf is
    // the only function that has them.
    tested.Bytes()[5] = 9;
    tested.Bytes()[6] = 28;
    leaf->AddInstruction(2, 0, 0, tested);
    // Stands in for the lookup that turns a call's opcode into a function; null means there is
    // none.
    const auto resolve = [&](uint16_t opcode) -> cNQBehaviorFunction* {
        switch (opcode) {
            case 0x100: return first.Get();
            case 0x101: return second.Get();
            case 0x102: return leaf.Get();
            default: return nullptr;
        }
    };
    // One call analyses all that can be reached. What is found in leaf passes up through second to
    // first, although second also calls first while first is still being worked on.
    first->ComputeFlags(resolve);
    EXPECT_EQ(first->GetFlags(), cNQBehaviorFunction::kFlagFound);
    EXPECT_EQ(second->GetFlags(), cNQBehaviorFunction::kFlagFound);

    auto a = Fresh(), b = Fresh();
    a->AddInstruction(0x100, 0, 0, none);
    b->AddInstruction(0x101, 0, 0, none);
    // Here a calls b and b calls a, with nothing to find. The analysis must stop when it meets a
    // function already in progress, and b gets its flags although only a was asked.
    const auto cycle = [&](uint16_t opcode) { return opcode == 0x100 ? b.Get() : a.Get(); };
    a->ComputeFlags(cycle);
    EXPECT_EQ(a->GetFlags(), cNQBehaviorFunction::kFlagAnalysed);
    EXPECT_EQ(b->GetFlags(), cNQBehaviorFunction::kFlagAnalysed);
}
