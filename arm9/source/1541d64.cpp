// Disk images (D64, X64): format, block layer, and the drive that serves them.
#include "1541d64.h"
#include "C64.h"
#include "main.h"

#include <fat.h>

// Sectors of each track, and sectors before it (track 0 is empty)
const int num_sectors[NUM_TRACKS_40 + 1] = {
	0,
	21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
	19, 19, 19, 19, 19, 19, 19,
	18, 18, 18, 18, 18, 18,
	17, 17, 17, 17, 17, 17, 17, 17, 17, 17
};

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

// Longest directory chain searched
const int MAX_DIR_SECTORS = 19;

// A format pads the disk name, ID and DOS type with $A0 up to here
const int BAM_PADDING_END = 0xab;


/*
 *  Image files
 */

static bool is_d64_size(long size)
{
	return size == D64_SIZE_35 || size == D64_SIZE_35_ERR || size == D64_SIZE_40 || size == D64_SIZE_40_ERR;
}

static bool is_x64_header(const uint8 *header)
{
	return memcmp(header, x64_signature, sizeof(x64_signature)) == 0;
}

bool IsImageFile(const char *, const uint8 *header, long size)
{
	return is_d64_size(size) || is_x64_header(header);
}

static long file_size(FILE *f)
{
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
	if (size >= X64_HEADER_SIZE && read_at(f, 0, header, sizeof(header)) && is_x64_header(header))
		return parse_x64_file(f, desc);
	if (is_d64_size(size))
		return parse_d64_file(f, desc, false);
	if (size == D64_SIZE_35_ID)
		return parse_d64_file(f, desc, true);
	return false;
}

bool parse_d64_file(FILE *f, image_file_desc &desc, bool has_header_id)
{
	long size = file_size(f);
	if (!(is_d64_size(size) || (has_header_id && size == D64_SIZE_35_ID)))
		return false;

	desc.header_size = 0;
	desc.type = has_header_id ? TYPE_ED64 : TYPE_D64;
	desc.num_tracks = (size == D64_SIZE_40 || size == D64_SIZE_40_ERR) ? NUM_TRACKS_40 : NUM_TRACKS_35;

	uint8 id[2];
	long id_offset = has_header_id ? size - 2 : BAM_OFFSET + BAM_DISK_ID;
	if (!read_at(f, id_offset, id, 2))
		return false;
	desc.id1 = id[0];
	desc.id2 = id[1];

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
	if (tracks < NUM_TRACKS_35 || tracks > NUM_TRACKS_40)
		return false;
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
	return desc.header_size + long(accum_num_sectors[track] + sector) * SECTOR_SIZE;
}

bool read_block(FILE *f, const image_file_desc &desc, int track, int sector, uint8 *buffer)
{
	long offset = offset_from_ts(desc, track, sector);
	return offset >= 0 && read_at(f, offset, buffer, SECTOR_SIZE);
}

int read_sector(FILE *f, image_file_desc &desc, int track, int sector, uint8 *buffer)
{
	if (offset_from_ts(desc, track, sector) < 0)
		return ERR_ILLEGALTS;
	if (f == nullptr)
		return ERR_NOTREADY;
	if (!read_block(f, desc, track, sector, buffer))
		return ERR_READ22;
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

// A name into its 16 bytes, cut there or padded with $A0
static void put_name(uint8 *field, const uint8 *name, int name_len)
{
	memset(field, 0xa0, NAME_LENGTH);
	if (name_len > NAME_LENGTH)
		name_len = NAME_LENGTH;
	if (name_len > 0)
		memcpy(field, name, name_len);
}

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

void clear_bam(uint8 *bam)
{
	BAM(bam, BAM_NUM_TRACKS).Clear();
}

bool DirChain::Next(FILE *f, image_file_desc &desc)
{
	int t = DIR_TRACK, s = 1;
	if (count > 0) {
		t = buf[0];
		s = buf[1];
		if (t == 0 || count >= MAX_DIR_SECTORS || error != ERR_OK)
			return false;
	}
	track = t;
	sector = s;
	error = read_sector(f, desc, t, s, buf);
	if (error != ERR_OK)
		return false;
	count++;
	return true;
}

bool write_back_error_info(FILE *f, const image_file_desc &desc)
{
	if (desc.type != TYPE_D64 || !desc.has_error_info)
		return true;
	size_t len = accum_num_sectors[desc.num_tracks] + num_sectors[desc.num_tracks];
	long offset = long(len) * SECTOR_SIZE;
	return fseek(f, offset, SEEK_SET) == 0 && fwrite(desc.error_info, 1, len, f) == len;
}

bool format_image(FILE *f, image_file_desc &desc, bool lowlevel, uint8 id1, uint8 id2, const uint8 *disk_name, int disk_name_len)
{
	uint8 buf[SECTOR_SIZE];

	if (lowlevel) {
		memset(buf, 1, sizeof(buf));
		for (int track = 1; track <= BAM_NUM_TRACKS; track++) {
			if (track == 2)
				buf[0] = 0x4b;
			for (int sector = 0; sector < num_sectors[track]; sector++)
				if (write_sector(f, desc, track, sector, buf) != ERR_OK)
					return false;
		}
		memset(desc.error_info, 1, sizeof(desc.error_info));
		if (!write_back_error_info(f, desc))
			return false;
		memset(buf, 0, sizeof(buf));
	} else {
		if (sectors_per_track(desc, DIR_TRACK) == 0 || read_sector(f, desc, DIR_TRACK, 0, buf) != ERR_OK)
			return false;
	}

	// BAM of an empty disk, the BAM sector and the first directory sector in use
	buf[0] = DIR_TRACK;
	buf[1] = 1;
	buf[2] = 0x41;
	BAM bam(buf, desc.num_tracks);
	bam.Clear();
	bam.Allocate(DIR_TRACK, 0);
	bam.Allocate(DIR_TRACK, 1);
	bam.SetHeader(disk_name, disk_name_len, id1, id2);
	if (write_sector(f, desc, DIR_TRACK, 0, buf) != ERR_OK)
		return false;
	desc.id1 = id1;
	desc.id2 = id2;

	memset(buf, 0, sizeof(buf));
	buf[1] = 0xff;
	return write_sector(f, desc, DIR_TRACK, 1, buf) == ERR_OK;
}


/*
 *  Front-end services
 */

// Disk ID of new images
static const uint8 NEW_IMAGE_ID1 = '0';
static const uint8 NEW_IMAGE_ID2 = '1';

bool CreateImageFile(const char *path)
{
	FILE *f = fopen(path, "wb");
	if (f == nullptr)
		return false;

	image_file_desc desc;
	desc.type = TYPE_D64;
	desc.header_size = 0;
	desc.num_tracks = NUM_TRACKS_35;
	desc.id1 = NEW_IMAGE_ID1;
	desc.id2 = NEW_IMAGE_ID2;
	memset(desc.error_info, 1, sizeof(desc.error_info));
	desc.has_error_info = false;

	static const uint8 name[] = "D64 FILE";
	bool ok = format_image(f, desc, true, NEW_IMAGE_ID1, NEW_IMAGE_ID2, name, 8);
	if (fclose(f) != 0)
		ok = false;
	if (!ok)
		remove(path);
	return ok;
}

bool ReadImageDirectory(const char *path, std::vector<c64_dir_entry> &vec)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;
	image_file_desc desc;
	if (!parse_image_file(f, desc)) {
		fclose(f);
		return false;
	}

	uint8 dir[SECTOR_SIZE], block[SECTOR_SIZE];
	DirChain chain(dir);
	while (chain.Next(f, desc)) {
		for (int e = 0; e < 8; e++) {
			const uint8 *de = dir + e * 32 + 2;
			if (de[DE_TYPE] == 0)
				continue;
			uint8 name[17];
			int len = 0;
			while (len < NAME_LENGTH && de[DE_NAME + len] != 0xa0) {
				name[len] = de[DE_NAME + len];
				len++;
			}
			name[len] = 0;
			int type = de[DE_TYPE] & DE_TYPE_MASK;
			if (type > FTYPE_UNKNOWN)
				type = FTYPE_UNKNOWN;
			uint8 sa_lo = 0, sa_hi = 0;
			if (read_sector(f, desc, de[DE_TRACK], de[DE_SECTOR], block) == ERR_OK) {
				sa_lo = block[2];
				sa_hi = block[3];
			}
			size_t size = size_t(de[DE_BLOCKS] | (de[DE_BLOCKS + 1] << 8)) * 254;
			vec.push_back(c64_dir_entry(name, type, !(de[DE_TYPE] & DE_CLOSED), (de[DE_TYPE] & DE_LOCKED) != 0, size, 0, sa_lo, sa_hi));
		}
	}
	fclose(f);
	return true;
}


