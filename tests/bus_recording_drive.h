// A drive that records what the bus and the command interpreter ask of it.
#ifndef BUS_RECORDING_DRIVE_H
#define BUS_RECORDING_DRIVE_H

#include <string>
#include <vector>

#include "IEC.h"

// Stands in for a real drive behind the bus or the command interpreter: it does no disk work, but
// turns each recorded call into one line of text in log, in call order. Open and Close return
// statuses that a test sets beforehand, while Read and Write give fixed answers. The overridden
// command handlers format their arguments through two private helpers, one for numbers and one for
// byte strings, so tests can compare plain strings. The using declarations make protected parts of
// Drive callable from tests.
class RecordingDrive : public Drive {
public:
	// Without Ready the bus would answer as if the device were absent.
	RecordingDrive(IEC *iec) : Drive(iec, 59, true) { Ready = true; }

	uint8 Open(int channel, const uint8 *name, int name_len) override
	{
		// The name is taken by its length, so it needs no terminating zero.
		log.push_back("Open(" + std::to_string(channel) + "," + std::string(reinterpret_cast<const char *>(name), name_len) + ")");
		open_len = name_len;
		led_at_open = LED;
		return open_status;
	}
	uint8 Close(int channel) override
	{
		log.push_back("Close(" + std::to_string(channel) + ")");
		return close_status;
	}
	uint8 Read(int channel, uint8 &byte) override
	{
		log.push_back("Read(" + std::to_string(channel) + ")");
		byte = 0x5a;
		// Ends every read after a single byte, 0x5a.
		return ST_EOF;
	}
	uint8 Write(int channel, uint8 byte, bool eoi) override
	{
		log.push_back("Write(" + std::to_string(channel) + "," + std::to_string(byte) + (eoi ? ",eoi)" : ")"));
		return ST_OK;
	}
	void Reset() override
	{
		log.push_back("Reset");
		set_error(ERR_STARTUP);
	}

	using Drive::execute_cmd;
	using Drive::parse_file_name;
	using Drive::set_error;

	std::string message() const { return std::string(error_buf); }
	int error() const { return current_error; }

	std::vector<std::string> log;
	// -1 means that Open has not been called yet.
	int open_len = -1;
	int led_at_open = -1;
	uint8 open_status = ST_OK;
	uint8 close_status = ST_OK;

protected:
	// An OPEN is recorded whole, above, so its parts are never asked for
	void open_directory(int, const uint8 *, int) override {}
	void open_file(int, const uint8 *, int) override {}

	// The flag is logged as a number: channel 2, track 18, sector 0 with u set gives
	// "block_read(2,18,0,1)".
	void block_read_cmd(int c, int t, int s, bool u) override { rec("block_read", {c, t, s, u}); }
	void block_write_cmd(int c, int t, int s, bool u) override { rec("block_write", {c, t, s, u}); }
	void block_execute_cmd(int c, int t, int s) override { rec("block_execute", {c, t, s}); }
	void block_allocate_cmd(int t, int s) override { rec("block_allocate", {t, s}); }
	void block_free_cmd(int t, int s) override { rec("block_free", {t, s}); }
	void buffer_pointer_cmd(int c, int p) override { rec("buffer_pointer", {c, p}); }
	void mem_read_cmd(uint16 a, uint8 l) override { rec("mem_read", {a, l}); }
	void mem_write_cmd(uint16 a, uint8 l, uint8 *p) override
	{
		rec("mem_write", {a, l});
		// Appended to the entry rec has just made, so rec must run first. Writing "AB" to 0x0300
		// gives "mem_write(768,2)AB".
		log.back() += std::string(reinterpret_cast<const char *>(p), l);
	}
	void mem_execute_cmd(uint16 a) override { rec("mem_execute", {a}); }
	void copy_cmd(const uint8 *n, int nl, const uint8 *o, int ol) override { rec2("copy", n, nl, o, ol); }
	void rename_cmd(const uint8 *n, int nl, const uint8 *o, int ol) override { rec2("rename", n, nl, o, ol); }
	void scratch_cmd(const uint8 *f, int l) override { rec2("scratch", f, l, nullptr, 0); }
	void position_cmd(const uint8 *c, int l) override { rec2("position", c, l, nullptr, 0); }
	void initialize_cmd() override { rec("initialize", {}); }
	void new_cmd(const uint8 *n, int l, const uint8 *comma) override
	{
		// Just the one byte at comma is logged; a null comma leaves out the separator as well.
		rec2("new", n, l, comma, comma != nullptr ? 1 : 0);
	}
	void validate_cmd() override { rec("validate", {}); }

private:
	void rec(const char *what, std::vector<int> args)
	{
		std::string s = what;
		s += "(";
		for (size_t i = 0; i < args.size(); i++)
			s += (i ? "," : "") + std::to_string(args[i]);
		log.push_back(s + ")");
	}
	void rec2(const char *what, const uint8 *a, int al, const uint8 *b, int bl)
	{
		std::string s = std::string(what) + "(" + std::string(reinterpret_cast<const char *>(a), al);
		// Decided by the pointer, not the length: an empty second string still adds the "|", while
		// null adds nothing.
		if (b != nullptr)
			s += "|" + std::string(reinterpret_cast<const char *>(b), bl);
		log.push_back(s + ")");
	}
};

#endif
