// Disk images (D64, X64): format, block layer, and the drive that serves them.
#ifndef C1541D64_H
#define C1541D64_H

#include "1541drive.h"

#include <vector>

// Image types
enum {
	TYPE_D64,    // plain D64, optionally with error bytes
	TYPE_ED64,   // 35-track D64 with the disk ID in two bytes at its end
	TYPE_X64     // X64 with its 64-byte header
};

// Disk geometry
const int DIR_TRACK = 18;
const int NUM_TRACKS_35 = 35;
const int NUM_TRACKS_40 = 40;
const int NUM_SECTORS_35 = 683;
const int NUM_SECTORS_40 = 768;
const int SECTOR_SIZE = 256;

// Image file sizes
const long D64_SIZE_35 = 174848;            // 683 sectors
const long D64_SIZE_35_ERR = 175531;        // 683 sectors and 683 error bytes
const long D64_SIZE_35_ID = 174850;         // 683 sectors and the disk ID
const long D64_SIZE_40 = 196608;            // 768 sectors
const long D64_SIZE_40_ERR = 197376;        // 768 sectors and 768 error bytes
const int X64_HEADER_SIZE = 64;

// Offset of the BAM sector (track 18 sector 0) from the first sector
const long BAM_OFFSET = 91392;

// The BAM sector: link to the directory, four bytes per track (free count, three bitmap bytes),
// the disk name padded with $A0, the disk ID and the DOS type
const int BAM_ENTRIES = 0x04;
const int BAM_DISK_NAME = 0x90;
const int BAM_DISK_ID = 0xa2;
const int BAM_DOS_TYPE = 0xa5;
const int BAM_HEADER_END = 0xa7;   // name, ID and DOS type as the directory header shows them
const int BAM_NUM_TRACKS = (BAM_DISK_NAME - BAM_ENTRIES) / 4;   // tracks 1..35 have entries

// Disk and file names: 16 bytes, padded with $A0
const int NAME_LENGTH = 16;

// A directory entry (the 30 bytes behind each 32-byte slot's link bytes): type with its flags,
// first block, name padded with $A0, side-sector block, the block of an "@" replacement, and the
// block count (low, high)
const int DE_TYPE = 0;
const int DE_TRACK = 1;
const int DE_SECTOR = 2;
const int DE_NAME = 3;
const int DE_SIDE_TRACK = 19;
const int DE_SIDE_SECTOR = 20;
const int DE_REPLACE_TRACK = 26;
const int DE_BLOCKS = 28;
const uint8 DE_CLOSED = 0x80;
const uint8 DE_LOCKED = 0x40;
const uint8 DE_TYPE_MASK = 0x07;

// Format of one open image
struct image_file_desc {
	int type;              // TYPE_D64, TYPE_ED64 or TYPE_X64
	int header_size;       // bytes before the first sector
	int num_tracks;        // 35..40
	uint8 id1, id2;        // disk ID
	uint8 error_info[NUM_SECTORS_40];  // one error byte per sector, 1 = no error
	bool has_error_info;   // the file carries error bytes
};

extern const int num_sectors[NUM_TRACKS_40 + 1];
extern const int accum_num_sectors[NUM_TRACKS_40 + 1];

// Image files
bool IsImageFile(const char *path, const uint8 *header, long size);
bool parse_image_file(FILE *f, image_file_desc &desc);
bool parse_d64_file(FILE *f, image_file_desc &desc, bool has_header_id);
bool parse_x64_file(FILE *f, image_file_desc &desc);

// Sectors
int sectors_per_track(const image_file_desc &desc, int track);
uint8 *error_info_for_sector(image_file_desc &desc, int track, int sector);
long offset_from_ts(const image_file_desc &desc, int track, int sector);
// The 256 bytes of a sector, whatever its error byte says
bool read_block(FILE *f, const image_file_desc &desc, int track, int sector, uint8 *buffer);
// The sector, with the DOS error its error byte stands for
int read_sector(FILE *f, image_file_desc &desc, int track, int sector, uint8 *buffer);
int write_sector(FILE *f, const image_file_desc &desc, int track, int sector, const uint8 *buffer);

// The allocation map in a BAM sector, for the tracks of the image that it covers
class BAM {
public:
	BAM(uint8 *sector, int num_tracks) : p(sector), tracks(num_tracks < BAM_NUM_TRACKS ? num_tracks : BAM_NUM_TRACKS) {}

