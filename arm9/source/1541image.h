// Disk image files (D64, X64): their formats and geometry, the block layer over an open file,
// formatting, and the open image that the image drive and the processor-level drive share.
#ifndef C1541IMAGE_H
#define C1541IMAGE_H

#include "1541drive.h"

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

// Formatting: a low-level format rewrites every sector of tracks 1..35, a quick one only the BAM
// and the first directory sector (keeping the sectors and the ID in the BAM sector's place)
bool format_image(FILE *f, image_file_desc &desc, bool lowlevel, uint8 id1, uint8 id2, const uint8 *disk_name, int disk_name_len);
bool write_back_error_info(FILE *f, const image_file_desc &desc);

// A new empty 35-track D64 (for the front end)
bool CreateImageFile(const char *path);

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

// An image file opened for a drive: read-write where the card allows it, else write-protected
class DiskImage {
public:
	DiskImage() = default;
	~DiskImage() { Close(); }
	DiskImage(const DiskImage &) = delete;
	DiskImage &operator=(const DiskImage &) = delete;

	// False if the file cannot be opened or is no disk image
	bool Open(const char *path);
	void Close();

	bool IsOpen() const { return file != nullptr; }
	bool IsWriteProtected() const { return write_protected; }
	FILE *File() const { return file; }

	// The sector with the DOS error its error byte stands for (ERR_NOTREADY without a file)
	int ReadSector(int track, int sector, uint8 *buffer) { return read_sector(file, desc, track, sector, buffer); }
	// The sector's 256 bytes whatever its error byte says; false without a file or outside the image
	bool ReadBlock(int track, int sector, uint8 *buffer) const
	{
		return file != nullptr && read_block(file, desc, track, sector, buffer);
	}
	// A DOS error; the sector reaches the card at once
	int WriteSector(int track, int sector, const uint8 *buffer);
	// Everything written so far is on the card: the data, then the FATs, then the directory entry
	bool Commit();

	image_file_desc desc = {};	// geometry, disk ID and error bytes

private:
	FILE *file = nullptr;
	bool write_protected = false;
};

#endif
