// GCR disk layer: image opening, GCR encoding of the 35 tracks with the image's error bytes, head
// movement, sector writes and track formatting for the processor-level 1541, held in a copy of
// the image that replaces the file as a whole when the drive rests.
#include "1541job.h"

#include "1541hostfiles.h"
#include "Prefs.h"

#include <new>

#include <fat.h>

// 5-bit code of each nibble
static const uint8 gcr_table[16] = {
	0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17, 0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15
};

// Offsets in the 354 GCR bytes of a sector
const int GCR_HEADER = 1;
const int GCR_HEADER_GAP = 11;
const int GCR_DATA_SYNC = 20;
const int GCR_DATA = 21;
const int GCR_DATA_GAP = 346;

// Block IDs of the header and the data block
const uint8 HEADER_BLOCK_ID = 0x08;
const uint8 DATA_BLOCK_ID = 0x07;

// Error bytes of a D64 (low four bits) that change what the head reads
enum {
	JOB_ERR_OK = 1,
	JOB_ERR_NO_HEADER = 2,
	JOB_ERR_NO_SYNC = 3,
	JOB_ERR_NO_DATA_BLOCK = 4,
	JOB_ERR_DATA_CHECKSUM = 5,
	JOB_ERR_HEADER_CHECKSUM = 9,
	JOB_ERR_DISK_ID = 11
};

const uint16 MAX_BUFFER_ADR = 0x700;

// DOS variables of the write and format jobs in drive RAM
const uint16 DOS_BUFFER_PTR = 0x30;
const uint16 DOS_JOB_TRACK = 0x18;
const uint16 DOS_JOB_SECTOR = 0x19;
const uint16 DOS_FORMAT_TRACK = 0x51;
const uint16 DOS_DRIVE_ID = 0x12;
const uint16 DOS_ID_INDEX = 0x3d;

// 40 bits packed most significant first
void gcr_conv4(const uint8 *from, uint8 *to)
{
	uint64 bits = 0;
	for (int i = 0; i < 4; i++)
		bits = (bits << 10) | (gcr_table[from[i] >> 4] << 5) | gcr_table[from[i] & 0x0f];
	for (int i = 0; i < 5; i++)
		to[i] = bits >> (32 - 8 * i);
}

// What the head reads while there is no GCR buffer: $55 everywhere, no SYNC, as a drive without a disk
static const uint8 no_surface[1] = { 0x55 };

Job1541::Job1541(uint8 *ram1541)
	: ram(ram1541), proc_drive(false), held(nullptr), held_size(0), unsaved(false), write_due(false),
	  gcr_data(nullptr), write_protected(false), disk_changed(true)
{
	image_path[0] = 0;
	set_head(MIN_HALFTRACK);
}

Job1541::~Job1541()
{
	close_d64_file();
	free_surface();
}

// The GCR buffer exists only while the processor-level drive is on
void Job1541::NewPrefs(const Prefs *prefs)
{
	if (!prefs->Emul1541Proc) {
		close_d64_file();
		free_surface();
	} else if (!proc_drive) {
		alloc_surface();
		open_d64_file(prefs->DrivePath[0]);
	} else if (strcmp(image_path, prefs->DrivePath[0]) != 0) {
		open_d64_file(prefs->DrivePath[0]);
		disk_changed = true;
	}
	proc_drive = prefs->Emul1541Proc;
	snprintf(image_path, sizeof(image_path), "%s", prefs->DrivePath[0]);
}

// The GCR buffer under the head, which stays on its half-track; open_d64_file fills it. Out of
// memory the head goes on reading no surface.
void Job1541::alloc_surface()
{
	if (!gcr_data)
		gcr_data = new (std::nothrow) uint8[GCR_DISK_SIZE];
	set_head(current_halftrack);
}

void Job1541::free_surface()
{
	delete[] gcr_data;
	gcr_data = nullptr;
	set_head(current_halftrack);
}

// Opens the image read-write, else read-only, and converts its first 35 tracks to GCR. The block
// layer decides which files are images, so this drive takes exactly those the image drive takes.
// Without a usable image the surface stays $55 everywhere: no SYNC, so the DOS reports its read
// errors. Without a GCR buffer no image is opened.
void Job1541::open_d64_file(const char *filepath)
{
	close_d64_file();
	if (!gcr_data)
		return;
	memset(gcr_data, 0x55, GCR_DISK_SIZE);
	snprintf(image_path, sizeof(image_path), "%s", filepath);
	bool ok = image.Open(filepath);
	write_protected = image.IsWriteProtected();
	if (ok)
		disk2gcr();
}

void Job1541::close_d64_file()
{
	Flush();
	delete[] held;
	held = nullptr;
	held_size = 0;
	unsaved = write_due = false;
	image.Close();
}

