// Fixed-point arithmetic of the sound renderer against the exact values.
#include <gtest/gtest.h>

#include <cmath>

#include "FixPoint.h"

namespace {

// Checks 16.16 fixed-point arithmetic against results worked out in double or 64-bit integers. Raw
// integers are compared where the result must match bit for bit, while quotients, roots and sines
// get tolerances built from ULP, the weight of one raw unit. The sine test fills its table itself,
// so the tests can run in any order.
const double ULP = 1.0 / 65536.0;

double value(FixPoint f)
{
	return f.Value() / 65536.0;
}

// Truncation shows in the signs: 0.99 * 65536 is 64880.64, so -0.99 must give -64880, where
// rounding down would give -64881.
TEST(FixPointTest, ConstantsTruncateTowardZero)
{
	struct Case {
		double in;
		int32 raw;
	} cases[] = {
		{ .in = 0.99, .raw = 64880 },
		{ .in = 0.55, .raw = 36044 },
		{ .in = 0.01, .raw = 655 },
		{ .in = 1.2, .raw = 78643 },
		{ .in = 0.0133333, .raw = 873 },
		{ .in = 0.1, .raw = 6553 },
		{ .in = -0.99, .raw = -64880 },
		{ .in = -2.0, .raw = -131072 },
		{ .in = 80.1796875, .raw = 5254656 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(FixPoint(c.in).Value(), c.raw) << c.in;
}

TEST(FixPointTest, ProductsAreRoundedToNearest)
{
	struct Case {
		int32 a, b;
	} cases[] = {
		{ .a = 0x10000, .b = 0x10000 },
		{ .a = 0x18000, .b = 0x28000 },
		{ .a = 1, .b = 0x8000 },
		{ .a = 1, .b = 0x7fff },
		{ .a = 3, .b = 0x8000 },
		{ .a = -0x18000, .b = 0x28000 },
		{ .a = -0x12345, .b = -0x6789a },
		{ .a = 0x7fff, .b = 0x7fff },
		{ .a = 0x1234567, .b = 0x89 },
		{ .a = 5254656, .b = 4096 },
		{ .a = 5254656, .b = 65535 },
		{ .a = 0x4000, .b = -32768 },
		{ .a = -0x10000, .b = 32767 },
		{ .a = 0x3fffffff, .b = 0x10000 },
		{ .a = 0x12345, .b = 0xfedc },
	};
	for (const Case &c : cases) {
		// Widened before multiplying, since 5254656 * 65535 is far beyond 32 bits.
		int64 exact = static_cast<int64>(c.a) * c.b;
		// Rounding the magnitude sends halves away from zero for both signs: 1 * 0x8000 gives 1, 1
		// * 0x7fff gives 0.
		int64 mag = (std::llabs(exact) + 0x8000) >> 16;
		int64 expect = exact < 0 ? -mag : mag;
		EXPECT_EQ((FixPoint::Raw(c.a) * FixPoint::Raw(c.b)).Value(), expect) << c.a << " * " << c.b;
		// imul takes a plain integer, so the 16 fraction bits drop out and the result is a whole
		// number.
		EXPECT_EQ(FixPoint::Raw(c.a).imul(c.b), expect) << c.a << " imul " << c.b;
	}
}

TEST(FixPointTest, AccumulatorIncrementOfTheRenderer)
{
	// SID clock over sample rate, times frequency register $1000
	EXPECT_EQ(FixPoint(985248.0 / 12288.0).imul(0x1000), 328416);
}

TEST(FixPointTest, DivisionByIntegerTruncates)
{
	EXPECT_EQ((FixPoint::Raw(7) / 2).Value(), 3);
	// An arithmetic shift would give -4 here.
	EXPECT_EQ((FixPoint::Raw(-7) / 2).Value(), -3);
	EXPECT_EQ((FixPoint(227.755) / 6144).Value(), FixPoint(227.755).Value() / 6144);
}

TEST(FixPointTest, QuotientsMatchExactDivision)
{
	struct Case {
		double a, b;
	} cases[] = {
		{ .a = 1.0, .b = 1.0 },
		{ .a = 1.0, .b = 3.0 },
		{ .a = 2.0, .b = 3.0 },
		{ .a = 100.0, .b = 7.0 },
		{ .a = 0.001, .b = 0.5 },
		{ .a = 0.5, .b = 0.03 },
		{ .a = -1.5, .b = 0.25 },
		{ .a = 1.5, .b = -0.75 },
		{ .a = -3.0, .b = -4.0 },
		{ .a = 1.9995, .b = 0.0314 },
		{ .a = 0.75, .b = 1.0 },
		{ .a = 30000.0, .b = 2.0 },
	};
	for (const Case &c : cases) {
		FixPoint a(c.a), b(c.b);
		// Dividing the converted operands keeps the truncation of the constants out of the error.
		double exact = value(a) / value(b);
		double got = value(fixdiv(a, b));
		// The divisor is halved bit by bit, so its own precision bounds the quotient's
		EXPECT_NEAR(got, exact, 4 * ULP + std::fabs(exact) * 4.0 / std::abs(b.Value())) << c.a << " / " << c.b;
	}
	EXPECT_EQ(fixdiv(FixPoint(), FixPoint(0.5)).Value(), 0);
	EXPECT_EQ(fixdiv(FixPoint::Raw(0), FixPoint::Raw(1)).Value(), 0);
	// A zero divisor yields 0 instead of trapping.
	EXPECT_EQ(fixdiv(FixPoint(1.0), FixPoint()).Value(), 0);
	// Quotient beyond the number range
	EXPECT_EQ(fixdiv(FixPoint(30000.0), FixPoint(0.001)).Value(), 0);
}

TEST(FixPointTest, SquareRootsMatchExactRoots)
{
	const double args[] = { 0.0001, 0.25, 0.3, 0.5, 0.55, 0.99, 1.0, 1.0001, 2.0, 9.0, 100.0, 12345.678, 16384.0, 20000.0, 32767.5 };
	for (double a : args) {
		// Largest root whose rounded square does not exceed the argument
		FixPoint f(a);
		double root = std::sqrt(value(f));
		// Matters for small arguments: 0.0001 is raw 6, and a root whose square is up to 6.5 still
		// qualifies, about 26 ULP higher.
		double rounding = std::sqrt(value(f) + ULP / 2) - root;
		EXPECT_NEAR(value(fixsqrt(f)), root, rounding + 2 * ULP) << a;
	}
	// Exact squares come out exactly
	EXPECT_EQ(fixsqrt(FixPoint(4.0)).Value(), 0x20000);
	EXPECT_EQ(fixsqrt(FixPoint(0.25)).Value(), 0x8000);
	EXPECT_EQ(fixsqrt(FixPoint(-1.0)).Value(), 0);
}

TEST(FixPointTest, SinesAndCosinesFollowTheQuarterWaveTable)
{
	InitFixSinTab();
	EXPECT_EQ(SinTable[0].Value(), 0);
	EXPECT_EQ(SinTable[512].Value(), 0x10000);

	// 2048 steps per full turn: sin(pi * a) uses the step below a
	for (int32 raw = -0x30000; raw <= 0x30000; raw += 0x1234) {
		FixPoint a = FixPoint::Raw(raw);
		// Angles are in units of pi, so a turn is raw 0x20000 and one step is 64. The shift rounds
		// down for negative angles too.
		double step_angle = M_PI * ((raw >> 6) / 1024.0);
		// Adding 0x8000, a quarter turn, makes the sine a cosine.
		double cos_angle = M_PI * (((raw + 0x8000) >> 6) / 1024.0);
		EXPECT_NEAR(value(fixsin(a)), std::sin(step_angle), 2 * ULP) << raw;
		EXPECT_NEAR(value(fixcos(a)), std::sin(cos_angle), 2 * ULP) << raw;
		// One step is pi / 1024, about 0.0031, which bounds the error against the true cosine.
		EXPECT_NEAR(value(fixcos(a)), std::cos(M_PI * value(a)), 0.004) << raw;
	}
	EXPECT_EQ(fixsin(FixPoint(0.5)).Value(), 0x10000);
	EXPECT_EQ(fixsin(FixPoint(1.5)).Value(), -0x10000);
	EXPECT_EQ(fixcos(FixPoint()).Value(), 0x10000);
	EXPECT_EQ(fixcos(FixPoint(1.0)).Value(), -0x10000);
}

} // namespace