/*
 *  Image drive
 */

// Letters of the file types in the directory listing
static const char type_char_1[] = "DSPUREER";
static const char type_char_2[] = "EERSELQG";
static const char type_char_3[] = "LQGRL???";

// Longest command text taken from channel 15 or an OPEN name
const int MAX_CMD_LENGTH = 256;

ImageDrive::ImageDrive(IEC *iec, const char *filepath)
	: Drive(iec), bam(ram + BAM_BUFFER, NUM_TRACKS_35), search(nullptr)
{
	search = DirChain(dir);
	the_file = nullptr;
	memset(&desc, 0, sizeof(desc));
	write_protected = false;
	bam_dirty = false;
	memset(ram, 0, sizeof(ram));
	memset(dir, 0, sizeof(dir));
	for (int i = 0; i < NUM_CHANNELS; i++)
		ch[i] = channel_desc();
	ch[15].mode = CHMOD_COMMAND;
	for (int i = 0; i < NUM_BUFFERS; i++)
		buf_free[i] = true;
	search_entry = 0;
	search_failed = false;

	Reset();
	Ready = change_image(filepath);
}

ImageDrive::~ImageDrive()
{
	close_image();
}

bool ImageDrive::change_image(const char *path)
{
	close_image();
	if (path == nullptr)
		return false;

	write_protected = false;
	the_file = fopen(path, "rb+");
	if (the_file == nullptr) {
		write_protected = true;
		the_file = fopen(path, "rb");
	}
	if (the_file == nullptr)
		return false;

	if (!parse_image_file(the_file, desc)) {
		fclose(the_file);
		the_file = nullptr;
		return false;
	}

	bam = BAM(ram + BAM_BUFFER, desc.num_tracks);
	read_sector(DIR_TRACK, 0, bam.Sector());
	bam_dirty = false;
	return true;
}

// A file being replaced keeps its old contents when the image goes away before the new ones are complete
void ImageDrive::close_image()
{
	for (int i = 0; i < NUM_CHANNELS; i++)
		if (ch[i].mode == CHMOD_FILE && ch[i].writing && ch[i].replacing)
			abandon_replacement(ch[i]);
	close_all_channels();
	if (the_file == nullptr)
		return;
	flush_bam();
	fclose(the_file);
	the_file = nullptr;
}

// Writes a changed BAM copy back; false if that fails
bool ImageDrive::flush_bam()
{
	if (the_file == nullptr || !bam_dirty)
		return true;
	if (!write_sector(DIR_TRACK, 0, bam.Sector()))
		return false;
	bam_dirty = false;
	return true;
}

// The copy command's channels 16 and 17 too
void ImageDrive::close_all_channels()
{
	Drive::close_all_channels();
	Close(16);
	Close(17);
}

void ImageDrive::Reset()
{
	close_all_channels();
	for (int i = 0; i < NUM_BUFFERS; i++)
		buf_free[i] = true;
	cmd_len = 0;
	flush_bam();
	memset(ram, 0, sizeof(ram));
	if (the_file != nullptr) {
		fatCommit(the_file);
		read_sector(DIR_TRACK, 0, bam.Sector());
	}
	set_error(ERR_STARTUP);
}


/*
 *  Buffers
 */

int ImageDrive::alloc_buffer(int want)
{
	if (want < 0) {
		for (int i = NUM_BUFFERS - 1; i >= 0; i--)
			if (buf_free[i]) {
				buf_free[i] = false;
				return i;
			}
		return -1;
	}
	if (want < NUM_BUFFERS && buf_free[want]) {
		buf_free[want] = false;
		return want;
	}
	return -1;
}

