// Disk image files (D64, X64): their formats and geometry, the block layer over an open file,
// formatting, and the open image that the image drive and the processor-level drive share.
#include "1541image.h"

#include "1541bam.h"
#include "1541hostfiles.h"

#include <fat.h>

// Sectors of each track, and sectors before it (track 0 is empty)
const int num_sectors[NUM_TRACKS_40 + 1] = {
	0,
	21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
	19, 19, 19, 19, 19, 19, 19,
	18, 18, 18, 18, 18, 18,
	17, 17, 17, 17, 17, 17, 17, 17, 17, 17
};

// Each entry is the entry before it plus that track's sector count, so both tables must change
// together: track 18 starts at 17 * 21 = 357, and all 40 tracks hold 751 + 17 = 768 sectors.
const int accum_num_sectors[NUM_TRACKS_40 + 1] = {
	0,
	0, 21, 42, 63, 84, 105, 126, 147, 168, 189, 210, 231, 252, 273, 294, 315, 336,
	357, 376, 395, 414, 433, 452, 471,
	490, 508, 526, 544, 562, 580,
	598, 615, 632, 649, 666, 683, 700, 717, 734, 751
};

// DOS message of each error byte (low four bits)
static const int conv_job_error[16] = {
	ERR_OK, ERR_OK, ERR_READ20, ERR_READ21, ERR_READ22, ERR_READ23, ERR_READ24, ERR_WRITE25,
	ERR_WRITEPROTECT, ERR_READ27, ERR_WRITE28, ERR_DISKID, ERR_OK, ERR_OK, ERR_OK, ERR_NOTREADY
};

static const uint8 x64_signature[6] = {0x43, 0x15, 0x41, 0x64, 0x01, 0x02};


/*
 *  Image files
 */

static bool is_d64_size(long size)
{
	// A D64 file carries no signature, so only its exact length identifies it.
	return size == D64_SIZE_35 || size == D64_SIZE_35_ERR || size == D64_SIZE_40 || size == D64_SIZE_40_ERR;
}

static bool is_x64_header(const uint8 *header)
{
	return memcmp(header, x64_signature, sizeof(x64_signature)) == 0;
}

// The header is looked at only when the size does not decide, and must then hold at least the six
// signature bytes.
bool IsImageFile(const char *, const uint8 *header, long size)
{
	return is_d64_size(size) || is_x64_header(header);
}

static long file_size(FILE *f)
{
	// Leaves the file positioned at its end, so whoever reads next has to seek first, as read_at
	// does.
	if (fseek(f, 0, SEEK_END) != 0)
		return -1;
	return ftell(f);
}

static bool read_at(FILE *f, long offset, uint8 *buffer, size_t len)
{
	return fseek(f, offset, SEEK_SET) == 0 && fread(buffer, 1, len, f) == len;
}

bool parse_image_file(FILE *f, image_file_desc &desc)
{
	uint8 header[X64_HEADER_SIZE];
	memset(header, 0, sizeof(header));
	long size = file_size(f);
	if (size < 0)
		return false;
	// The signature goes before the size: a file that carries it is never tried as a D64, even if
	// parse_x64_file then refuses it.
	if (size >= X64_HEADER_SIZE && read_at(f, 0, header, sizeof(header)) && is_x64_header(header))
		return parse_x64_file(f, desc);
	if (is_d64_size(size))
		return parse_d64_file(f, desc, false);
	if (size == D64_SIZE_35_ID)
		return parse_d64_file(f, desc, true);
	return false;
}

// On failure desc may already be partly overwritten, so it counts only after true.
bool parse_d64_file(FILE *f, image_file_desc &desc, bool has_header_id)
{
	long size = file_size(f);
	if (!(is_d64_size(size) || (has_header_id && size == D64_SIZE_35_ID)))
		return false;

	desc.header_size = 0;
	desc.type = has_header_id ? TYPE_ED64 : TYPE_D64;
	desc.num_tracks = (size == D64_SIZE_40 || size == D64_SIZE_40_ERR) ? NUM_TRACKS_40 : NUM_TRACKS_35;

	uint8 id[2];
	// The ID comes from the last two bytes of the file if it has one appended, else from the BAM
	// sector.
	long id_offset = has_header_id ? size - 2 : BAM_OFFSET + BAM_DISK_ID;
	if (!read_at(f, id_offset, id, 2))
		return false;
	desc.id1 = id[0];
	desc.id2 = id[1];

	// Error byte 1 maps to ERR_OK in conv_job_error, so without stored error bytes every sector
	// reads as good.
	memset(desc.error_info, 1, sizeof(desc.error_info));
	desc.has_error_info = false;
	if (size == D64_SIZE_35_ERR) {
		if (!read_at(f, D64_SIZE_35, desc.error_info, NUM_SECTORS_35))
			return false;
		desc.has_error_info = true;
	} else if (size == D64_SIZE_40_ERR) {
		if (!read_at(f, D64_SIZE_40, desc.error_info, NUM_SECTORS_40))
			return false;
		desc.has_error_info = true;
	}
	return true;
}

