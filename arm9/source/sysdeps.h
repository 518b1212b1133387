// Common includes, integer types and the little-endian byte coding of snapshot records of the main program.
#ifndef SYSDEPS_H
#define SYSDEPS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

typedef uint8_t uint8;
typedef int8_t int8;
typedef uint16_t uint16;
typedef int16_t int16;
typedef uint32_t uint32;
typedef int32_t int32;
typedef uint64_t uint64;
typedef int64_t int64;

// Snapshot records are coded field by field, multi-byte fields little-endian, padding as 0, so a
// file written on one machine loads on any other. Each record lists its fields once, in a
// function template that runs with a RecordWriter to encode and with a RecordReader to decode.
class RecordWriter {
public:
	RecordWriter(uint8 *buf, int size) : p(buf) { memset(buf, 0, size); }
	void u8(uint8 v) { *p++ = v; }
	void flag(bool v) { u8(v); }
	void u16(uint16 v)
	{
		u8(v & 0xff);
		u8(v >> 8);
	}
	void u32(uint32 v)
	{
		u16(v & 0xffff);
		u16(v >> 16);
	}
	void bytes(const uint8 *v, int n)
	{
		memcpy(p, v, n);
		p += n;
	}
	void skip(int n) { p += n; }

private:
	uint8 *p;
};

class RecordReader {
public:
	explicit RecordReader(const uint8 *buf) : p(buf) {}
	void u8(uint8 &v) { v = *p++; }
	void flag(bool &v) { v = *p++ != 0; }
	void u16(uint16 &v)
	{
		v = p[0] | (p[1] << 8);
		p += 2;
	}
	void u32(uint32 &v)
	{
		v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32>(p[3]) << 24);
		p += 4;
	}
	void u32(int32 &v)
	{
		uint32 u;
		u32(u);
		v = static_cast<int32>(u);
	}
	void bytes(uint8 *v, int n)
	{
		memcpy(v, p, n);
		p += n;
	}
	void skip(int n) { p += n; }

private:
	const uint8 *p;
};

#endif
