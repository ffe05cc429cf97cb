/*
 * Copies four coefficients per axis in and out by value, so callers keep their own arrays; a null
 * array makes either call do nothing.
 */
#include "animation/paths/AnimSplinePointData.h"

void cAnimSplinePointData::SetRow(int32_t row, const float coefficients[4]) {
    if (row < 0 || row >= kRowCount || !coefficients) return;
    for (int i = 0; i < 4; ++i) mRows[row][i] = coefficients[i];
}

void cAnimSplinePointData::GetRow(float out[4], int32_t row) {
    if (!out) return;
    for (int i = 0; i < 4; ++i) out[i] = row >= 0 && row < kRowCount ? mRows[row][i] : 0.0f;
}
