// The image drive: a D64 or X64 image served through the 1541's channels, buffers and files.
#ifndef C1541D64_H
#define C1541D64_H

#include "1541bam.h"
#include "1541dir.h"
#include "1541image.h"

// Channel modes
enum {
	CHMOD_FREE,
	CHMOD_COMMAND,
	CHMOD_DIRECTORY,
	CHMOD_FILE,
	CHMOD_DIRECT = 5
};

const int NUM_CHANNELS = 18;    // 0..14 data, 15 command, 16 and 17 for the copy command
const int NUM_BUFFERS = 4;
const int DRIVE_RAM = 0x800;
const int BUFFER_BASE = 0x300;   // buffer n at $300 + n * $100, as in the 1541's RAM
const int BAM_BUFFER = 0x700;
const int LISTING_SIZE = 8192;

// One channel of the image drive
struct channel_desc {
	int mode;          // CHMOD_*
	bool writing;      // file channel that writes or appends
	int buf_num;       // buffer 0..3
	uint8 *buf;        // start of the buffer (the listing for CHMOD_DIRECTORY)
	uint8 *buf_ptr;    // next byte to deliver or store
	int buf_len;       // bytes left to read; fill position when writing a file
	int track, sector; // block in the buffer
	int num_blocks;    // blocks of a file being written
	int dir_track, dir_sector, entry;  // the file's directory entry
	bool replacing;    // "@" saving: the entry takes the new chain only at close
	int first_track, first_sector;     // first block of the chain being written
	BlockSet read_blocks;              // blocks read so far, to end a looping chain
};

// A drive serving a D64 or X64 image
class ImageDrive : public Drive {
public:
	ImageDrive(IEC *iec, const char *filepath);
	~ImageDrive() override;

	uint8 Close(int channel) override;
	uint8 Read(int channel, uint8 &byte) override;
	uint8 Write(int channel, uint8 byte, bool eoi) override;
	void Reset() override;

	bool change_image(const char *path);
	void close_image();
	void close_all_channels() override;
	void commit_changes() override;

	// Block layer
	bool read_sector(int track, int sector, uint8 *buffer);
	bool write_sector(int track, int sector, const uint8 *buffer);
	bool is_block_free(int track, int sector);
	int num_free_blocks(int track);
	int alloc_block(int track, int sector);
	int free_block(int track, int sector);
	bool alloc_next_block(int &track, int &sector, int interleave);
	bool alloc_block_chain(int track, int sector);
	bool free_block_chain(int track, int sector);

private:
	// DOS commands (1541d64cmd.cpp)
	void block_read_cmd(int channel, int track, int sector, bool user_cmd) override;
	void block_write_cmd(int channel, int track, int sector, bool user_cmd) override;
	void block_allocate_cmd(int track, int sector) override;
	void block_free_cmd(int track, int sector) override;
	void buffer_pointer_cmd(int channel, int pos) override;
	void mem_read_cmd(uint16 adr, uint8 len) override;
	void mem_write_cmd(uint16 adr, uint8 len, uint8 *p) override;
	void copy_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_files, int old_files_len) override;
	void rename_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_file, int old_file_len) override;
	void scratch_cmd(const uint8 *files, int files_len) override;
	void initialize_cmd() override;
	void new_cmd(const uint8 *name, int name_len, const uint8 *comma) override;
	void validate_cmd() override;

	// Block layer and files (1541d64.cpp)
	bool flush_bam();
	bool valid_bam_block(int track, int sector) const;
	bool mark_block_chain(int track, int sector, bool allocate);
	bool follow_chain(int &track, int &sector, int &num_blocks, uint8 *buffer);
	void open_file(int channel, const uint8 *name, int name_len) override;
	void open_file_ts(int channel, int track, int sector);
	void create_file(int channel, const uint8 *name, int name_len, int type, bool overwrite);
	void start_writing(channel_desc &c, int n, int track, int sector, int num_blocks, int pos);
	void close_write_channel(channel_desc &c);
	void abandon_replacement(channel_desc &c);

	// Directory (1541d64dir.cpp)
	uint8 *dir_entry(int entry);
	bool next_dir_entry(DirChain &chain);
	bool find_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry, bool cont);
	bool find_first_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry);
	bool find_next_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry);
	bool alloc_dir_entry(int &track, int &sector, int &entry);
	void open_directory(int channel, const uint8 *pattern, int pattern_len) override;

	// Buffers and direct-access channels (1541d64chan.cpp)
	int alloc_buffer(int want);
	uint8 *buffer(int n) { return ram + BUFFER_BASE + n * SECTOR_SIZE; }
	void free_buffer(int n);
	channel_desc *open_buffer(int channel, int want, int mode);
	bool load_next_block(channel_desc &c);
	bool free_channel(int channel) override;
	void open_direct(int channel, const uint8 *name, int name_len) override;

	DiskImage image;

	uint8 ram[DRIVE_RAM];          // buffers 0..3 at $300..$600, the BAM copy at $700
	uint8 dir[SECTOR_SIZE + 2];    // directory sector being worked on (room to clear entry 7)
	BAM bam;                       // over the copy at $700
	bool bam_dirty;

	channel_desc ch[NUM_CHANNELS];
	bool buf_free[NUM_BUFFERS];

	// Position of the directory search, for continued searches
	DirChain search;
	bool search_failed;            // the last search ended on a bad link or a read failure
};

#endif
