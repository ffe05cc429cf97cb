// The exceptions of single sizes (DELTAP1-3 on points, DELTAC1-3 on control values) and
// AA, which snaps a line to the nearest preferred direction.
#include "fonts/scaler/HintEngine.h"

#include "fonts/scaler/ScalerFixed.h"

#include <utility>

namespace nKRScaler {

namespace {

constexpr int32_t kNibbleRange = 16;
constexpr int32_t kNoDirectionScore = 640;

int32_t DeltaGroup(int32_t opcode) {
    switch (opcode) {
    case 0x71:
    case 0x74:
        return 16;
    case 0x72:
    case 0x75:
        return 32;
    default:
        return 0;
    }
}

int32_t DeltaAmount(const GraphicsState& gs, int32_t argument) {
    const int32_t low = argument & 15;
    const int32_t steps = low < 8 ? low - 8 : low - 7;
    const int32_t shift = gs.deltaShift & 31;
    return (steps * 64) >> shift;
}

int32_t Nibble(int32_t argument) { return (argument >> 4) & 15; }

// Calls apply(target, amount) for every pair of this size, in the order fonts write them
// (p1, arg1 first, just under n), and pops them all. Fonts do not keep the pairs sorted
// by size, so none is skipped on the strength of an order.
template <typename Apply>
void ForEachDelta(HintInterpreter& in, Apply&& apply) {
    const int32_t n = Pop(in);
    if (n < 0 || int64_t(n) * 2 > in.sp) HintFail(kHintErrStack);
    const int32_t* top = in.ctx->stack + in.sp;
    const int32_t wanted = CurrentPpem(in) - in.gs->deltaBase - DeltaGroup(in.opcode);
    if (wanted >= 0 && wanted < kNibbleRange)
        for (int32_t k = 0; k < n; ++k) {
            const int32_t target = top[-1 - 2 * k], argument = top[-2 - 2 * k];
            if (Nibble(argument) == wanted) apply(target, DeltaAmount(*in.gs, argument));
        }
    in.sp -= 2 * n;
}

void DeltaPoint(HintInterpreter& in) {
    ForEachDelta(in, [&](int32_t point, int32_t amount) {
        CheckPoint(in.zp0, point);
        MovePoint(in, in.zp0, point, amount);
    });
}

void DeltaControlValue(HintInterpreter& in) {
    ForEachDelta(in, [&](int32_t index, int32_t amount) {
        const int32_t i = CvtIndex(in, index);
        if (in.stretched) {
            const int32_t factor = StretchAlongProjection(in);
            if (factor) amount = (FixedDiv(2 * amount, factor) + 1) >> 1;
        }
        in.ctx->cvt[i] = Saturate(int64_t(in.ctx->cvt[i]) + amount);
    });
}

// The winning normal in 2.14, unfolded; false when no direction scores below the limit.
bool PreferredNormal(const HintInterpreter& in, int32_t dx, int32_t dy, Vector2* normal) {
    const bool negativeX = dx < 0, negativeY = dy < 0;
    int32_t ax = negativeX ? -dx : dx, ay = negativeY ? -dy : dy;
    const bool swapped = ay > ax;
    if (swapped) std::swap(ax, ay);
    const InstructionTable* t = in.ctx->table;
    int32_t best = kNoDirectionScore, winner = -1;
    for (int32_t i = 0; i < 20 && t->costs[i] < best; ++i) {
        const int32_t nx = t->directions[i].normal[0] >> 16, ny = t->directions[i].normal[1] >> 16;
        int32_t across = Mul14(ax, nx) + Mul14(ay, ny);
        if (across < 0) across = -across;
        const int64_t score = t->costs[i] + ((int64_t(across) * in.gs->angleWeight) >> 6);
        if (score < best) {
            best = int32_t(score);
            winner = i;
        }
    }
    if (winner < 0) return false;
    int32_t nx = t->directions[winner].normal[0] >> 16, ny = t->directions[winner].normal[1] >> 16;
    if (swapped) std::swap(nx, ny);
    if (negativeX) nx = -nx;
    if (negativeY) ny = -ny;
    *normal = {nx, ny};
    return true;
}

void AdjustAngle(HintInterpreter& in) {
    const int32_t p = Pop(in);
    CheckPoint(in.zp1, p);
    CheckPoint(in.zp0, in.rp0);
    const int32_t dx = in.zp1->curX[p] - in.zp0->curX[in.rp0];
    const int32_t dy = in.zp1->curY[p] - in.zp0->curY[in.rp0];
    Vector2 normal;
    if (!PreferredNormal(in, dx, dy, &normal)) {
        MovePoint(in, in.zp1, p, 0);
        return;
    }
    const Vector2 savedProj = in.proj, savedDual = in.dual;
    in.proj = in.dual = normal;
    VectorsChanged(in);
    MovePoint(in, in.zp1, p, Project(in, -dx, -dy));
    in.proj = savedProj;
    in.dual = savedDual;
    VectorsChanged(in);
}

}  // namespace

void InstallDeltaInstructions(InstructionTable* t) {
    InstructionHandler* h = t->handlers;
    h[0x5D] = h[0x71] = h[0x72] = DeltaPoint;
    h[0x73] = h[0x74] = h[0x75] = DeltaControlValue;
    h[0x7F] = AdjustAngle;
}

}  // namespace nKRScaler
