// Channel helpers for drive tests: open, read to the end, read the status message.
#ifndef BUS_DRIVE_IO_H
#define BUS_DRIVE_IO_H

#include <string>
#include <vector>

#include "IEC.h"

struct ReadResult {
	std::vector<uint8_t> bytes;
	uint8 last_status;
};

inline uint8 open_name(Drive &d, int channel, const std::string &name)
{
	return d.Open(channel, reinterpret_cast<const uint8 *>(name.data()), static_cast<int>(name.size()));
}

// Reads until a status other than 0 (at most limit bytes); the byte of a 0x40 read counts
inline ReadResult read_all(Drive &d, int channel, size_t limit = 1 << 20)
{
	ReadResult r;
	for (size_t i = 0; i < limit; i++) {
		uint8 byte = 0;
		r.last_status = d.Read(channel, byte);
		if (r.last_status == ST_OK || r.last_status == ST_EOF)
			r.bytes.push_back(byte);
		if (r.last_status != ST_OK)
			break;
	}
	return r;
}

inline std::string read_message(Drive &d)
{
	ReadResult r = read_all(d, 15, 256);
	return std::string(r.bytes.begin(), r.bytes.end());
}

inline void send_command(Drive &d, const std::string &cmd)
{
	for (size_t i = 0; i < cmd.size(); i++)
		d.Write(15, static_cast<uint8>(cmd[i]), i + 1 == cmd.size());
}

#endif