// The copy of the image file that takes the DOS's writes; false if it cannot be made
bool Job1541::hold_image()
{
	if (held != nullptr)
		return true;
	FILE *f = image.File();
	if (f == nullptr || fseek(f, 0, SEEK_END) != 0)
		return false;
	long size = ftell(f);
	if (size <= 0 || fseek(f, 0, SEEK_SET) != 0)
		return false;
	held = new (std::nothrow) uint8[size];
	if (held == nullptr)
		return false;
	if (fread(held, 1, size, f) != size_t(size)) {
		delete[] held;
		held = nullptr;
		return false;
	}
	held_size = size;
	return true;
}

void Job1541::DriveResting()
{
	if (write_due)
		Flush();
}

// A failed write-back keeps the copy and the old file; it is tried again after the next write
// and at the end
void Job1541::Flush()
{
	write_due = false;
	if (unsaved && write_image_file())
		unsaved = false;
}

// The copy, with the error bytes as the DOS left them, written to a temporary file that then
// replaces the image file (closed meanwhile, as the card replaces no open file)
bool Job1541::write_image_file()
{
	if (image.desc.type == TYPE_D64 && image.desc.has_error_info) {
		long sectors = accum_num_sectors[image.desc.num_tracks] + num_sectors[image.desc.num_tracks];
		if (sectors * (SECTOR_SIZE + 1) == held_size)
			memcpy(held + sectors * SECTOR_SIZE, image.desc.error_info, sectors);
	}
	char temp[256];
	if (!save_temp_path(temp, sizeof(temp), image_path))
		return false;
	FILE *f = fopen(temp, "wb");
	if (f == nullptr)
		return false;
	bool ok = fwrite(held, 1, held_size, f) == size_t(held_size);
	if (fclose(f) != 0)
		ok = false;
	image_file_desc desc = image.desc;
	image.Close();
	if (!ok || rename(temp, image_path) != 0) {
		remove(temp);
		ok = false;
	}
	image.Open(image_path);
	image.desc = desc;
	return ok;
}

// A sector of the tracks under the head
bool Job1541::on_surface(int track, int sector) const
{
	return track >= 1 && track <= JOB_NUM_TRACKS && sector >= 0 && sector < sectors_per_track(image.desc, track);
}

// The sector's bytes whatever its error byte says: the error shows on the GCR surface instead
bool Job1541::read_sector(int track, int sector, uint8 *buffer)
{
	if (!on_surface(track, sector))
		return false;
	if (held == nullptr)
		return image.ReadBlock(track, sector, buffer);
	memcpy(buffer, held + offset_from_ts(image.desc, track, sector), SECTOR_SIZE);
	return true;
}

// Into the copy; a write-protected image takes nothing
bool Job1541::write_sector(int track, int sector, const uint8 *buffer)
{
	if (!image.IsOpen() || write_protected || !on_surface(track, sector) || !hold_image())
		return false;
	memcpy(held + offset_from_ts(image.desc, track, sector), buffer, SECTOR_SIZE);
	unsaved = write_due = true;
	return true;
}

// SYNC, header block, gap, SYNC, data block, gap. The sector's error byte spoils the surface the
// way a damaged disk shows it to the DOS: no header (20), no SYNC (21; the DOS reports it when a
// whole track has none), a wrong data block ID (22), a wrong data checksum (23), a wrong header
// checksum (27) or another disk ID in the header (29).
void Job1541::sector2gcr(int track, int sector)
{
	uint8 block[260];
	if (!read_sector(track, sector, block + 1))
		return;

	uint8 *p = gcr_data + (track - 1) * GCR_TRACK_SIZE + sector * GCR_SECTOR_SIZE;
	uint8 error = *error_info_for_sector(image.desc, track, sector) & 0x0f;

	uint8 h_id1 = image.desc.id1, h_id2 = image.desc.id2;
	if (error == JOB_ERR_DISK_ID) {
		h_id1 ^= 0xff;
		h_id2 ^= 0xff;
	}
	uint8 h_sum = sector ^ track ^ h_id2 ^ h_id1;
	if (error == JOB_ERR_HEADER_CHECKSUM)
		h_sum ^= 0xff;
	uint8 header[8] = { HEADER_BLOCK_ID, h_sum, static_cast<uint8>(sector), static_cast<uint8>(track), h_id2, h_id1,
		0x0f, 0x0f };
	p[0] = 0xff;
	gcr_conv4(header, p + GCR_HEADER);
	gcr_conv4(header + 4, p + GCR_HEADER + 5);
	memset(p + GCR_HEADER_GAP, 0x55, GCR_DATA_SYNC - GCR_HEADER_GAP);

	uint8 sum = 0;
	for (int i = 1; i <= 256; i++)
		sum ^= block[i];
	// Another ID whose GCR form does not begin like a header block, so no header is seen in it
	block[0] = error == JOB_ERR_NO_DATA_BLOCK ? DATA_BLOCK_ID ^ 0xff : DATA_BLOCK_ID;
	block[257] = error == JOB_ERR_DATA_CHECKSUM ? sum ^ 0xff : sum;
	block[258] = block[259] = 0;
	p[GCR_DATA_SYNC] = 0xff;
	for (int i = 0; i < 65; i++)
		gcr_conv4(block + 4 * i, p + GCR_DATA + 5 * i);
	memset(p + GCR_DATA_GAP, 0x55, GCR_SECTOR_SIZE - GCR_DATA_GAP);

	if (error == JOB_ERR_NO_HEADER)
		memset(p, 0x55, GCR_HEADER_GAP);
	if (error == JOB_ERR_NO_SYNC)
		p[0] = p[GCR_DATA_SYNC] = 0x55;
}