void ImageDrive::free_buffer(int n)
{
	if (n >= 0 && n < NUM_BUFFERS)
		buf_free[n] = true;
}

// Binds buffer `want` (-1: any free one) to a channel that reads from it; null with "no channel" when it is taken
channel_desc *ImageDrive::open_buffer(int channel, int want, int mode)
{
	int n = alloc_buffer(want);
	if (n < 0) {
		set_error(ERR_NOCHANNEL);
		return nullptr;
	}
	channel_desc &c = ch[channel];
	c.mode = mode;
	c.writing = false;
	c.buf_num = n;
	c.buf = buffer(n);
	return &c;
}


/*
 *  Block layer
 */

bool ImageDrive::read_sector(int track, int sector, uint8 *buffer)
{
	int error = ::read_sector(the_file, desc, track, sector, buffer);
	if (error == ERR_OK)
		return true;
	set_error(error, track, sector);
	return false;
}

bool ImageDrive::write_sector(int track, int sector, const uint8 *buffer)
{
	int error = ::write_sector(the_file, desc, track, sector, buffer);
	if (error == ERR_OK && fflush(the_file) != 0)
		error = ERR_WRITE25;
	if (error == ERR_OK)
		return true;
	set_error(error, track, sector);
	return false;
}

bool ImageDrive::valid_bam_block(int track, int sector) const
{
	return bam.Covers(track, sector);
}

bool ImageDrive::is_block_free(int track, int sector)
{
	return bam.IsFree(track, sector);
}

int ImageDrive::num_free_blocks(int track)
{
	return bam.FreeOnTrack(track);
}

int ImageDrive::alloc_block(int track, int sector)
{
	if (!bam.Covers(track, sector))
		return ERR_ILLEGALTS;
	if (!bam.Allocate(track, sector))
		return ERR_NOBLOCK;
	bam_dirty = true;
	return ERR_OK;
}

int ImageDrive::free_block(int track, int sector)
{
	if (!bam.Covers(track, sector))
		return ERR_ILLEGALTS;
	if (!bam.IsFree(track, sector)) {
		bam.Free(track, sector);
		bam_dirty = true;
	}
	return ERR_OK;
}

// Next free block for a file (interleave 10) or the directory (interleave 3), searching outward from the directory track
bool ImageDrive::alloc_next_block(int &track, int &sector, int interleave)
{
	int t = track, s = sector;
	bool side_changed = false;
	while (num_free_blocks(t) == 0) {
		if (t == DIR_TRACK) {
			set_error(ERR_DISKFULL);
			track = sector = 0;
			return false;
		}
		if (t < DIR_TRACK) {
			if (--t >= 1)
				continue;
			if (side_changed)
				break;
			t = DIR_TRACK + 1;
		} else {
			if (++t <= bam.Tracks())
				continue;
			if (side_changed)
				break;
			t = DIR_TRACK - 1;
		}
		s = 0;
		side_changed = true;
	}
	if (num_free_blocks(t) == 0) {
		set_error(ERR_DISKFULL);
		track = sector = 0;
		return false;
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
		if (is_block_free(t, i))
			found = i;
	for (int i = 0; i < n && found < 0; i++)
		if (is_block_free(t, i))
			found = i;
	if (found < 0) {
		set_error(ERR_DIRERROR);
		track = sector = 0;
		return false;
	}

	alloc_block(t, found);
	track = t;
	sector = found;
	return true;
}

// Allocates a chain of blocks; an already allocated block ends it (shared with another chain), a loop is an error
bool ImageDrive::alloc_block_chain(int track, int sector)
{
	BlockSet seen;
	uint8 buf[SECTOR_SIZE];
	while (valid_bam_block(track, sector)) {
		if (!is_block_free(track, sector)) {
			if (seen.contains(track, sector)) {
				set_error(ERR_ILLEGALTS, track, sector);
				return false;
			}
			return true;
		}
		alloc_block(track, sector);
		seen.insert(track, sector);
		if (!read_sector(track, sector, buf))
			return false;
		if (buf[0] == 0)
			return true;
		track = buf[0];
		sector = buf[1];
	}
	return true;
}

bool ImageDrive::free_block_chain(int track, int sector)
{
	BlockSet seen;
	uint8 buf[SECTOR_SIZE];
	while (valid_bam_block(track, sector)) {
		if (seen.contains(track, sector)) {
			set_error(ERR_ILLEGALTS, track, sector);
			return false;
		}
		seen.insert(track, sector);
		free_block(track, sector);
		if (!read_sector(track, sector, buf))
			return false;
		if (buf[0] == 0)
			return true;
		track = buf[0];
		sector = buf[1];
	}
	return true;
}

// Loads the blocks of a chain in turn and leaves its last block in buffer, with its track, sector and the block count
bool ImageDrive::follow_chain(int &track, int &sector, int &num_blocks, uint8 *buffer)
{
	BlockSet seen;
	int t = track, s = sector;
	num_blocks = 0;
	for (;;) {
		if (offset_from_ts(desc, t, s) < 0 || seen.contains(t, s)) {
			set_error(ERR_ILLEGALTS, t, s);
			return false;
		}
		seen.insert(t, s);
		if (!read_sector(t, s, buffer))
			return false;
		num_blocks++;
		if (buffer[0] == 0) {
			track = t;
			sector = s;
			return true;
		}
		t = buffer[0];
		s = buffer[1];
	}
}


/*
 *  Directory
 */

// Pattern with '*' and '?' against a name padded with $A0
static bool match(const uint8 *pattern, int pattern_len, const uint8 *name)
{
	int n = pattern_len < NAME_LENGTH ? pattern_len : NAME_LENGTH;
	for (int i = 0; i < n; i++) {
		if (pattern[i] == '*')
			return true;
		if (pattern[i] != '?' && pattern[i] != name[i])
			return false;
	}
	return n == NAME_LENGTH || name[n] == 0xa0;
}

static bool has_wildcards(const uint8 *name, int len)
{
	return memchr(name, '*', len) != nullptr || memchr(name, '?', len) != nullptr;
}

uint8 *ImageDrive::dir_entry(int entry)
{
	return dir + entry * 32 + 2;
}

// The next sector of a directory walk; a failure other than the chain's end is the DOS error
bool ImageDrive::next_dir_sector(DirChain &chain)
{
	if (chain.Next(the_file, desc))
		return true;
	if (chain.Error() != ERR_OK)
		set_error(chain.Error(), chain.Track(), chain.Sector());
	return false;
}

bool ImageDrive::find_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry, bool cont)
{
	search_failed = false;
	if (!cont) {
		search.Restart();
		search_entry = 8;
	}
	for (;;) {
		while (++search_entry < 8) {
			const uint8 *de = dir_entry(search_entry);
			if (de[DE_TYPE] != 0 && match(pattern, pattern_len, de + DE_NAME)) {
				dir_track = search.Track();
				dir_sector = search.Sector();
				entry = search_entry;
				return true;
			}
		}
		search_entry = 8;
		if (!next_dir_sector(search)) {
			search_failed = search.Error() != ERR_OK;
			return false;
		}
		search_entry = -1;
	}
}

