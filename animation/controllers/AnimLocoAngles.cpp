#include "animation/controllers/AnimLocoAngles.h"

#include <algorithm>
#include <cmath>

namespace {

// More steps than any wrapped turn has; keeps the count of a caller's raw angle in range.
constexpr double kLocoAnglesMaxSteps = 1.0e6;

}  // namespace

float WrapLocoAngle(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    // Adding 2 pi while below -pi and then subtracting it while above the upper turn ends
    // on the one value of the angle's class in (upper - 2 pi, upper]; fmod finds it
    // exactly, however large the angle.
    double r = std::fmod(double(angle) - double(kLocoUpperTurn), double(kLocoTwoPi));
    if (r > 0.0) r -= double(kLocoTwoPi);
    return float(r + double(kLocoUpperTurn));
}

float WrapLocoAngleSymmetric(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    return float(std::remainder(double(angle), double(kLocoTwoPi)));
}

int32_t QuantizeLocoTurn(float turn) {
    if (!std::isfinite(turn)) return 0;
    // The loop "one step while beyond 40 degrees" ends after the steps counted here.
    double steps = 0.0;
    if (turn < -kLocoTurnThreshold)
        steps = -std::ceil((double(-kLocoTurnThreshold) - double(turn)) / double(kLocoTurnStep));
    else if (turn > kLocoTurnThreshold)
        steps = std::ceil((double(turn) - double(kLocoTurnThreshold)) / double(kLocoTurnStep));
    return int32_t(std::clamp(steps, -kLocoAnglesMaxSteps, kLocoAnglesMaxSteps));
}
