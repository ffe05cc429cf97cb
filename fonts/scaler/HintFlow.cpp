// Control flow: IF, ELSE and EIF, the jumps, function and instruction definitions and
// their calls, and the opcodes that end a run.
#include "fonts/scaler/HintEngine.h"

namespace nKRScaler {

namespace {

// The forward scans compare these with raw program bytes, stepping by NextInstruction so that
// inline push data is never taken for an opcode.
constexpr int32_t kOpIf = 0x58;
constexpr int32_t kOpElse = 0x1B;
constexpr int32_t kOpEif = 0x59;
constexpr int32_t kOpEndf = 0x2D;
constexpr int32_t kOpNPushB = 0x40;
constexpr int32_t kOpNPushW = 0x41;

// Skips forward to the matching EIF, or to the matching ELSE when stopAtElse is set,
// leaving the instruction pointer after it.
void SkipConditional(HintInterpreter& in, bool stopAtElse) {
    int32_t nesting = 1;
    for (;;) {
        if (in.ip >= in.rangeEnd) HintFail(kHintErrJump);
        // Skipped instructions cost budget too, so a loop around a long untaken branch still runs
        // out.
        if (--in.budget < 0) HintFail(kHintErrTooManyInstructions);
        const int32_t op = *in.ip;
        in.ip = NextInstruction(in, in.ip);
        // An inner IF raises the nesting to 2, so its ELSE is passed over and its EIF only brings
        // the count back to 1.
        if (op == kOpIf) {
            ++nesting;
        } else if (op == kOpEif) {
            if (--nesting == 0) return;
        } else if (op == kOpElse && nesting == 1 && stopAtElse) {
            return;
        }
    }
}

void If(HintInterpreter& in) {
    if (!Pop(in)) SkipConditional(in, true);
}
// A false IF resumes after its ELSE, so running into one means the taken branch has ended and the
// rest up to EIF is skipped.
void Else(HintInterpreter& in) { SkipConditional(in, false); }
void Eif(HintInterpreter&) {}

void JumpBy(HintInterpreter& in, int32_t offset) {
    // Offsets count from the jump's own opcode, which the instruction pointer has already passed:
    // at offset 10, a jump by -4 lands on 6.
    const uint8_t* opcodeAt = in.ip - 1;
    const int64_t target = (opcodeAt - in.rangeStart) + int64_t(offset);
    // The target is checked as a 64-bit number before it becomes a pointer. Landing exactly on the
    // exclusive end is allowed; leaving the running range is not.
    if (target < 0 || target > in.rangeEnd - in.rangeStart) HintFail(kHintErrJump);
    in.ip = in.rangeStart + target;
}

void JumpRelative(HintInterpreter& in) { JumpBy(in, Pop(in)); }
void JumpIfTrue(HintInterpreter& in) {
    const int32_t condition = Pop(in);
    // Popped even when the jump is not taken, so both outcomes leave the same stack depth.
    const int32_t offset = Pop(in);
    if (condition) JumpBy(in, offset);
}
void JumpIfFalse(HintInterpreter& in) {
    const int32_t condition = Pop(in);
    const int32_t offset = Pop(in);
    if (!condition) JumpBy(in, offset);
}

// Records the body that follows and steps over it to after its ENDF.
Definition TakeBody(HintInterpreter& in) {
    Definition d{};
    // Kept as an offset with its program number; RunBody turns it back into an address through
    // ProgramBase.
    d.start = int32_t(in.ip - in.programBase);
    d.program = in.program;
    const uint8_t* at = in.ip;
    for (;;) {
        if (at >= in.rangeEnd) HintFail(kHintErrJump);
        if (*at == kOpEndf) break;
        at = NextInstruction(in, at);
    }
    // With the body at offset 10 and ENDF at 17, the length is 7 and execution resumes at 18.
    // Calls therefore stop before ENDF and never run it.
    d.length = int32_t(at - in.ip);
    in.ip = at + 1;
    return d;
}

void FunctionDefinition(HintInterpreter& in) {
    const int32_t f = Pop(in);
    if (f < 0 || f >= in.ctx->functionCount) HintFail(kHintErrBadIndex);
    in.ctx->functions[f] = TakeBody(in);
}

void InstructionDefinition(HintInterpreter& in) {
    const int32_t opcode = Pop(in) & 0xFF;
    HintContext* c = in.ctx;
    Definition body = TakeBody(in);
    body.opcode = opcode;
    // A repeated definition replaces the earlier one in place, so an opcode has at most one entry
    // and needs no further slot.
    for (int32_t i = 0; i < c->idefCount; ++i)
        if (c->idefs[i].opcode == opcode) {
            c->idefs[i] = body;
            return;
        }
    if (c->idefCount >= c->idefCapacity) HintFail(kHintErrBadIndex);
    c->idefs[c->idefCount++] = body;
}

void RunBody(HintInterpreter& in, const Definition& d) {
    const uint8_t* base = ProgramBase(in.ctx, d.program);
    if (!base) HintFail(kHintErrBadIndex);
    // Definitions met inside the body take their offsets from these two fields, so they must name
    // the body's program during the call and the caller's afterwards.
    const uint8_t* savedBase = in.programBase;
    const int32_t savedProgram = in.program;
    in.programBase = base;
    in.program = d.program;
    ExecuteRange(in, base + d.start, base + d.start + d.length);
    in.programBase = savedBase;
    in.program = savedProgram;
}

const Definition& FunctionAt(HintInterpreter& in, int32_t f) {
    if (f < 0 || f >= in.ctx->functionCount || in.ctx->functions[f].program == kProgramNone)
        HintFail(kHintErrBadIndex);
    return in.ctx->functions[f];
}

void Call(HintInterpreter& in) { RunBody(in, FunctionAt(in, Pop(in))); }

void LoopCall(HintInterpreter& in) {
    const int32_t f = Pop(in);
    // Only the low 16 bits count, as a signed number: 65535 becomes -1 and calls nothing.
    const int32_t count = int16_t(Pop(in));
    // A copy, so each pass runs the same body even if that body redefines the function.
    const Definition d = FunctionAt(in, f);
    for (int32_t i = 0; i < count; ++i) {
        // Charged per pass, so even an empty body uses up budget.
        if (--in.budget < 0) HintFail(kHintErrTooManyInstructions);
        RunBody(in, d);
    }
}

void Undefined(HintInterpreter& in) {
    const HintContext* c = in.ctx;
    for (int32_t i = 0; i < c->idefCount; ++i)
        if (c->idefs[i].opcode == in.opcode) {
            const Definition d = c->idefs[i];
            RunBody(in, d);
            return;
        }
    HintFail(kHintErrBadOpcode);
}

void EndsTheRun(HintInterpreter&) { HintFail(kHintErrBadOpcode); }
void Debug(HintInterpreter& in) { Pop(in); }

}  // namespace

const uint8_t* NextInstruction(const HintInterpreter& in, const uint8_t* at) {
    const int32_t op = *at;
    int64_t size = 1;
    if (op == kOpNPushB || op == kOpNPushW) {
        if (at + 1 >= in.rangeEnd) HintFail(kHintErrMissingData);
        // NPUSHW with a count of 3 takes 2 + 6 = 8 bytes: opcode, count and three words.
        size = 2 + int64_t(at[1]) * (op == kOpNPushW ? 2 : 1);
    } else if (op >= 0xB0 && op <= 0xB7) {
        size = 1 + (op - 0xB0 + 1);
    } else if (op >= 0xB8 && op <= 0xBF) {
        // 0xB9 pushes two words, so it takes 5 bytes.
        size = 1 + 2 * (op - 0xB8 + 1);
    }
    // Compared with the bytes left before the pointer is advanced; the result may equal the range
    // end, which the scans test before reading.
    if (size > in.rangeEnd - at) HintFail(kHintErrMissingData);
    return at + size;
}

void InstallFlowInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x83] = Undefined;
    h[0x84] = Undefined;
    for (int op = 0x8F; op <= 0xAF; ++op) h[op] = Undefined;
    h[kOpIf] = If;
    h[kOpElse] = Else;
    h[kOpEif] = Eif;
    h[0x1C] = JumpRelative;
    h[0x78] = JumpIfTrue;
    h[0x79] = JumpIfFalse;
    h[0x2C] = FunctionDefinition;
    h[kOpEndf] = EndsTheRun;
    h[0x7B] = EndsTheRun;
    h[0x2B] = Call;
    h[0x2A] = LoopCall;
    h[0x89] = InstructionDefinition;
    h[0x4F] = Debug;
}

}  // namespace nKRScaler
