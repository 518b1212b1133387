// The host directory drive: the files of a memory card directory served as a disk, with a listing.
#ifndef C1541FS_H
#define C1541FS_H

#include "1541drive.h"

class FSDrive : public Drive {
public:
	FSDrive(IEC *iec, const char *path);
	~FSDrive() override;

	uint8 Close(int channel) override;
	uint8 Read(int channel, uint8 &byte) override;
	uint8 Write(int channel, uint8 byte, bool eoi) override;
	void Reset() override;

private:
	void initialize_cmd() override;
	void validate_cmd() override;

	bool change_dir(char *dirpath);
	void open_file(int channel, const uint8 *name, int name_len) override;
	void open_directory(int channel, const uint8 *pattern, int pattern_len) override;
	int list_files(const uint8 *pattern, int pattern_len, int listed_type, uint8 *lines, int max_lines);
	void find_first_file(const uint8 *pattern, int pattern_len, char *host_name);
	void finish_save(int channel, bool keep_existing);

	char dir_path[256];
	char orig_dir_path[256];
	char dir_title[16];
	FILE *file[16];
	uint8 read_char[16];
	char save_path[16][256];   // the host file a channel's temporary file replaces at close; empty when not saving

	// A directory listing that a channel delivers instead of a file
	uint8 *listing[16];
	int listing_pos[16];
	int listing_len[16];
};

// True if the path names a directory of the memory card
bool IsDirectory(const char *path);

#endif
