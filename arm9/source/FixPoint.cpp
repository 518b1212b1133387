// Fixed-point division, square root and sine of the sound renderer.
#include "FixPoint.h"

#include <cmath>

// Computes on raw 16.16 integers. InitFixSinTab must run before fixsin and fixcos, which fold an
// angle onto this quarter wave through sin_lookup. fixdiv and fixsqrt need no table and build
// their results bit by bit from the top.
FixPoint SinTable[513];

void InitFixSinTab()
{
	const float PI = 3.14159265358979f;
	const float step = 1.0f / 1024.0f;
	float a = 0.0f;
	for (int i = 0; i < 512; i++) {
		SinTable[i] = FixPoint(std::sin(a * PI));
		a += step;
	}
	SinTable[512] = FixPoint::Int(1);
}

FixPoint fixdiv(FixPoint a, FixPoint b)
{
	int32 av = a.Value(), bv = b.Value();
	uint32 rem = av < 0 ? 0u - static_cast<uint32>(av) : static_cast<uint32>(av);
	uint32 div = bv < 0 ? 0u - static_cast<uint32>(bv) : static_cast<uint32>(bv);
	if (rem == 0)
		return FixPoint();

	// Line the divisor up with the dividend
	uint32 bit = 0x10000;
	// For 3 / 2 this ends with bit 0x20000, and the loop below gives 0x18000, or 1.5. A zero
	// divisor shifts bit out and yields 0.
	while (div < rem) {
		div <<= 1;
		bit <<= 1;
		if (bit == 0)
			return FixPoint();
	}

	uint32 quot = 0;
	while (bit != 0) {
		if (rem >= div) {
			rem -= div;
			quot |= bit;
		}
		div >>= 1;
		bit >>= 1;
	}

	int32 q = static_cast<int32>(quot);
	return FixPoint::Raw(((av < 0) != (bv < 0)) ? -q : q);
}

FixPoint fixsqrt(FixPoint a)
{
	// Largest raw value whose square still fits the number range
	const int32 ROOT_LIMIT = 0xb504f3;

	if (a.Value() <= 0)
		return FixPoint();

	int32 step = a > FixPoint::Int(1) ? 128 << 16 : 0x10000;
	int32 root = 0;
	while (step != 0) {
		int32 t = root + step;
		// Beyond the limit the product loses bit 31 and could pass as a small square.
		if (t <= ROOT_LIMIT) {
			FixPoint sq = FixPoint::Raw(t) * FixPoint::Raw(t);
			if (sq <= a) {
				root = t;
				if (sq == a)
					break;
			}
		}
		step >>= 1;
	}
	return FixPoint::Raw(root);
}

static inline FixPoint sin_lookup(int i)
{
	if (i < 512)
		return SinTable[i];
	if (i < 1024)
		return SinTable[1024 - i];
	if (i < 1536)
		return -SinTable[i - 1024];
	return -SinTable[2048 - i];
}

FixPoint fixsin(FixPoint a)
{
	return sin_lookup((a.Value() >> 6) & 0x7ff);
}

FixPoint fixcos(FixPoint a)
{
	// 0x8000 is half of pi, 512 table steps.
	return sin_lookup(((a.Value() + 0x8000) >> 6) & 0x7ff);
}