bool ImageDrive::find_first_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry)
{
	return find_file(pattern, pattern_len, dir_track, dir_sector, entry, false);
}

bool ImageDrive::find_next_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry)
{
	return find_file(pattern, pattern_len, dir_track, dir_sector, entry, true);
}

// A free directory entry; the directory grows by one sector when all are used
bool ImageDrive::alloc_dir_entry(int &track, int &sector, int &entry)
{
	DirChain chain(dir);
	while (next_dir_sector(chain)) {
		int t = chain.Track(), s = chain.Sector();
		for (int e = 0; e < 8; e++)
			if (dir_entry(e)[DE_TYPE] == 0) {
				track = t;
				sector = s;
				entry = e;
				return true;
			}

		if (dir[0] == 0) {
			// The new sector is cleared and allocated on the image before the chain links to it
			int nt = t, ns = s;
			if (!alloc_next_block(nt, ns, 3))
				return false;
			uint8 empty[SECTOR_SIZE];
			memset(empty, 0, sizeof(empty));
			empty[1] = 0xff;
			if (!write_sector(nt, ns, empty) || !flush_bam())
				return false;
			dir[0] = nt;
			dir[1] = ns;
			if (!write_sector(t, s, dir))
				return false;
			memset(dir, 0, sizeof(dir));
			dir[1] = 0xff;
			track = nt;
			sector = ns;
			entry = 0;
			return true;
		}
	}
	if (chain.Error() == ERR_OK)
		set_error(ERR_DIRERROR);
	return false;
}

// The directory as a BASIC program on channel 0
void ImageDrive::open_directory(const uint8 *pattern, int pattern_len)
{
	if (pattern_len == 1 && pattern[0] == '0')
		pattern_len = 0;
	const uint8 *colon = static_cast<const uint8 *>(memchr(pattern, ':', pattern_len));
	if (colon != nullptr) {
		pattern_len -= colon + 1 - pattern;
		pattern = colon + 1;
	}

	uint8 *listing = new uint8[LISTING_SIZE];
	uint8 *p = listing;

	// Header line: disk name and ID in reverse
	*p++ = 0x01;
	*p++ = 0x04;
	*p++ = 0x01;
	*p++ = 0x01;
	*p++ = 0x00;
	*p++ = 0x00;
	*p++ = 0x12;
	*p++ = 0x22;
	const uint8 *header = bam.DiskName();
	for (int i = 0; i < BAM_HEADER_END - BAM_DISK_NAME; i++) {
		uint8 b = header[i];
		if (i == NAME_LENGTH)
			b = 0x22;
		else if (b == 0xa0)
			b = ' ';
		*p++ = b;
	}
	*p++ = 0x00;

	// One line per file
	DirChain chain(dir);
	while (next_dir_sector(chain)) {
		for (int e = 0; e < 8; e++) {
			const uint8 *de = dir_entry(e);
			if (de[DE_TYPE] == 0 || (pattern_len > 0 && !match(pattern, pattern_len, de + DE_NAME)))
				continue;
			int blocks = de[DE_BLOCKS] | (de[DE_BLOCKS + 1] << 8);
			*p++ = 0x01;
			*p++ = 0x01;
			*p++ = blocks & 0xff;
			*p++ = blocks >> 8;
			*p++ = ' ';
			if (blocks < 100)
				*p++ = ' ';
			if (blocks < 10)
				*p++ = ' ';
			*p++ = 0x22;
			bool quoted = false;
			for (int i = 0; i < NAME_LENGTH; i++) {
				uint8 b = de[DE_NAME + i];
				if (b == 0xa0) {
					b = quoted ? ' ' : 0x22;
					quoted = true;
				}
				*p++ = b;
			}
			*p++ = quoted ? ' ' : 0x22;
			*p++ = (de[DE_TYPE] & DE_CLOSED) ? ' ' : '*';
			*p++ = type_char_1[de[DE_TYPE] & DE_TYPE_MASK];
			*p++ = type_char_2[de[DE_TYPE] & DE_TYPE_MASK];
			*p++ = type_char_3[de[DE_TYPE] & DE_TYPE_MASK];
			*p++ = (de[DE_TYPE] & DE_LOCKED) ? '<' : ' ';
			*p++ = ' ';
			if (blocks > 9)
				*p++ = ' ';
			if (blocks > 99)
				*p++ = ' ';
			*p++ = 0x00;
		}
	}

	// Last line: free blocks
	int free_blocks = bam.BlocksFree();
	*p++ = 0x01;
	*p++ = 0x01;
	*p++ = free_blocks & 0xff;
	*p++ = free_blocks >> 8;
	memcpy(p, "BLOCKS FREE.", 12);
	p += 12;
	memset(p, ' ', 13);
	p += 13;
	*p++ = 0x00;
	*p++ = 0x00;
	*p++ = 0x00;

	channel_desc &c = ch[0];
	c.mode = CHMOD_DIRECTORY;
	c.writing = false;
	c.buf = listing;
	c.buf_ptr = listing;
	c.buf_len = p - listing;
}

