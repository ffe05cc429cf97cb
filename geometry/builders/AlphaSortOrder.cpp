/*
 * Orders triangles so that those behind are emitted before those in front. Each pair is tested
 * against the other's plane, and an edge r -> c records that c must come before r. Emission then
 * repeatedly takes a triangle with no edges to those remaining, and breaks cycles by taking the
 * triangles with the fewest. The edges are kept in two bit matrices, one the transpose of the
 * other, so that counting a row and finding who waits for a triangle are both quick.
 */
#include "geometry/builders/AlphaSortOrder.h"

#include <algorithm>
#include <bit>

namespace {

// The four answers of AlphaSortSide. They are labels only and are compared for equality, not by
// size.
constexpr uint32_t kAlphaSortBehind = 0;
constexpr uint32_t kAlphaSortInFront = 1;
constexpr uint32_t kAlphaSortBoth = 2;
constexpr uint32_t kAlphaSortNeither = 3;
constexpr uint32_t kAlphaSortWordBits = 64;

// A square bit matrix: row r holds the triangles c with an edge r -> c.
class cAlphaSortEdges {
public:
    // Rows are rounded up to whole words: 100 triangles take 2 words a row and 200 in all, and
    // 8192 triangles take 8 MiB.
    explicit cAlphaSortEdges(uint32_t n) : mWords((n + kAlphaSortWordBits - 1) / kAlphaSortWordBits), mBits(uint64_t(n) * mWords, 0) {}
    void Set(uint32_t r, uint32_t c) { mBits[uint64_t(r) * mWords + c / kAlphaSortWordBits] |= uint64_t(1) << (c % kAlphaSortWordBits); }
    const uint64_t* Row(uint32_t r) const { return &mBits[uint64_t(r) * mWords]; }
    uint32_t Words() const { return mWords; }
    // The edges of row r to the members of the set.
    uint32_t CountIn(uint32_t r, const std::vector<uint64_t>& set) const {
        const uint64_t* row = Row(r);
        uint32_t count = 0;
        for (uint32_t w = 0; w < mWords; ++w) count += uint32_t(std::popcount(row[w] & set[w]));
        return count;
    }
    // Calls f(c) for each member c of row r that is in the set.
    template <class tF>
    void ForEachIn(uint32_t r, const std::vector<uint64_t>& set, tF f) const {
        const uint64_t* row = Row(r);
        // Each step clears the lowest set bit, so members come in ascending order: bits 1 and 3 of
        // word 1 give 65 and 67.
        for (uint32_t w = 0; w < mWords; ++w)
            for (uint64_t bits = row[w] & set[w]; bits; bits &= bits - 1)
                f(w * kAlphaSortWordBits + uint32_t(std::countr_zero(bits)));
    }

private:
    uint32_t mWords;
    std::vector<uint64_t> mBits;
};

void AlphaSortSetBit(std::vector<uint64_t>& set, uint32_t i, bool on) {
    const uint64_t bit = uint64_t(1) << (i % kAlphaSortWordBits);
    if (on) set[i / kAlphaSortWordBits] |= bit;
    else set[i / kAlphaSortWordBits] &= ~bit;
}

// Takes each triangle's side of the other's plane. An edge needs one to be clearly further
// forward: in front against behind or both, or both against behind. Equal answers, or a
// kAlphaSortNeither on one side, give no edge.
bool AlphaSortEdge(uint32_t sFrom, uint32_t sTo) {
    return (sFrom == kAlphaSortInFront && (sTo == kAlphaSortBehind || sTo == kAlphaSortBoth)) ||
           (sFrom == kAlphaSortBoth && sTo == kAlphaSortBehind);
}

// The emission state: what remains and each remaining triangle's edges to the rest.
struct sAlphaSortState {
    // References, so both matrices must outlive the state.
    const cAlphaSortEdges& out;
    const cAlphaSortEdges& in;
    std::vector<uint64_t> remaining;
    // Counts edges to remaining triangles only; zero means nothing left has to come before this
    // one.
    std::vector<uint32_t> outCount;
    std::vector<uint32_t> order;

    void Emit(uint32_t t) {
        AlphaSortSetBit(remaining, t, false);
        // Row t of the transpose names the triangles waiting for t, and each loses one edge. This
        // keeps the counts right without recounting whole rows.
        in.ForEachIn(t, remaining, [&](uint32_t from) { --outCount[from]; });
        order.push_back(t);
    }
};

// Emits the candidates (remaining triangles with equal counts), the one with the fewest
// edges to the other candidates first.
void AlphaSortEmitCandidates(sAlphaSortState& state, std::vector<uint64_t> candidates, uint32_t n) {
    std::vector<uint32_t> count(n, 0);
    std::vector<uint32_t> members;
    for (uint32_t t = 0; t < n; ++t)
        if (candidates[t / kAlphaSortWordBits] >> (t % kAlphaSortWordBits) & 1) members.push_back(t);
    for (uint32_t t : members) count[t] = state.out.CountIn(t, candidates);
    // All the candidates are emitted before control returns, even if one of them frees a triangle
    // outside the set.
    for (size_t left = members.size(); left > 0; --left) {
        uint32_t best = 0;
        bool found = false;
        for (uint32_t t : members) {
            if (!(candidates[t / kAlphaSortWordBits] >> (t % kAlphaSortWordBits) & 1)) continue;
            // The strict comparison gives ties to the lowest number, which keeps the result
            // repeatable.
            if (!found || count[t] < count[best]) best = t, found = true;
        }
        AlphaSortSetBit(candidates, best, false);
        state.in.ForEachIn(best, candidates, [&](uint32_t from) { --count[from]; });
        state.Emit(best);
    }
}

}  // namespace

