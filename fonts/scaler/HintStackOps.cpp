// Instructions on the stack, storage and control values, and the arithmetic and logic
// instructions.
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"

#include <cstdlib>
#include <utility>

namespace nKRScaler {

namespace {

// Handlers here work on ctx->stack, where in.sp counts the entries and the top is at sp - 1: unary
// ones rewrite the top in place through Top, and the comparisons and simple arithmetic go through
// Binary. Push instructions take literals from the instruction stream and move in.ip past them, so
// that execution goes on after the data. Sums, differences and negations are formed in 64 bits and
// cut back to the low 32 by Wrap, so they wrap round without signed overflow.
// InstallStackInstructions binds the handlers to opcodes.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

int32_t& Top(HintInterpreter& in) {
    NeedStack(in, 1);
    return in.ctx->stack[in.sp - 1];
}

const uint8_t* TakeInline(HintInterpreter& in, int32_t bytes) {
    // Compares the bytes left with the request before moving ip, so a cut-off push does not read
    // past rangeEnd.
    if (in.rangeEnd - in.ip < bytes) HintFail(kHintErrMissingData);
    const uint8_t* at = in.ip;
    in.ip += bytes;
    return at;
}

void PushBytes(HintInterpreter& in, int32_t count) {
    const uint8_t* data = TakeInline(in, count);
    for (int32_t i = 0; i < count; ++i) Push(in, data[i]);
}

void PushWords(HintInterpreter& in, int32_t count) {
    const uint8_t* data = TakeInline(in, 2 * count);
    // Words are big-endian and sign-extended: bytes FF FE push -2, while PushBytes pushes FF as
    // 255.
    for (int32_t i = 0; i < count; ++i) Push(in, int16_t((data[2 * i] << 8) | data[2 * i + 1]));
}

// The count byte is consumed before the data is taken; a count of 0 pushes nothing.
void NPushB(HintInterpreter& in) { PushBytes(in, *TakeInline(in, 1)); }
void NPushW(HintInterpreter& in) { PushWords(in, *TakeInline(in, 1)); }
void PushB(HintInterpreter& in) { PushBytes(in, in.opcode - 0xB0 + 1); }
void PushW(HintInterpreter& in) { PushWords(in, in.opcode - 0xB8 + 1); }

void Dup(HintInterpreter& in) { Push(in, Top(in)); }
void PopOne(HintInterpreter& in) { Pop(in); }
void Clear(HintInterpreter& in) { in.sp = 0; }
void Swap(HintInterpreter& in) {
    NeedStack(in, 2);
    int32_t* s = in.ctx->stack + in.sp;
    std::swap(s[-1], s[-2]);
}
void Depth(HintInterpreter& in) { Push(in, in.sp); }

// k counts from 1 at the top, after k itself was popped: with 10 20 30 left, sp is 3 and k = 2
// gives index 1, the 20.
int32_t DepthIndex(HintInterpreter& in, int32_t k) {
    if (k <= 0 || k > in.sp) HintFail(kHintErrStack);
    return in.sp - k;
}

void CIndex(HintInterpreter& in) {
    const int32_t k = Pop(in);
    Push(in, in.ctx->stack[DepthIndex(in, k)]);
}

void MIndex(HintInterpreter& in) {
    const int32_t k = Pop(in);
    const int32_t at = DepthIndex(in, k);
    int32_t* s = in.ctx->stack;
    const int32_t v = s[at];
    // Closes the gap before the value goes on top; 10 20 30 40 with k = 3 becomes 10 30 40 20.
    for (int32_t i = at; i < in.sp - 1; ++i) s[i] = s[i + 1];
    s[in.sp - 1] = v;
}

void Roll(HintInterpreter& in) {
    NeedStack(in, 3);
    int32_t* s = in.ctx->stack + in.sp;
    const int32_t a = s[-3];
    s[-3] = s[-2];
    s[-2] = s[-1];
    s[-1] = a;
}

int32_t StorageIndex(const HintInterpreter& in, int32_t index) {
    const int32_t count = in.ctx->storageCount;
    if (count == 0) HintFail(kHintErrBadIndex);
    // An index outside the storage, negative or too large, falls on the last slot: with 8 slots,
    // -1 and 8 both give 7.
    return index < 0 || index >= count ? count - 1 : index;
}

void WriteStore(HintInterpreter& in) {
    const int32_t v = Pop(in);
    const int32_t index = Pop(in);
    in.ctx->storage[StorageIndex(in, index)] = v;
}

void ReadStore(HintInterpreter& in) {
    int32_t& top = Top(in);
    top = in.ctx->storage[StorageIndex(in, top)];
}

void WriteCvtPixels(HintInterpreter& in) {
    int32_t v = Pop(in);
    const int32_t index = CvtIndex(in, Pop(in));
    if (in.stretched) {
        // Divides by the stretch factor; doubling first leaves one extra bit to round by: v = 65
        // with factor 2.0 gives 65, then (65 + 1) >> 1 = 33. A factor of 0 stores v as it is.
        const int32_t factor = StretchAlongProjection(in);
        v = factor ? (FixedDiv(2 * v, factor) + 1) >> 1 : v;
    }
    in.ctx->cvt[index] = v;
}

void WriteCvtFontUnits(HintInterpreter& in) {
    const int32_t v = Pop(in);
    const int32_t index = CvtIndex(in, Pop(in));
    in.ctx->cvt[index] = ScaleFontUnits(in.ctx, v);
}

void ReadCvtValue(HintInterpreter& in) {
    int32_t& top = Top(in);
    top = ReadCvt(in, top);
}

void MeasurePpem(HintInterpreter& in) { Push(in, CurrentPpem(in)); }
void MeasurePointSize(HintInterpreter& in) { Push(in, in.ctx->ppem); }

template <typename Op>
void Binary(HintInterpreter& in, Op op) {
    // The right operand is on top, so 5 then 3 under Sub gives 2; the result takes the place of a.
    const int32_t b = Pop(in);
    int32_t& a = Top(in);
    a = op(a, b);
}

void Lt(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a < b); }); }
void LtEq(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a <= b); }); }
void Gt(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a > b); }); }
void GtEq(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a >= b); }); }
void Eq(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a == b); }); }
void NEq(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a != b); }); }
void And(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a && b); }); }
void Or(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return int32_t(a || b); }); }
void Add(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return Wrap(int64_t(a) + b); }); }
void Sub(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return Wrap(int64_t(a) - b); }); }
void Max(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return a > b ? a : b; }); }
void Min(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return a < b ? a : b; }); }
void Mul(HintInterpreter& in) { Binary(in, [](int32_t a, int32_t b) { return Mul26Dot6(a, b); }); }