// "#" or "#n": a direct-access buffer
void ImageDrive::open_direct(int channel, const uint8 *name, int name_len)
{
	int want = -1;
	if (name_len == 2 && name[1] >= '0' && name[1] <= '3')
		want = name[1] - '0';
	else if (name_len != 1) {
		set_error(ERR_NOCHANNEL);
		return;
	}

	channel_desc *c = open_buffer(channel, want, CHMOD_DIRECT);
	if (c == nullptr)
		return;
	c->buf[1] = '0' + c->buf_num;
	c->buf_ptr = c->buf + 1;
	c->buf_len = 1;
}


/*
 *  Files
 */

void ImageDrive::open_file(int channel, const uint8 *name, int name_len)
{
	uint8 plain[MAX_CMD_LENGTH + 1];
	int plain_len = 0;
	int mode = FMODE_READ, type = FTYPE_DEL, rec_len = 0;
	parse_file_name(name, name_len, plain, plain_len, mode, type, rec_len, false);
	if (plain_len > NAME_LENGTH)
		plain_len = NAME_LENGTH;

	if (channel == 0 || channel == 1) {
		mode = channel == 0 ? FMODE_READ : FMODE_WRITE;
		if (type == FTYPE_DEL)
			type = FTYPE_PRG;
	}

	bool writing = mode == FMODE_WRITE || mode == FMODE_APPEND;
	if (writing) {
		if (has_wildcards(plain, plain_len)) {
			set_error(ERR_SYNTAX33);
			return;
		}
		if (write_protected) {
			set_error(ERR_WRITEPROTECT);
			return;
		}
	}
	if (type == FTYPE_REL) {
		set_error(ERR_UNIMPLEMENTED);
		return;
	}

	int dt, ds, e;
	if (!find_first_file(plain, plain_len, dt, ds, e)) {
		if (type == FTYPE_DEL)
			type = FTYPE_SEQ;
		if (mode == FMODE_WRITE)
			create_file(channel, plain, plain_len, type, false);
		else
			set_error(ERR_FILENOTFOUND);
		return;
	}

	channel_desc &c = ch[channel];
	c.dir_track = dt;
	c.dir_sector = ds;
	c.entry = e;
	const uint8 *de = dir_entry(e);
	int first_track = de[DE_TRACK], first_sector = de[DE_SECTOR];
	if (type == FTYPE_DEL)
		type = de[DE_TYPE] & DE_TYPE_MASK;
	else if (type != (de[DE_TYPE] & DE_TYPE_MASK)) {
		set_error(ERR_FILETYPE);
		return;
	}

	switch (mode) {
		case FMODE_WRITE:
			if (name_len > 0 && name[0] == '@')
				create_file(channel, plain, plain_len, type, true);
			else
				set_error(ERR_FILEEXISTS);
			break;

		case FMODE_APPEND: {
			int n = alloc_buffer(-1);
			if (n < 0) {
				set_error(ERR_NOCHANNEL);
				return;
			}
			uint8 *buf = buffer(n);
			int t = first_track, s = first_sector, blocks;
			if (!follow_chain(t, s, blocks, buf)) {
				free_buffer(n);
				return;
			}
			int pos = buf[1] + 1;
			if (pos < 2)
				pos = 2;
			c.mode = CHMOD_FILE;
			c.writing = true;
			c.buf_num = n;
			c.buf = buf;
			c.track = t;
			c.sector = s;
			c.num_blocks = blocks;
			c.buf_ptr = buf + pos;
			c.buf_len = pos;
			break;
		}

		case FMODE_M:
			open_file_ts(channel, first_track, first_sector);
			break;

		default:
			if (de[DE_TYPE] & DE_CLOSED)
				open_file_ts(channel, first_track, first_sector);
			else
				set_error(ERR_WRITEFILEOPEN);
			break;
	}
}

void ImageDrive::open_file_ts(int channel, int track, int sector)
{
	channel_desc *c = open_buffer(channel, -1, CHMOD_FILE);
	if (c == nullptr)
		return;
	c->buf[0] = track;
	c->buf[1] = sector;
	c->buf_ptr = c->buf;
	c->buf_len = 0;
	c->read_blocks.clear();
}

// A new file, or with overwrite a new chain for the entry found by open_file. A replaced entry is
// left as it is until close, so that the old file stays whole until the new one is.
void ImageDrive::create_file(int channel, const uint8 *name, int name_len, int type, bool overwrite)
{
	int n = alloc_buffer(-1);
	if (n < 0) {
		set_error(ERR_NOCHANNEL);
		return;
	}

	channel_desc &c = ch[channel];
	int dt, ds, e;
	if (overwrite) {
		dt = c.dir_track;
		ds = c.dir_sector;
		e = c.entry;
	} else if (!alloc_dir_entry(dt, ds, e)) {
		free_buffer(n);
		return;
	}

	int t = DIR_TRACK - 1, s = -10;
	if (!alloc_next_block(t, s, 10)) {
		free_buffer(n);
		return;
	}

	if (!overwrite) {
		uint8 *de = dir_entry(e);
		memset(de, 0, 32);
		de[DE_TYPE] = type;
		de[DE_TRACK] = t;
		de[DE_SECTOR] = s;
		put_name(de + DE_NAME, name, name_len);
		write_sector(dt, ds, dir);
	}

	c.mode = CHMOD_FILE;
	c.writing = true;
	c.buf_num = n;
	c.buf = buffer(n);
	c.buf_ptr = c.buf + 2;
	c.buf_len = 2;
	c.track = t;
	c.sector = s;
	c.num_blocks = 1;
	c.dir_track = dt;
	c.dir_sector = ds;
	c.entry = e;
	c.replacing = overwrite;
	c.first_track = t;
	c.first_sector = s;
}

// Completes a written file. The blocks reach the image, then the BAM, and only then does the
// directory entry name them; a replaced chain is freed after the entry has left it. An
// interruption anywhere leaves every closed file whole, at worst with blocks allocated that no
// file uses (which V gives back).
void ImageDrive::close_write_channel(channel_desc &c)
{
	if (c.buf_len == 2) {
		c.buf[2] = 0x0d;
		c.buf_len = 3;
	}
	c.buf[0] = 0;
	c.buf[1] = c.buf_len - 1;
	if (!write_sector(c.track, c.sector, c.buf) || !flush_bam() || !read_sector(c.dir_track, c.dir_sector, dir))
		return;
	uint8 *de = dir_entry(c.entry);
	int old_track = de[DE_TRACK], old_sector = de[DE_SECTOR];
	de[DE_TYPE] |= DE_CLOSED;
	de[DE_BLOCKS] = c.num_blocks & 0xff;
	de[DE_BLOCKS + 1] = c.num_blocks >> 8;
	if (c.replacing) {
		de[DE_TRACK] = c.first_track;
		de[DE_SECTOR] = c.first_sector;
		de[DE_REPLACE_TRACK] = 0;
		de[DE_REPLACE_TRACK + 1] = 0;
	}
	if (write_sector(c.dir_track, c.dir_sector, dir) && c.replacing) {
		free_block_chain(old_track, old_sector);
		flush_bam();
	}
}

