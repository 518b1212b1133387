// 16.16 signed fixed-point numbers for the sound renderer: rounded products, shift-and-subtract
// division, bisection square root and a table-driven sine.
#ifndef FIXPOINT_H
#define FIXPOINT_H

#include "sysdeps.h"

class FixPoint {
public:
	constexpr FixPoint() : x(0) {}
	// From a constant: times 65536, truncated toward zero
	explicit constexpr FixPoint(double v) : x(static_cast<int32>(v * 65536.0)) {}

	static constexpr FixPoint Raw(int32 raw)
	{
		FixPoint f;
		f.x = raw;
		return f;
	}
	static constexpr FixPoint Int(int32 n) { return Raw(static_cast<int32>(static_cast<uint32>(n) << 16)); }

	constexpr int32 Value() const { return x; }

	// This value times a plain integer (a sample), giving a plain integer
	inline int32 imul(int32 n) const { return signed_product(x, n); }

	inline FixPoint operator*(FixPoint b) const { return Raw(signed_product(x, b.x)); }
	inline FixPoint operator/(int32 n) const { return Raw(x / n); }
	inline FixPoint operator+(FixPoint b) const { return Raw(x + b.x); }
	inline FixPoint operator-(FixPoint b) const { return Raw(x - b.x); }
	inline FixPoint operator-() const { return Raw(-x); }
	inline FixPoint &operator+=(FixPoint b)
	{
		x += b.x;
		return *this;
	}

	inline bool operator==(FixPoint b) const { return x == b.x; }
	inline bool operator<(FixPoint b) const { return x < b.x; }
	inline bool operator>(FixPoint b) const { return x > b.x; }
	inline bool operator<=(FixPoint b) const { return x <= b.x; }
	inline bool operator>=(FixPoint b) const { return x >= b.x; }

private:
	// Magnitude of the product of two raw values, rounded to nearest in the last place,
	// with bit 31 cleared (one long multiply on the console's processor)
	static inline uint32 mul_magnitude(uint32 a, uint32 b)
	{
		uint64 p = static_cast<uint64>(a) * b + 0x8000;
		return static_cast<uint32>(p >> 16) & 0x7fffffff;
	}

	static inline uint32 magnitude(int32 v) { return v < 0 ? 0u - static_cast<uint32>(v) : static_cast<uint32>(v); }

	static inline int32 signed_product(int32 a, int32 b)
	{
		int32 m = static_cast<int32>(mul_magnitude(magnitude(a), magnitude(b)));
		return ((a < 0) != (b < 0)) ? -m : m;
	}

	int32 x;
};

// Quarter wave sin(i * pi / 1024), i = 0-512; filled by InitFixSinTab
extern FixPoint SinTable[513];
void InitFixSinTab();

FixPoint fixdiv(FixPoint a, FixPoint b);
FixPoint fixsqrt(FixPoint a);
// sin(pi * a) and cos(pi * a), 2048 steps per turn
FixPoint fixsin(FixPoint a);
FixPoint fixcos(FixPoint a);

#endif