// An X64 file must hold all sectors of the tracks its header announces
bool parse_x64_file(FILE *f, image_file_desc &desc)
{
	uint8 header[X64_HEADER_SIZE];
	long size = file_size(f);
	if (size < X64_HEADER_SIZE || !read_at(f, 0, header, sizeof(header)) || !is_x64_header(header))
		return false;

	int tracks = header[7];
	// This range check also keeps the table lookups below within their bounds.
	if (tracks < NUM_TRACKS_35 || tracks > NUM_TRACKS_40)
		return false;
	// The size needed runs to the end of the last track, for 35 tracks 666 + 17 = 683 sectors
	// behind the header. A longer file is accepted.
	if (size < X64_HEADER_SIZE + long(accum_num_sectors[tracks] + num_sectors[tracks]) * SECTOR_SIZE)
		return false;

	desc.type = TYPE_X64;
	desc.header_size = X64_HEADER_SIZE;
	desc.num_tracks = tracks;

	uint8 id[2];
	if (!read_at(f, X64_HEADER_SIZE + BAM_OFFSET + BAM_DISK_ID, id, 2))
		return false;
	desc.id1 = id[0];
	desc.id2 = id[1];

	memset(desc.error_info, 1, sizeof(desc.error_info));
	desc.has_error_info = false;
	return true;
}



/*
 *  Sectors
 */

int sectors_per_track(const image_file_desc &desc, int track)
{
	// Returning 0 for a bad track makes every sector number out of range, which is how the
	// functions below reject tracks as well as sectors.
	if (track < 1 || track > desc.num_tracks || track > NUM_TRACKS_40)
		return 0;
	return num_sectors[track];
}

uint8 *error_info_for_sector(image_file_desc &desc, int track, int sector)
{
	if (sector < 0 || sector >= sectors_per_track(desc, track))
		return nullptr;
	return desc.error_info + accum_num_sectors[track] + sector;
}

long offset_from_ts(const image_file_desc &desc, int track, int sector)
{
	if (sector < 0 || sector >= sectors_per_track(desc, track))
		return -1;
	// Track 18, sector 1 is block 357 + 1 = 358, counted from behind the header.
	return desc.header_size + long(accum_num_sectors[track] + sector) * SECTOR_SIZE;
}

bool read_block(FILE *f, const image_file_desc &desc, int track, int sector, uint8 *buffer)
{
	long offset = offset_from_ts(desc, track, sector);
	return offset >= 0 && read_at(f, offset, buffer, SECTOR_SIZE);
}

int read_sector(FILE *f, image_file_desc &desc, int track, int sector, uint8 *buffer)
{
	// Checked first, so a bad address is reported even with no file open, and the error byte
	// looked up at the end is known to exist.
	if (offset_from_ts(desc, track, sector) < 0)
		return ERR_ILLEGALTS;
	if (f == nullptr)
		return ERR_NOTREADY;
	if (!read_block(f, desc, track, sector, buffer))
		return ERR_READ22;
	// The buffer holds the sector's data even when its error byte yields an error; a byte of 5,
	// for example, returns ERR_READ23.
	return conv_job_error[*error_info_for_sector(desc, track, sector) & 0x0f];
}

int write_sector(FILE *f, const image_file_desc &desc, int track, int sector, const uint8 *buffer)
{
	long offset = offset_from_ts(desc, track, sector);
	if (offset < 0)
		return ERR_ILLEGALTS;
	if (f == nullptr)
		return ERR_NOTREADY;
	if (fseek(f, offset, SEEK_SET) != 0 || fwrite(buffer, 1, SECTOR_SIZE, f) != SECTOR_SIZE)
		return ERR_WRITE25;
	return ERR_OK;
}



/*
 *  Formatting
 */

bool write_back_error_info(FILE *f, const image_file_desc &desc)
{
	if (desc.type != TYPE_D64 || !desc.has_error_info)
		return true;
	// There is one error byte per sector, stored right behind the last sector, so the sector count
	// gives both the length and the offset. Nothing to store counts as success.
	size_t len = accum_num_sectors[desc.num_tracks] + num_sectors[desc.num_tracks];
	long offset = long(len) * SECTOR_SIZE;
	return fseek(f, offset, SEEK_SET) == 0 && fwrite(desc.error_info, 1, len, f) == len;
}

