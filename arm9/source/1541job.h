// GCR disk layer of the processor-level 1541: the disk image as the read head sees it.
#ifndef JOB1541_H
#define JOB1541_H

#include "1541image.h"

class Prefs;

// Disk head state for snapshots
struct Job1541State {
	int32 current_halftrack;
	uint32 gcr_ptr;
	bool write_protected;
	bool disk_changed;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 12;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
};

// The head reaches tracks 1..35; the image itself is read through the block layer of 1541image
const int JOB_NUM_TRACKS = NUM_TRACKS_35;

// GCR layout: each sector takes 354 bytes, each track the room of 21 sectors
const int GCR_SECTOR_SIZE = 354;
const int GCR_TRACK_SIZE = 7434;
const int GCR_DISK_SIZE = GCR_TRACK_SIZE * JOB_NUM_TRACKS;

// Head positions in half-tracks (track = half-track / 2)
const int MIN_HALFTRACK = 2;
const int MAX_HALFTRACK = 70;

// Converts 4 bytes into their 5 GCR bytes
void gcr_conv4(const uint8 *from, uint8 *to);

class Job1541 {
public:
	// No disk until NewPrefs turns the processor-level drive on
	Job1541(uint8 *ram1541);
	~Job1541();

	void NewPrefs(const Prefs *prefs);
	void GetState(Job1541State *state);
	void SetState(Job1541State *state);
	void MoveHeadIn();
	void MoveHeadOut();
	bool SyncFound();
	uint8 ReadGCRByte();
	uint8 WPState();
	void WriteSector();
	void FormatTrack();
	// The DOS waits in its idle loop with the motor off: its work is done, and what it wrote
	// since it last rested reaches the card
	void DriveResting();
	// Writes what the DOS wrote back to the image file at once: the whole file anew beside it,
	// which then takes its place, so that the card holds the disk as it was before or after
	void Flush();

	bool read_sector(int track, int sector, uint8 *buffer);
	bool write_sector(int track, int sector, const uint8 *buffer);

private:
	void alloc_surface();
	void free_surface();
	void open_d64_file(const char *filepath);
	void close_d64_file();
	bool hold_image();
	bool write_image_file();
	bool on_surface(int track, int sector) const;
	void sector2gcr(int track, int sector);
	void disk2gcr();
	void set_head(int halftrack);
	static long track_offset(int track) { return (track - 1) * GCR_TRACK_SIZE; }
	void advance()
	{
		if (++gcr_ptr == gcr_track_end)
			gcr_ptr = gcr_track_start;
	}

	uint8 *ram;
	bool proc_drive;	// the processor-level drive is on
	char image_path[256];	// drive 8's path as NewPrefs last gave it
	DiskImage image;
	// The DOS's writes are held in a copy of the whole image file, made at the first write; the
	// card gets them when the drive rests, at an image change and at the end
	uint8 *held;
	long held_size;
	bool unsaved;	// the copy differs from the file
	bool write_due;	// written to since the last write-back
	uint8 *gcr_data;	// only while the processor-level drive is on
	const uint8 *gcr_ptr;
	const uint8 *gcr_track_start, *gcr_track_end;
	int current_halftrack;
	bool write_protected;
	bool disk_changed;
};

// A SYNC mark ($FF) holds the head; any other byte passes under it
inline bool Job1541::SyncFound()
{
	if (*gcr_ptr == 0xff)
		return true;
	advance();
	return false;
}

inline uint8 Job1541::ReadGCRByte()
{
	uint8 byte = *gcr_ptr;
	advance();
	return byte;
}

// Write-protect sense for VIA 2 port B bit 4; a new disk shows the opposite once
inline uint8 Job1541::WPState()
{
	if (disk_changed) {
		disk_changed = false;
		return write_protected ? 0x10 : 0x00;
	}
	return write_protected ? 0x00 : 0x10;
}

#endif
