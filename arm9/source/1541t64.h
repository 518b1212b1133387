// The archive drive: T64 tape images, LYNX archives and P00 files, read-only.
#ifndef C1541T64_H
#define C1541T64_H

#include "1541drive.h"

// Archive types
enum {
	TYPE_T64,
	TYPE_LYNX,
	TYPE_P00
};

// Entry lists have this many slots; the last filled slot is followed by an empty one
const int ARCH_DIR_SLOTS = 255;

class ArchDrive : public Drive {
public:
	ArchDrive(IEC *iec, const char *filepath);
	~ArchDrive() override;

	uint8 Close(int channel) override;
	uint8 Read(int channel, uint8 &byte) override;
	uint8 Write(int channel, uint8 byte, bool eoi) override;
	void Reset() override;

private:
	void rename_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_file, int old_file_len) override;
	void initialize_cmd() override;
	void validate_cmd() override;

	bool change_arch(const char *path);
	bool archive_ready();
	void open_file(int channel, const uint8 *name, int name_len) override;
	void open_directory(int channel, const uint8 *pattern, int pattern_len) override;
	bool find_first_file(const uint8 *pattern, int pattern_len, int &num);
	void release_ram_file(int channel);

	FILE *the_file;
	int archive_type;
	c64_dir_entry *file_info[ARCH_DIR_SLOTS];
	char dir_title[16];

	uint8 *ram_file[16];
	int ram_file_pos[16];
	int ram_file_size[16];
	uint8 read_char[16];
};

bool IsArchFile(const char *path, const uint8 *header, long size);

// A P00 file: its header, then the file as stored on a disk (load address first)
const int P00_HEADER_SIZE = 26;
// The C64 name of a P00 header (17 bytes: PETSCII, padding removed, zero-terminated); false if
// the bytes are no P00 header
bool ParseP00Header(const uint8 *header, uint8 *name);

// Each appends the archive's entries behind the last filled slot of dir_entries
// (ARCH_DIR_SLOTS slots) and sets the 16-character title
bool parse_t64_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title);
bool parse_lynx_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title);
bool parse_p00_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title);

bool ReadArchDirectory(const char *path, c64_dir_entry **dir_entries);

#endif