bool format_image(FILE *f, image_file_desc &desc, bool lowlevel, uint8 id1, uint8 id2, const uint8 *disk_name, int disk_name_len)
{
	uint8 buf[SECTOR_SIZE];

	if (lowlevel) {
		memset(buf, 1, sizeof(buf));
		// Ascending order lets a newly created file simply grow at its end.
		for (int track = 1; track <= BAM_NUM_TRACKS; track++) {
			// The buffer is reused, so this first byte stays for all tracks from 2 on, while track
			// 1 is filled with 1 throughout.
			if (track == 2)
				buf[0] = 0x4b;
			for (int sector = 0; sector < num_sectors[track]; sector++)
				if (write_sector(f, desc, track, sector, buf) != ERR_OK)
					return false;
		}
		// The rewritten sectors are good again, so their old errors are cleared in memory and,
		// where the image stores them, in the file.
		memset(desc.error_info, 1, sizeof(desc.error_info));
		if (!write_back_error_info(f, desc))
			return false;
		memset(buf, 0, sizeof(buf));
	} else {
		// Without the low-level pass the old BAM sector is the starting point, and an error
		// reading it ends the formatting.
		if (sectors_per_track(desc, DIR_TRACK) == 0 || read_sector(f, desc, DIR_TRACK, 0, buf) != ERR_OK)
			return false;
	}

	// BAM of an empty disk, the BAM sector and the first directory sector in use
	buf[0] = DIR_TRACK;
	buf[1] = 1;
	buf[2] = 0x41;
	BAM bam(buf, desc.num_tracks);
	// Clear has to come before the two Allocate calls, or it would free their sectors again.
	bam.Clear();
	bam.Allocate(DIR_TRACK, 0);
	bam.Allocate(DIR_TRACK, 1);
	bam.SetHeader(disk_name, disk_name_len, id1, id2);
	if (write_sector(f, desc, DIR_TRACK, 0, buf) != ERR_OK)
		return false;
	desc.id1 = id1;
	desc.id2 = id2;

	memset(buf, 0, sizeof(buf));
	// Link track 0 marks the last directory sector, and the zeros behind it are empty entries.
	buf[1] = 0xff;
	return write_sector(f, desc, DIR_TRACK, 1, buf) == ERR_OK;
}


// Disk ID of new images
static const uint8 NEW_IMAGE_ID1 = '0';
static const uint8 NEW_IMAGE_ID2 = '1';

bool CreateImageFile(const char *path)
{
	// This empties a file already at that path, and a failure below removes it.
	FILE *f = fopen(path, "wb");
	if (f == nullptr)
		return false;

	image_file_desc desc;
	// The new file has nothing to parse yet, so the geometry that format_image relies on is set by
	// hand.
	desc.type = TYPE_D64;
	desc.header_size = 0;
	desc.num_tracks = NUM_TRACKS_35;
	desc.id1 = NEW_IMAGE_ID1;
	desc.id2 = NEW_IMAGE_ID2;
	memset(desc.error_info, 1, sizeof(desc.error_info));
	desc.has_error_info = false;

	static const uint8 name[] = "D64 FILE";
	bool ok = format_image(f, desc, true, NEW_IMAGE_ID1, NEW_IMAGE_ID2, name, 8);
	// Buffered data may reach the card only here, so a failed close also means a failed image.
	if (fclose(f) != 0)
		ok = false;
	if (!ok)
		remove(path);
	return ok;
}


/*
 *  The open image
 */

bool DiskImage::Open(const char *path)
{
	// The old image is closed even if the new one cannot be opened; a null path therefore just
	// closes.
	Close();
	if (path == nullptr)
		return false;
	// What a cut-off write-back of this image left beside it
	char temp[256];
	if (save_temp_path(temp, sizeof(temp), path))
		remove(temp);
	write_protected = false;
	// Mode "rb+" neither creates nor empties the file; if it is refused, the image is opened for
	// reading only.
	file = fopen(path, "rb+");
	if (file == nullptr) {
		write_protected = true;
		file = fopen(path, "rb");
	}
	if (file == nullptr)
		return false;
	if (!parse_image_file(file, desc)) {
		Close();
		return false;
	}
	return true;
}

void DiskImage::Close()
{
	if (file == nullptr)
		return;
	fclose(file);
	file = nullptr;
}

int DiskImage::WriteSector(int track, int sector, const uint8 *buffer)
{
	int error = write_sector(file, desc, track, sector, buffer);
	// With no file open the error is already ERR_NOTREADY, so fflush is never given a null
	// pointer, which would flush every open stream.
	if (error == ERR_OK && fflush(file) != 0)
		error = ERR_WRITE25;
	return error;
}

// With no image open there is nothing to commit, which counts as success.
bool DiskImage::Commit()
{
	return file == nullptr || fatCommit(file) == 0;
}