void Div(HintInterpreter& in) {
    const int32_t b = Pop(in);
    int32_t& a = Top(in);
    if (b == 0) HintFail(kHintErrDivideByZero);
    // Scaling by 64 before dividing keeps the result in 26.6: 128 / 256 gives 32, half a pixel.
    // The quotient is truncated toward zero.
    a = Wrap(int64_t(a) * 64 / b);
}

void Odd(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = (RoundWith(*in.gs, kRoundGrid, v) & 64) ? 1 : 0;
}
void Even(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = (RoundWith(*in.gs, kRoundGrid, v) & 64) ? 0 : 1;
}
void Not(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = !v;
}
void Abs(HintInterpreter& in) {
    int32_t& v = Top(in);
    // The lowest 32-bit value has no positive counterpart and wraps to itself.
    v = v < 0 ? Wrap(-int64_t(v)) : v;
}
void Neg(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = Wrap(-int64_t(v));
}
// Clearing the low six bits goes toward minus infinity, so -1 becomes -64, not 0.
void Floor(HintInterpreter& in) { Top(in) &= ~63; }
void Ceiling(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = Wrap(int64_t(v) + 63) & ~63;
}
void Round(HintInterpreter& in) {
    int32_t& v = Top(in);
    v = RoundValue(*in.gs, v);
}
// The value stays as it is; Top is called for its stack check alone.
void NoRound(HintInterpreter& in) { Top(in); }

}  // namespace

void InstallStackInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x20] = Dup;
    h[0x21] = PopOne;
    h[0x22] = Clear;
    h[0x23] = Swap;
    h[0x24] = Depth;
    h[0x25] = CIndex;
    h[0x26] = MIndex;
    h[0x8A] = Roll;
    h[0x40] = NPushB;
    h[0x41] = NPushW;
    for (int op = 0xB0; op <= 0xB7; ++op) h[op] = PushB;
    for (int op = 0xB8; op <= 0xBF; ++op) h[op] = PushW;
    h[0x42] = WriteStore;
    h[0x43] = ReadStore;
    h[0x44] = WriteCvtPixels;
    h[0x45] = ReadCvtValue;
    h[0x70] = WriteCvtFontUnits;
    h[0x4B] = MeasurePpem;
    h[0x4C] = MeasurePointSize;
    h[0x50] = Lt;
    h[0x51] = LtEq;
    h[0x52] = Gt;
    h[0x53] = GtEq;
    h[0x54] = Eq;
    h[0x55] = NEq;
    h[0x56] = Odd;
    h[0x57] = Even;
    h[0x5A] = And;
    h[0x5B] = Or;
    h[0x5C] = Not;
    h[0x60] = Add;
    h[0x61] = Sub;
    h[0x62] = Div;
    h[0x63] = Mul;
    h[0x64] = Abs;
    h[0x65] = Neg;
    h[0x66] = Floor;
    h[0x67] = Ceiling;
    // Round does not look at the opcode, so these four act alike.
    for (int op = 0x68; op <= 0x6B; ++op) h[op] = Round;
    for (int op = 0x6C; op <= 0x6F; ++op) h[op] = NoRound;
    h[0x8B] = Max;
    h[0x8C] = Min;
}

}  // namespace nKRScaler