// Gives back the blocks of an unfinished replacement (those written, and the one in the buffer)
void ImageDrive::abandon_replacement(channel_desc &c)
{
	int t = c.first_track, s = c.first_sector;
	uint8 buf[SECTOR_SIZE];
	for (int n = 0; n < c.num_blocks; n++) {
		free_block(t, s);
		if ((t == c.track && s == c.sector) || !read_sector(t, s, buf))
			break;
		t = buf[0];
		s = buf[1];
	}
	free_buffer(c.buf_num);
	c.buf = c.buf_ptr = nullptr;
	c.writing = false;
	c.mode = CHMOD_FREE;
}


/*
 *  Channel operations
 */

uint8 ImageDrive::Open(int channel, const uint8 *name, int name_len)
{
	set_error(ERR_OK);
	if (name_len < 0)
		name_len = 0;
	if (name_len > MAX_CMD_LENGTH)
		name_len = MAX_CMD_LENGTH;

	if (channel == 15) {
		run_cmd(name, name_len);
		return ST_OK;
	}
	if (channel < 0 || channel > 15) {
		set_error(ERR_NOCHANNEL);
		return ST_OK;
	}
	// As on the 1541, a new OPEN replaces the file still open on its secondary address (a LOAD
	// whose first read failed never closes it); a file being written is completed first
	if (ch[channel].mode != CHMOD_FREE) {
		Close(channel);
		if (current_error != ERR_OK)
			return ST_OK;
	}

	if (name_len > 0 && name[0] == '$') {
		// On a data channel the directory blocks are read as a file, starting with the BAM
		if (channel == 0)
			open_directory(name + 1, name_len - 1);
		else
			open_file_ts(channel, DIR_TRACK, 0);
	} else if (name_len > 0 && name[0] == '#') {
		open_direct(channel, name, name_len);
	} else {
		open_file(channel, name, name_len);
	}
	return ST_OK;
}

uint8 ImageDrive::Close(int channel)
{
	if (channel < 0 || channel >= NUM_CHANNELS)
		return ST_OK;
	channel_desc &c = ch[channel];
	switch (c.mode) {
		case CHMOD_COMMAND:
			close_all_channels();
			break;

		case CHMOD_DIRECTORY:
			delete[] c.buf;
			c.buf = c.buf_ptr = nullptr;
			c.mode = CHMOD_FREE;
			break;

		case CHMOD_FILE:
		case CHMOD_DIRECT:
			if (c.mode == CHMOD_FILE && c.writing)
				close_write_channel(c);
			free_buffer(c.buf_num);
			c.buf = c.buf_ptr = nullptr;
			c.writing = false;
			c.mode = CHMOD_FREE;
			break;
	}
	// What the channel changed is on the card once it is closed
	if (the_file != nullptr && fatCommit(the_file) != 0)
		set_error(ERR_WRITE25);
	return ST_OK;
}

uint8 ImageDrive::Read(int channel, uint8 &byte)
{
	if (channel < 0 || channel >= NUM_CHANNELS)
		return ST_READ_TIMEOUT;
	channel_desc &c = ch[channel];
	switch (c.mode) {
		case CHMOD_FREE:
			if (current_error == ERR_OK)
				set_error(ERR_FILENOTOPEN);
			return ST_READ_TIMEOUT;

		case CHMOD_COMMAND:
			if (error_len <= 0)
				set_error(ERR_OK);
			byte = *error_ptr++;
			if (--error_len > 0)
				return ST_OK;
			set_error(ERR_OK);
			return ST_EOF;

		case CHMOD_DIRECTORY:
		case CHMOD_DIRECT:
			if (c.buf_len <= 0 || (c.mode == CHMOD_DIRECT && c.buf_ptr >= c.buf + SECTOR_SIZE))
				return ST_READ_TIMEOUT;
			byte = *c.buf_ptr++;
			return --c.buf_len > 0 ? ST_OK : ST_EOF;

		case CHMOD_FILE:
			if (c.writing || current_error != ERR_OK)
				return ST_READ_TIMEOUT;
			if (c.buf_len <= 0) {
				int t = c.buf[0], s = c.buf[1];
				if (t == 0)
					return ST_READ_TIMEOUT;
				if (offset_from_ts(desc, t, s) < 0 || c.read_blocks.contains(t, s)) {
					set_error(ERR_ILLEGALTS, t, s);
					return ST_READ_TIMEOUT;
				}
				c.read_blocks.insert(t, s);
				if (!read_sector(t, s, c.buf))
					return ST_READ_TIMEOUT;
				c.track = t;
				c.sector = s;
				c.buf_ptr = c.buf + 2;
				c.buf_len = c.buf[0] != 0 ? 254 : c.buf[1] - 1;
				if (c.buf_len <= 0)
					return ST_READ_TIMEOUT;
			}
			byte = *c.buf_ptr++;
			if (--c.buf_len == 0 && c.buf[0] == 0)
				return ST_EOF;
			return ST_OK;
	}
	return ST_READ_TIMEOUT;
}

