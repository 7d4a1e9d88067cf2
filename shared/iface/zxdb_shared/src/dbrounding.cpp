// Rounding to significant digits: with x = |value| and p = 10^(digits - (floor(log10 x) + 1)),
// the result is floor(p * x + 0.5) / p with the sign of the value.
#include "zxdb_shared/zxdb_rounding.h"

#include <array>
#include <cmath>

namespace {

// The powers of ten that a double holds exactly.
constexpr std::array<double, 23> exactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double powerOfTen(int exponent) {
    if (exponent >= 0 && exponent < int(exactPowersOfTen.size()))
        return exactPowersOfTen[size_t(exponent)];
    return std::pow(10.0, exponent);
}

// The largest power of ten a double holds.
constexpr int maxDecimalExponent = 308;

double roundToDigits(double value, int digits) {
    if (value == 0.0 || !std::isfinite(value))
        return value;
    const double x = std::fabs(value);
    const int scale = digits - (int(std::floor(std::log10(x))) + 1);
    double rounded;
    if (scale > maxDecimalExponent) {
        // Values near the smallest doubles: 10^scale itself would overflow, so the scaling
        // goes in two steps each way.
        const double rest = powerOfTen(scale - maxDecimalExponent);
        const double top = powerOfTen(maxDecimalExponent);
        rounded = std::floor(x * rest * top + 0.5) / top / rest;
    } else if (scale >= 0) {
        const double p = powerOfTen(scale);
        rounded = std::floor(p * x + 0.5) / p;
    } else {
        // 10^scale has no exact double; its inverse has (up to 10^22), so divide and multiply
        // by the inverse for a correctly rounded result.
        const double inverse = powerOfTen(-scale);
        rounded = std::floor(x / inverse + 0.5) * inverse;
    }
    // Rounding up the largest doubles can leave the range: keep the value as it was.
    if (!std::isfinite(rounded))
        return value;
    return std::copysign(rounded, value);
}

} // namespace

double RoundToSingleDigits(float value) {
    return roundToDigits(double(value), 7);
}

double RoundToDoubleDigits(double value) {
    return roundToDigits(value, 15);
}