uint32_t AlphaSortSide(const sAlphaSortTriangle& x, const sAlphaSortTriangle& y) {
    // For y at (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1), so a corner of x at height 2 gives
    // d = 2 and counts as in front.
    const Vector3f n = Vector3fCross(y.at[0] - y.at[2], y.at[1] - y.at[2]);
    uint32_t front = 0, behind = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        // A shared corner lies on y's plane by definition; skipping it keeps rounding from putting
        // it on one side.
        if (std::find(y.positionIndex.begin(), y.positionIndex.end(), x.positionIndex[k]) != y.positionIndex.end())
            continue;
        const float d = Vector3fDot(n, x.at[k] - y.at[2]);
        if (d > 0.0f) ++front;
        else if (d < 0.0f) ++behind;
    }
    if (front && behind) return kAlphaSortBoth;
    if (behind) return kAlphaSortBehind;
    if (front) return kAlphaSortInFront;
    // Reached when every corner is shared or on the plane, and also when y has no area, since its
    // normal is then zero.
    return kAlphaSortNeither;
}

namespace {

std::vector<uint32_t> AlphaSortEmit(const cAlphaSortEdges& out, const cAlphaSortEdges& in, uint32_t n) {
    sAlphaSortState state{out, in, std::vector<uint64_t>(out.Words(), 0), std::vector<uint32_t>(n, 0), {}};
    for (uint32_t t = 0; t < n; ++t) AlphaSortSetBit(state.remaining, t, true);
    // Needs the full remaining set from the loop above, or the counts would start too low.
    for (uint32_t t = 0; t < n; ++t) state.outCount[t] = out.CountIn(t, state.remaining);
    state.order.reserve(n);
    while (state.order.size() < n) {
        uint32_t choice = 0;
        bool found = false;
        for (uint32_t t = 0; t < n; ++t) {
            if (!(state.remaining[t / kAlphaSortWordBits] >> (t % kAlphaSortWordBits) & 1)) continue;
            if (!found || state.outCount[t] < state.outCount[choice]) choice = t, found = true;
        }
        // A free triangle is emitted alone and the scan restarts, because its removal may have
        // freed others with lower numbers.
        if (state.outCount[choice] == 0) {
            state.Emit(choice);
            continue;
        }
        // No triangle is free, so the rest contains a cycle. For edges 0 -> 1, 1 -> 2, 2 -> 0 all
        // three counts are 1 and all become candidates; the emitted order is 0, 2, 1.
        std::vector<uint64_t> candidates(out.Words(), 0);
        // Starting at choice misses nothing, because it is the lowest number with the smallest
        // count.
        for (uint32_t t = choice; t < n; ++t)
            if ((state.remaining[t / kAlphaSortWordBits] >> (t % kAlphaSortWordBits) & 1) &&
                state.outCount[t] == state.outCount[choice])
                AlphaSortSetBit(candidates, t, true);
        AlphaSortEmitCandidates(state, std::move(candidates), n);
    }
    return state.order;
}

}  // namespace

std::vector<uint32_t> AlphaSortOrder(const std::vector<sAlphaSortTriangle>& triangles) {
    const uint32_t n = uint32_t(triangles.size());
    cAlphaSortEdges out(n), in(n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            const uint32_t si = AlphaSortSide(triangles[i], triangles[j]);
            const uint32_t sj = AlphaSortSide(triangles[j], triangles[i]);
            // At most one direction can hold for a pair, so two triangles never wait directly for
            // each other; longer cycles remain possible. Both matrices are set together to stay
            // transposes.
            if (AlphaSortEdge(si, sj)) out.Set(i, j), in.Set(j, i);
            else if (AlphaSortEdge(sj, si)) out.Set(j, i), in.Set(i, j);
        }
    return AlphaSortEmit(out, in, n);
}

std::vector<uint32_t> AlphaSortOrderByEdges(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
    cAlphaSortEdges out(n), in(n);
    for (const auto& [from, to] : edges)
        if (from < n && to < n && from != to) out.Set(from, to), in.Set(to, from);
    return AlphaSortEmit(out, in, n);
}
