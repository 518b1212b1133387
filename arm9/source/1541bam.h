// The block availability map: allocating, freeing and counting the blocks of a disk in the BAM
// sector, and where the DOS puts the next block of a file or of the directory.
#ifndef C1541BAM_H
#define C1541BAM_H

#include "1541image.h"

// The BAM sector: link to the directory, four bytes per track (free count, three bitmap bytes),
// the disk name padded with $A0, the disk ID and the DOS type
const int BAM_ENTRIES = 0x04;
const int BAM_DISK_NAME = 0x90;
const int BAM_DISK_ID = 0xa2;
const int BAM_DOS_TYPE = 0xa5;
const int BAM_HEADER_END = 0xa7;   // name, ID and DOS type as the directory header shows them
const int BAM_NUM_TRACKS = (BAM_DISK_NAME - BAM_ENTRIES) / 4;   // tracks 1..35 have entries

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
	// Allocates the next free block for a file (interleave 10) or the directory (interleave 3)
	// after the one in track/sector, searching outward from the directory track; the DOS error
	// when there is none (track and sector then 0)
	int AllocateNext(int &track, int &sector, int interleave);

	const uint8 *DiskName() const { return p + BAM_DISK_NAME; }
	uint8 ID1() const { return p[BAM_DISK_ID]; }
	uint8 ID2() const { return p[BAM_DISK_ID + 1]; }
	void SetHeader(const uint8 *name, int name_len, uint8 id1, uint8 id2);

private:
	uint8 *entry(int track) const { return p + BAM_ENTRIES + 4 * (track - 1); }

	uint8 *p;
	int tracks;
};

// Clears the map of a 35-track BAM sector
void clear_bam(uint8 *bam);

#endif