	uint8 *Sector() const { return p; }
	int Tracks() const { return tracks; }
	bool Covers(int track, int sector) const
	{
		return track >= 1 && track <= tracks && sector >= 0 && sector < num_sectors[track];
	}
	bool IsFree(int track, int sector) const
	{
		return Covers(track, sector) && (entry(track)[1 + (sector >> 3)] & (1 << (sector & 7)));
	}
	int FreeOnTrack(int track) const { return track >= 1 && track <= tracks ? entry(track)[0] : 0; }
	int BlocksFree() const;     // outside the directory track, as the listing counts them
	bool Allocate(int track, int sector);   // false if the block is not free
	void Free(int track, int sector);
	void Clear();               // every block of every track free

	const uint8 *DiskName() const { return p + BAM_DISK_NAME; }
	uint8 ID1() const { return p[BAM_DISK_ID]; }
	uint8 ID2() const { return p[BAM_DISK_ID + 1]; }
	void SetHeader(const uint8 *name, int name_len, uint8 id1, uint8 id2);

private:
	uint8 *entry(int track) const { return p + BAM_ENTRIES + 4 * (track - 1); }

	uint8 *p;
	int tracks;
};

// Walks the directory chain from track 18 sector 1, one sector into the buffer at each Next, for
// at most the longest directory. It ends after the last sector, at a bad link or at a sector
// that cannot be read; Error() then holds the DOS error (ERR_OK at the chain's end), Track()
// and Sector() the block it names.
class DirChain {
public:
	explicit DirChain(uint8 *buffer) : buf(buffer) {}

	void Restart() { count = 0; error = ERR_OK; }
	bool Next(FILE *f, image_file_desc &desc);
	int Track() const { return track; }
	int Sector() const { return sector; }
	int Error() const { return error; }

private:
	uint8 *buf;
	int track = DIR_TRACK, sector = 1;
	int count = 0;
	int error = ERR_OK;
};

// Formatting
void clear_bam(uint8 *bam);
bool format_image(FILE *f, image_file_desc &desc, bool lowlevel, uint8 id1, uint8 id2, const uint8 *disk_name, int disk_name_len);
bool write_back_error_info(FILE *f, const image_file_desc &desc);

// Front-end services: a new empty 35-track D64, and the files of an image
bool CreateImageFile(const char *path);
bool ReadImageDirectory(const char *path, std::vector<c64_dir_entry> &vec);


// Blocks already visited along a chain, to stop at a loop
class BlockSet {
public:
	BlockSet() { clear(); }
	void clear() { memset(bits, 0, sizeof(bits)); }

	// Track and sector must be valid for a 40-track disk
	bool contains(int track, int sector) const
	{
		int n = accum_num_sectors[track] + sector;
		return bits[n >> 3] & (1 << (n & 7));
	}

	void insert(int track, int sector)
	{
		int n = accum_num_sectors[track] + sector;
		bits[n >> 3] |= 1 << (n & 7);
	}

private:
	uint8 bits[NUM_SECTORS_40 / 8];
};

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

	uint8 Open(int channel, const uint8 *name, int name_len) override;
	uint8 Close(int channel) override;
	uint8 Read(int channel, uint8 &byte) override;
	uint8 Write(int channel, uint8 byte, bool eoi) override;
	void Reset() override;

	bool change_image(const char *path);
	void close_image();
	void close_all_channels() override;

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

	void open_file(int channel, const uint8 *name, int name_len);
	void open_file_ts(int channel, int track, int sector);
	void create_file(int channel, const uint8 *name, int name_len, int type, bool overwrite);
	bool alloc_dir_entry(int &track, int &sector, int &entry);
	void open_directory(const uint8 *pattern, int pattern_len);
	void open_direct(int channel, const uint8 *name, int name_len);
	bool next_dir_sector(DirChain &chain);
	bool find_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry, bool cont);
	bool find_first_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry);
	bool find_next_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry);
	bool follow_chain(int &track, int &sector, int &num_blocks, uint8 *buffer);
	void close_write_channel(channel_desc &c);
	void abandon_replacement(channel_desc &c);
	bool flush_bam();
	int alloc_buffer(int want);
	uint8 *buffer(int n) { return ram + BUFFER_BASE + n * SECTOR_SIZE; }
	void free_buffer(int n);
	channel_desc *open_buffer(int channel, int want, int mode);
	bool valid_bam_block(int track, int sector) const;
	uint8 *dir_entry(int entry);

	FILE *the_file;
	image_file_desc desc;
	bool write_protected;

	uint8 ram[DRIVE_RAM];          // buffers 0..3 at $300..$600, the BAM copy at $700
	uint8 dir[SECTOR_SIZE + 2];    // directory sector being worked on (room to clear entry 7)
	BAM bam;                       // over the copy at $700
	bool bam_dirty;

	channel_desc ch[NUM_CHANNELS];
	bool buf_free[NUM_BUFFERS];

	// Position of the directory search, for continued searches
	DirChain search;
	int search_entry;
	bool search_failed;            // the last search ended on a bad link or a read failure
};

#endif