void Job1541::disk2gcr()
{
	for (int track = 1; track <= JOB_NUM_TRACKS; track++)
		for (int sector = 0; sector < num_sectors[track]; sector++)
			sector2gcr(track, sector);
}

// The read position restarts at the beginning of the track under the head
void Job1541::set_head(int halftrack)
{
	current_halftrack = halftrack;
	int track = halftrack / 2;
	if (gcr_data) {
		gcr_track_start = gcr_data + track_offset(track);
		gcr_track_end = gcr_track_start + num_sectors[track] * GCR_SECTOR_SIZE;
	} else {
		gcr_track_start = no_surface;
		gcr_track_end = no_surface + sizeof(no_surface);
	}
	gcr_ptr = gcr_track_start;
}

void Job1541::MoveHeadIn()
{
	if (current_halftrack == MAX_HALFTRACK)
		return;
	set_head(current_halftrack + 1);
	printf("Head move %d\n", current_halftrack);
}

void Job1541::MoveHeadOut()
{
	if (current_halftrack == MIN_HALFTRACK)
		return;
	set_head(current_halftrack - 1);
	printf("Head move %d\n", current_halftrack);
}

void Job1541::GetState(Job1541State *state)
{
	state->current_halftrack = current_halftrack;
	state->gcr_ptr = track_offset(current_halftrack / 2) + (gcr_ptr - gcr_track_start);
	state->write_protected = write_protected;
	state->disk_changed = disk_changed;
}

// A head position from outside is kept to the reachable half-tracks and the read position to the
// track under the head
void Job1541::SetState(Job1541State *state)
{
	int halftrack = state->current_halftrack;
	if (halftrack < MIN_HALFTRACK)
		halftrack = MIN_HALFTRACK;
	else if (halftrack > MAX_HALFTRACK)
		halftrack = MAX_HALFTRACK;
	set_head(halftrack);
	uint32 start = track_offset(halftrack / 2);
	if (gcr_data && state->gcr_ptr >= start && state->gcr_ptr < start + (gcr_track_end - gcr_track_start))
		gcr_ptr = gcr_data + state->gcr_ptr;
	write_protected = state->write_protected;
	disk_changed = state->disk_changed;
}

// The sector the DOS has prepared: buffer address at $30/$31, track at $18, sector at $19
void Job1541::WriteSector()
{
	uint16 buffer = ram[DOS_BUFFER_PTR] | (ram[DOS_BUFFER_PTR + 1] << 8);
	int track = ram[DOS_JOB_TRACK];
	int sector = ram[DOS_JOB_SECTOR];
	if (buffer > MAX_BUFFER_ADR || !image.IsOpen() || !on_surface(track, sector))
		return;
	// The DOS writes only once it has found the header: a new data block has no data error left
	uint8 &error = *error_info_for_sector(image.desc, track, sector);
	if ((error & 0x0f) == JOB_ERR_NO_DATA_BLOCK || (error & 0x0f) == JOB_ERR_DATA_CHECKSUM)
		error = JOB_ERR_OK;
	write_sector(track, sector, ram + buffer);
	sector2gcr(track, sector);
}

// Formats the track at $51 with the disk ID the DOS holds for the drive
void Job1541::FormatTrack()
{
	int track = ram[DOS_FORMAT_TRACK];
	int d = ram[DOS_ID_INDEX];
	image.desc.id1 = ram[DOS_DRIVE_ID + d];
	image.desc.id2 = ram[DOS_DRIVE_ID + 1 + d];
	if (!image.IsOpen() || !on_surface(track, 0))
		return;

	uint8 pattern[SECTOR_SIZE];
	pattern[0] = 0x4b;
	memset(pattern + 1, 0x01, SECTOR_SIZE - 1);
	// A formatted track has no errors left
	memset(error_info_for_sector(image.desc, track, 0), JOB_ERR_OK, num_sectors[track]);
	for (int sector = 0; sector < num_sectors[track]; sector++) {
		write_sector(track, sector, pattern);
		sector2gcr(track, sector);
	}
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void job_record(Coder &c, State &s)
{
	c.u32(s.current_halftrack);
	c.u32(s.gcr_ptr);
	c.flag(s.write_protected);
	c.flag(s.disk_changed);
}

void Job1541State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	job_record(w, *this);
}

void Job1541State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	job_record(r, *this);
}
