// The block availability map: allocating, freeing and counting the blocks of a disk in the BAM
// sector, and where the DOS puts the next block of a file or of the directory.
#include "1541bam.h"

// A format pads the disk name, ID and DOS type with $A0 up to here
const int BAM_PADDING_END = 0xab;

int BAM::BlocksFree() const
{
	int n = 0;
	for (int track = 1; track <= tracks; track++)
		if (track != DIR_TRACK)
			n += FreeOnTrack(track);
	return n;
}

bool BAM::Allocate(int track, int sector)
{
	if (!IsFree(track, sector))
		return false;
	entry(track)[1 + (sector >> 3)] &= ~(1 << (sector & 7));
	entry(track)[0]--;
	return true;
}

void BAM::Free(int track, int sector)
{
	if (!Covers(track, sector) || IsFree(track, sector))
		return;
	entry(track)[1 + (sector >> 3)] |= 1 << (sector & 7);
	entry(track)[0]++;
}

void BAM::Clear()
{
	for (int track = 1; track <= tracks; track++) {
		uint8 *e = entry(track);
		int n = num_sectors[track];
		e[0] = n;
		e[1] = 0xff;
		e[2] = 0xff;
		e[3] = (1 << (n - 16)) - 1;
	}
}

// The name padded with $A0 up to the DOS type "2A", as a format writes them
void BAM::SetHeader(const uint8 *name, int name_len, uint8 id1, uint8 id2)
{
	memset(p + BAM_DISK_NAME, 0xa0, BAM_PADDING_END - BAM_DISK_NAME);
	put_name(p + BAM_DISK_NAME, name, name_len);
	p[BAM_DISK_ID] = id1;
	p[BAM_DISK_ID + 1] = id2;
	p[BAM_DOS_TYPE] = '2';
	p[BAM_DOS_TYPE + 1] = 'A';
}

// The track with a free block nearest the directory track on the side of `track`, then on the
// other side; the directory track itself only for the directory
int BAM::AllocateNext(int &track, int &sector, int interleave)
{
	int t = track, s = sector;
	bool side_changed = false;
	while (FreeOnTrack(t) == 0) {
		if (t == DIR_TRACK) {
			track = sector = 0;
			return ERR_DISKFULL;
		}
		if (t < DIR_TRACK) {
			if (--t >= 1)
				continue;
			if (side_changed)
				break;
			t = DIR_TRACK + 1;
		} else {
			if (++t <= tracks)
				continue;
			if (side_changed)
				break;
			t = DIR_TRACK - 1;
		}
		s = 0;
		side_changed = true;
	}
	if (FreeOnTrack(t) == 0) {
		track = sector = 0;
		return ERR_DISKFULL;
	}

	int n = num_sectors[t];
	s += interleave;
	if (s >= n) {
		s -= n;
		if (s != 0)
			s--;
	}
	if (s < 0 || s >= n)
		s = 0;

	int found = -1;
	for (int i = s; i < n && found < 0; i++)
		if (IsFree(t, i))
			found = i;
	for (int i = 0; i < n && found < 0; i++)
		if (IsFree(t, i))
			found = i;
	if (found < 0) {
		track = sector = 0;
		return ERR_DIRERROR;
	}

	Allocate(t, found);
	track = t;
	sector = found;
	return ERR_OK;
}

void clear_bam(uint8 *bam)
{
	BAM(bam, BAM_NUM_TRACKS).Clear();
}