uint8 ImageDrive::Write(int channel, uint8 byte, bool eoi)
{
	if (channel < 0 || channel >= NUM_CHANNELS)
		return ST_TIMEOUT;
	channel_desc &c = ch[channel];
	switch (c.mode) {
		case CHMOD_FREE:
			if (current_error == ERR_OK)
				set_error(ERR_FILENOTOPEN);
			return ST_TIMEOUT;

		case CHMOD_COMMAND:
			if (cmd_len >= 59) {
				set_error(ERR_SYNTAX32);
				if (eoi)
					cmd_len = 0;
				return ST_TIMEOUT;
			}
			cmd_buf[cmd_len++] = byte;
			if (eoi) {
				run_cmd(cmd_buf, cmd_len);
				cmd_len = 0;
			}
			return ST_OK;

		case CHMOD_DIRECTORY:
			set_error(ERR_WRITEFILEOPEN);
			return ST_TIMEOUT;

		case CHMOD_FILE:
			if (!c.writing || current_error != ERR_OK)
				return ST_TIMEOUT;
			if (c.buf_len >= SECTOR_SIZE) {
				int t = c.track, s = c.sector;
				if (!alloc_next_block(t, s, 10))
					return ST_TIMEOUT;
				c.num_blocks++;
				c.buf[0] = t;
				c.buf[1] = s;
				write_sector(c.track, c.sector, c.buf);
				c.track = t;
				c.sector = s;
				c.buf_ptr = c.buf + 2;
				c.buf_len = 2;
			}
			*c.buf_ptr++ = byte;
			c.buf_len++;
			return ST_OK;

		case CHMOD_DIRECT:
			// Bytes are stored up to the end of the buffer, from wherever B-P put the pointer
			if (c.buf_ptr >= c.buf + SECTOR_SIZE)
				return ST_TIMEOUT;
			*c.buf_ptr++ = byte;
			if (c.buf_len < SECTOR_SIZE)
				c.buf_len++;
			return ST_OK;
	}
	return ST_TIMEOUT;
}

// Runs a command from a zero-padded copy, so that no command reads beyond its text
void ImageDrive::run_cmd(const uint8 *cmd, int cmd_len)
{
	uint8 text[2 * MAX_CMD_LENGTH];
	memset(text, 0, sizeof(text));
	if (cmd_len > MAX_CMD_LENGTH)
		cmd_len = MAX_CMD_LENGTH;
	if (cmd_len > 0)
		memcpy(text, cmd, cmd_len);
	while (cmd_len > 0 && text[cmd_len - 1] == 0x0d)
		text[--cmd_len] = 0;
	execute_cmd(text, cmd_len);
	// What the command changed is on the card once it has ended
	if (the_file != nullptr && fatCommit(the_file) != 0)
		set_error(ERR_WRITE25);
}


/*
 *  DOS commands
 */

void ImageDrive::initialize_cmd()
{
	close_all_channels();
	flush_bam();
	read_sector(DIR_TRACK, 0, bam.Sector());
}

// N:name,id formats the disk, N:name clears its directory and BAM
void ImageDrive::new_cmd(const uint8 *name, int name_len, const uint8 *comma)
{
	if (write_protected) {
		set_error(ERR_WRITEPROTECT);
		return;
	}

	uint8 id1 = bam.ID1(), id2 = bam.ID2();
	if (comma != nullptr) {
		close_all_channels();
		memset(bam.Sector(), 0, SECTOR_SIZE);
		if (comma[1] != 0) {
			id1 = comma[1];
			id2 = comma[2] != 0 ? comma[2] : ' ';
		} else {
			id1 = id2 = ' ';
		}
	} else {
		uint8 buf[SECTOR_SIZE];
		if (!read_sector(DIR_TRACK, 0, buf))
			return;
	}

	if (name_len > NAME_LENGTH)
		name_len = NAME_LENGTH;
	if (!format_image(the_file, desc, comma != nullptr, id1, id2, name, name_len))
		set_error(ERR_WRITE25);
	if (the_file != nullptr)
		fflush(the_file);
	read_sector(DIR_TRACK, 0, bam.Sector());
	bam_dirty = false;
}

// S:pattern[,pattern...]
void ImageDrive::scratch_cmd(const uint8 *files, int files_len)
{
	if (write_protected) {
		set_error(ERR_WRITEPROTECT);
		return;
	}

	int count = 0;
	const uint8 *end = files + files_len;
	const uint8 *p = files;
	while (p < end) {
		const uint8 *q = static_cast<const uint8 *>(memchr(p, ',', end - p));
		if (q == nullptr)
			q = end;
		int len = q - p;
		int dt, ds, e;
		bool found = find_first_file(p, len, dt, ds, e);
		while (found) {
			uint8 *de = dir_entry(e);
			if (!(de[DE_TYPE] & DE_LOCKED)) {
				free_block_chain(de[DE_TRACK], de[DE_SECTOR]);
				free_block_chain(de[DE_SIDE_TRACK], de[DE_SIDE_SECTOR]);
				de[DE_TYPE] = 0;
				write_sector(dt, ds, dir);
				count++;
			}
			found = find_next_file(p, len, dt, ds, e);
		}
		p = q + 1;
	}

	flush_bam();
	if (current_error == ERR_OK)
		set_error(ERR_SCRATCHED, count, 0);
}

// R:new=old
void ImageDrive::rename_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_file, int old_file_len)
{
	int dt, ds, e;
	if (find_first_file(new_file, new_file_len, dt, ds, e)) {
		set_error(ERR_FILEEXISTS);
		return;
	}
	if (!find_first_file(old_file, old_file_len, dt, ds, e)) {
		set_error(ERR_FILENOTFOUND);
		return;
	}
	if (write_protected) {
		set_error(ERR_WRITEPROTECT);
		return;
	}

	uint8 *de = dir_entry(e);
	put_name(de + DE_NAME, new_file, new_file_len);
	write_sector(dt, ds, dir);
}

