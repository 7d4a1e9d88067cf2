// Rounding of floats and doubles to their significant digits.
#include "zxdb_shared/zxdb_rounding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

TEST(Rounding, SingleDigits) {
    const struct {
        float in;
        double expected;
    } cases[] = {
        {0.1f, 0.1}, // not 0.10000000149011612
        {1.1f, 1.1},   {-1.1f, -1.1}, {3.14159265f, 3.141593}, {123456789.0f, 123456800.0},
        {1e-7f, 1e-7}, {0.0f, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToSingleDigits(c.in), c.expected) << c.in;
    // Beyond the powers of ten that a double holds exactly the result may be one step off.
    EXPECT_DOUBLE_EQ(RoundToSingleDigits(FLT_MAX), 3.402823e38);
    EXPECT_DOUBLE_EQ(RoundToSingleDigits(FLT_MIN), 1.175494e-38);
}

TEST(Rounding, DoubleDigits) {
    const struct {
        double in;
        double expected;
    } cases[] = {
        {123456789.123456789, 123456789.123457},
        {0.1 + 0.2, 0.3},
        {-(0.1 + 0.2), -0.3},
        {1.0 / 3, 0.333333333333333},
        {2.0 / 3, 0.666666666666667},
        {999999999999999.9, 1e15},
        {1234567890123456789e3, 1.23456789012346e21},
        {1e22, 1e22},
        // Rounding the largest doubles up would leave the range: the value stays.
        {DBL_MAX, DBL_MAX},
        {-DBL_MAX, -DBL_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToDoubleDigits(c.in), c.expected) << c.in;
    // Far from 1 the powers of ten are not exact: the result may be one step off. Near the
    // smallest doubles 10 raised to the scale would overflow; the result is still finite.
    const struct {
        double in;
        double expected;
    } extremes[] = {
        {1.5e-300, 1.5e-300},
        {1.7976931348623e308, 1.7976931348623e308},
        {1.2345678901234567e-310, 1.23456789012346e-310},
        {5e-324, 5e-324},
        {-5e-324, -5e-324},
    };
    for (const auto& c : extremes)
        EXPECT_DOUBLE_EQ(RoundToDoubleDigits(c.in), c.expected) << c.in;
}

TEST(Rounding, ZeroInfinitiesAndNaNComeBack) {
    EXPECT_EQ(RoundToDoubleDigits(0.0), 0.0);
    EXPECT_TRUE(std::signbit(RoundToDoubleDigits(-0.0)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RoundToDoubleDigits(inf), inf);
    EXPECT_EQ(RoundToDoubleDigits(-inf), -inf);
    EXPECT_TRUE(std::isnan(RoundToDoubleDigits(std::nan(""))));
    EXPECT_EQ(RoundToSingleDigits(std::numeric_limits<float>::infinity()), inf);
    EXPECT_TRUE(std::isnan(RoundToSingleDigits(std::nanf(""))));
}

} // namespace
