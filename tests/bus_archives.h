// Builders of small T64, LYNX and P00 archives for the drive tests.
#ifndef BUS_ARCHIVES_H
#define BUS_ARCHIVES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct ArchFile {
	std::string name;	// PETSCII
	uint16_t load_address;
	Bytes data;	// without the load address
	// Only make_lynx writes this; make_t64 marks each entry with 0x82.
	char type = 'P';
};

// Repeatable contents that differ by seed: seed 1 gives 1, 14, 27 and so on, modulo 256.
inline Bytes program_bytes(size_t n, uint8_t seed)
{
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = static_cast<uint8_t>(seed + i * 13);
	return b;
}

inline Bytes with_load_address(const ArchFile &f)
{
	Bytes b = {static_cast<uint8_t>(f.load_address & 0xff), static_cast<uint8_t>(f.load_address >> 8)};
	b.insert(b.end(), f.data.begin(), f.data.end());
	return b;
}

// Low byte first. It overwrites in place, so both bytes must already exist.
inline void put16(Bytes &b, size_t at, unsigned v)
{
	b[at] = v & 0xff;
	b[at + 1] = (v >> 8) & 0xff;
}

inline void put32(Bytes &b, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		b[at + i] = (v >> (8 * i)) & 0xff;
}

// A T64 with one directory slot per file (slots beyond the files left empty)
inline Bytes make_t64(const std::string &tape_name, const std::vector<ArchFile> &files, int slots = -1)
{
	if (slots < 0)
		slots = static_cast<int>(files.size());
	// The slots must cover all files. With fewer, the slot writes below would land in file data.
	Bytes b(64 + 32 * slots, 0);
	memcpy(b.data(), "C64S tape file", 14);
	put16(b, 32, 0x0101);
	put16(b, 34, slots);
	put16(b, 36, files.size());
	memset(b.data() + 40, ' ', 24);
	memcpy(b.data() + 40, tape_name.data(), std::min<size_t>(tape_name.size(), 24));
	for (size_t k = 0; k < files.size(); k++) {
		const ArchFile &f = files[k];
		size_t slot = 64 + 32 * k;
		b[slot] = 1;
		b[slot + 1] = 0x82;
		put16(b, slot + 2, f.load_address);
		// The end address is the one behind the last byte: 0x0801 + 256 = 0x0901.
		put16(b, slot + 4, f.load_address + f.data.size());
		// The data goes to the current end of the archive, so its offset has to be taken before
		// the insert.
		put32(b, slot + 8, b.size());
		memset(b.data() + slot + 16, ' ', 16);
		memcpy(b.data() + slot + 16, f.name.data(), std::min<size_t>(f.name.size(), 16));
		b.insert(b.end(), f.data.begin(), f.data.end());
	}
	return b;
}

inline Bytes make_p00(const std::string &name, const Bytes &data_with_address)
{
	// A 26-byte header, with the name at 8, and then the file including its load address.
	Bytes b(26 + data_with_address.size(), 0);
	memcpy(b.data(), "C64File", 7);
	memcpy(b.data() + 8, name.data(), std::min<size_t>(name.size(), 16));
	std::copy(data_with_address.begin(), data_with_address.end(), b.begin() + 26);
	return b;
}

inline std::string lynx_number(long n)
{
	return " " + std::to_string(n) + " ";
}

inline Bytes make_lynx(const std::vector<ArchFile> &files)
{
	Bytes b(96, 0x20);
	memcpy(b.data() + 56, "USE LYNX", 8);
	std::string dir = lynx_number(1) + " *LYNX TEST\r" + lynx_number(files.size()) + "\r";
	std::vector<Bytes> contents;
	for (const ArchFile &f : files) {
		Bytes c = with_load_address(f);
		// Rounded up: 607 bytes give 3 blocks. The last block's number is its byte count plus one,
		// 607 - 508 + 1 = 100.
		long blocks = (c.size() + 253) / 254;
		long last = c.size() - (blocks - 1) * 254 + 1;
		std::string name = f.name.substr(0, 16);
		name.append(16 - name.size(), '\xa0');
		dir += name + "\r" + lynx_number(blocks) + "\r" + std::string(1, f.type) + "\r" + lynx_number(last) + "\r";
		c.resize(blocks * 254, 0);
		contents.push_back(c);
	}
	b.insert(b.end(), dir.begin(), dir.end());
	long dir_blocks = (b.size() + 253) / 254;
	std::string d = lynx_number(dir_blocks);
	// The directory's size in blocks is known only now. It replaces the 1 written as a
	// placeholder, without moving the text behind it.
	memcpy(b.data() + 96, d.data(), d.size());
	b.resize(dir_blocks * 254, 0);
	for (const Bytes &c : contents)
		b.insert(b.end(), c.begin(), c.end());
	return b;
}

#endif