// C:new=old[,old...]: the sources one after another into a new file
void ImageDrive::copy_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_files, int old_files_len)
{
	int dt, ds, e;
	if (new_file_len > NAME_LENGTH)
		new_file_len = NAME_LENGTH;
	if (find_first_file(new_file, new_file_len, dt, ds, e)) {
		set_error(ERR_FILEEXISTS);
		return;
	}

	bool first = true;
	const uint8 *end = old_files + old_files_len;
	const uint8 *p = old_files;
	while (p < end) {
		const uint8 *q = static_cast<const uint8 *>(memchr(p, ',', end - p));
		if (q == nullptr)
			q = end;
		if (!find_first_file(p, q - p, dt, ds, e)) {
			set_error(ERR_FILENOTFOUND);
			break;
		}
		const uint8 *de = dir_entry(e);
		int type = de[DE_TYPE] & DE_TYPE_MASK, t = de[DE_TRACK], s = de[DE_SECTOR];

		// The source must end, so that copying it ends
		uint8 buf[SECTOR_SIZE];
		int last_t = t, last_s = s, blocks;
		if (!follow_chain(last_t, last_s, blocks, buf))
			break;

		if (first) {
			create_file(17, new_file, new_file_len, type, false);
			if (ch[17].mode == CHMOD_FREE)
				return;
			first = false;
		}

		open_file_ts(16, t, s);
		if (ch[16].mode == CHMOD_FREE)
			break;
		uint8 st, byte = 0;
		do {
			st = Read(16, byte);
			if (st != ST_OK && st != ST_EOF)
				break;
			if (Write(17, byte, false) != ST_OK)
				st = ST_TIMEOUT;
		} while (st == ST_OK);
		Close(16);
		if (st != ST_EOF)
			break;
		p = q + 1;
	}
	Close(17);
}

// V: rebuilds the BAM from the directory, deleting unclosed files
void ImageDrive::validate_cmd()
{
	uint8 saved_bam[SECTOR_SIZE];
	memcpy(saved_bam, bam.Sector(), SECTOR_SIZE);
	bool saved_dirty = bam_dirty;

	bam.Clear();
	bam_dirty = true;

	bool ok = alloc_block_chain(DIR_TRACK, 0);
	if (ok) {
		static const uint8 all[] = "*";
		int dt, ds, e;
		bool found = find_first_file(all, 1, dt, ds, e);
		while (found && ok) {
			uint8 *de = dir_entry(e);
			if (!(de[DE_TYPE] & DE_CLOSED)) {
				de[DE_TYPE] = 0;
				write_sector(dt, ds, dir);
			} else {
				ok = alloc_block_chain(de[DE_TRACK], de[DE_SECTOR]) && alloc_block_chain(de[DE_SIDE_TRACK], de[DE_SIDE_SECTOR]);
			}
			if (ok)
				found = find_next_file(all, 1, dt, ds, e);
		}
		if (search_failed)
			ok = false;
	}

	if (!ok) {
		memcpy(bam.Sector(), saved_bam, SECTOR_SIZE);
		bam_dirty = saved_dirty;
	}
	flush_bam();
}

// B-R, U1: a block into a direct-access buffer
void ImageDrive::block_read_cmd(int channel, int track, int sector, bool user_cmd)
{
	if (channel < 0 || channel > 15 || ch[channel].mode != CHMOD_DIRECT) {
		set_error(ERR_NOCHANNEL);
		return;
	}
	channel_desc &c = ch[channel];
	if (!read_sector(track, sector, c.buf))
		return;
	if (user_cmd) {
		c.buf_ptr = c.buf;
		c.buf_len = SECTOR_SIZE;
	} else {
		c.buf_ptr = c.buf + 1;
		c.buf_len = c.buf[0];
	}
}

// B-W, U2: a direct-access buffer to a block
void ImageDrive::block_write_cmd(int channel, int track, int sector, bool user_cmd)
{
	if (write_protected) {
		set_error(ERR_WRITEPROTECT);
		return;
	}
	if (channel < 0 || channel > 15 || ch[channel].mode != CHMOD_DIRECT) {
		set_error(ERR_NOCHANNEL);
		return;
	}
	channel_desc &c = ch[channel];
	if (!user_cmd)
		c.buf[0] = c.buf_len ? c.buf_len - 1 : 1;
	if (!write_sector(track, sector, c.buf))
		return;
	if (!user_cmd) {
		c.buf_ptr = c.buf + 1;
		c.buf_len = 1;
	}
}

// B-A: allocates a free block, or names the next free one
void ImageDrive::block_allocate_cmd(int track, int sector)
{
	if (!valid_bam_block(track, sector)) {
		set_error(ERR_ILLEGALTS, track, sector);
		return;
	}
	if (alloc_block(track, sector) == ERR_OK) {
		flush_bam();
		return;
	}
	for (int t = track, s = sector + 1; t <= bam.Tracks(); t++, s = 0)
		for (; s < num_sectors[t]; s++)
			if (is_block_free(t, s)) {
				set_error(ERR_NOBLOCK, t, s);
				return;
			}
	set_error(ERR_NOBLOCK);
}

void ImageDrive::block_free_cmd(int track, int sector)
{
	if (free_block(track, sector) != ERR_OK)
		set_error(ERR_ILLEGALTS, track, sector);
	else
		flush_bam();
}

// B-P: position inside a direct-access buffer (taken as a byte, as the drive stores it)
void ImageDrive::buffer_pointer_cmd(int channel, int pos)
{
	if (channel < 0 || channel > 15 || ch[channel].mode != CHMOD_DIRECT) {
		set_error(ERR_NOCHANNEL);
		return;
	}
	pos &= 0xff;
	channel_desc &c = ch[channel];
	c.buf_ptr = c.buf + pos;
	c.buf_len = SECTOR_SIZE - pos;
}

// M-R: drive memory ($0300-$0FFF, mirrored every 2 KB) or DOS ROM ($C000-$FFFF) on the command channel; a length of 0 reads 256 bytes
void ImageDrive::mem_read_cmd(uint16 adr, uint8 len)
{
	int n = len != 0 ? len : 256;
	const uint8 *rom = TheC64 != nullptr ? TheC64->ROM1541 : builtin_drive_rom;
	for (int i = 0; i < n; i++) {
		uint8 b = 0;
		if (adr >= 0x0300 && adr <= 0x0fff)
			b = ram[(adr + i) & 0x7ff];
		else if (adr >= 0xc000)
			b = rom[(adr - 0xc000 + i) & 0x3fff];
		error_buf[i] = b;
	}
	error_ptr = error_buf;
	error_len = n;
}

// M-W: bytes into drive memory; ROM addresses are skipped, others end the command
void ImageDrive::mem_write_cmd(uint16 adr, uint8 len, uint8 *p)
{
	for (int i = 0; i < len; i++, adr++) {
		if (adr >= 0x0300 && adr <= 0x0fff)
			ram[adr & 0x7ff] = p[i];
		else if (adr < 0xc000)
			break;
	}
}
