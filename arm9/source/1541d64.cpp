// The image drive: construction on an image, the drive's block layer (sectors with their DOS
// errors, blocks and chains in the BAM) and its files, opened, created and completed.
#include "1541d64.h"

// Commands of up to 59 bytes; a longer one is a syntax error
ImageDrive::ImageDrive(IEC *iec, const char *filepath)
	: Drive(iec, 59, true), bam(ram + BAM_BUFFER, NUM_TRACKS_35), search(nullptr)
{
	search = DirChain(dir);
	bam_dirty = false;
	memset(ram, 0, sizeof(ram));
	memset(dir, 0, sizeof(dir));
	for (int i = 0; i < NUM_CHANNELS; i++)
		ch[i] = channel_desc();
	ch[15].mode = CHMOD_COMMAND;
	for (int i = 0; i < NUM_BUFFERS; i++)
		buf_free[i] = true;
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
	if (!image.Open(path))
		return false;
	bam = BAM(ram + BAM_BUFFER, image.desc.num_tracks);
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
	if (!image.IsOpen())
		return;
	flush_bam();
	image.Close();
}

// Writes a changed BAM copy back; false if that fails
bool ImageDrive::flush_bam()
{
	if (!image.IsOpen() || !bam_dirty)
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

// Once an operation that changed the image has ended, its sectors are on the card
void ImageDrive::commit_changes()
{
	if (!image.Commit())
		set_error(ERR_WRITE25);
}

void ImageDrive::Reset()
{
	close_all_channels();
	for (int i = 0; i < NUM_BUFFERS; i++)
		buf_free[i] = true;
	cmd_len = 0;
	flush_bam();
	memset(ram, 0, sizeof(ram));
	commit_changes();
	if (image.IsOpen())
		read_sector(DIR_TRACK, 0, bam.Sector());
	set_error(ERR_STARTUP);
}



/*
 *  Block layer
 */

bool ImageDrive::read_sector(int track, int sector, uint8 *buffer)
{
	int error = image.ReadSector(track, sector, buffer);
	if (error == ERR_OK)
		return true;
	set_error(error, track, sector);
	return false;
}

bool ImageDrive::write_sector(int track, int sector, const uint8 *buffer)
{
	int error = image.WriteSector(track, sector, buffer);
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

// Changes only the BAM copy in memory; flush_bam puts it on the image. ERR_NOBLOCK tells a block
// already in use from one the BAM does not cover.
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

bool ImageDrive::alloc_next_block(int &track, int &sector, int interleave)
{
	int error = bam.AllocateNext(track, sector, interleave);
	if (error != ERR_OK) {
		set_error(error);
		return false;
	}
	bam_dirty = true;
	return true;
}

// Allocates or frees the blocks of a chain along its links. Allocating ends at a block already in
// use (the chain shares it with another); a block met twice is a loop and an error.
bool ImageDrive::mark_block_chain(int track, int sector, bool allocate)
{
	BlockSet seen;
	uint8 buf[SECTOR_SIZE];
	while (valid_bam_block(track, sector)) {
		if (seen.contains(track, sector)) {
			set_error(ERR_ILLEGALTS, track, sector);
			return false;
		}
		if (allocate && !is_block_free(track, sector))
			return true;
		if (allocate)
			alloc_block(track, sector);
		else
			free_block(track, sector);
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

bool ImageDrive::alloc_block_chain(int track, int sector)
{
	return mark_block_chain(track, sector, true);
}

bool ImageDrive::free_block_chain(int track, int sector)
{
	return mark_block_chain(track, sector, false);
}

// Loads the blocks of a chain in turn and leaves its last block in buffer, with its track, sector and the block count
bool ImageDrive::follow_chain(int &track, int &sector, int &num_blocks, uint8 *buffer)
{
	BlockSet seen;
	int t = track, s = sector;
	num_blocks = 0;
	for (;;) {
		if (offset_from_ts(image.desc, t, s) < 0 || seen.contains(t, s)) {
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
 *  Files
 */

static bool has_wildcards(const uint8 *name, int len)
{
	return memchr(name, '*', len) != nullptr || memchr(name, '?', len) != nullptr;
}
void ImageDrive::open_file(int channel, const uint8 *name, int name_len)
{
	uint8 plain[MAX_CMD_LENGTH + 1];
	int plain_len, mode, type = FTYPE_DEL;
	parse_open_name(channel, name, name_len, plain, plain_len, mode, type);
	if (plain_len > NAME_LENGTH)
		plain_len = NAME_LENGTH;

	bool writing = mode == FMODE_WRITE || mode == FMODE_APPEND;
	if (writing) {
		if (has_wildcards(plain, plain_len)) {
			set_error(ERR_SYNTAX33);
			return;
		}
		if (image.IsWriteProtected()) {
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
			start_writing(c, n, t, s, blocks, pos);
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
	// Nothing is read yet. The start is stored as if it were the link of a previous block, and
	// with buf_len 0 the first Read follows it like any other link.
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
		memset(de, 0, DIR_ENTRY_SIZE);
		de[DE_TYPE] = type;
		de[DE_TRACK] = t;
		de[DE_SECTOR] = s;
		put_name(de + DE_NAME, name, name_len);
		write_sector(dt, ds, dir);
	}

	start_writing(c, n, t, s, 1, 2);
	c.dir_track = dt;
	c.dir_sector = ds;
	c.entry = e;
	c.replacing = overwrite;
	c.first_track = t;
	c.first_sector = s;
}

// A file channel writing into buffer n, which holds the first pos bytes of the file's block
// num_blocks at track and sector
void ImageDrive::start_writing(channel_desc &c, int n, int track, int sector, int num_blocks, int pos)
{
	c.mode = CHMOD_FILE;
	c.writing = true;
	c.buf_num = n;
	c.buf = buffer(n);
	c.buf_ptr = c.buf + pos;
	c.buf_len = pos;
	c.track = track;
	c.sector = sector;
	c.num_blocks = num_blocks;
}

// Completes a written file. The blocks reach the image, then the BAM, and only then does the
// directory entry name them; a replaced chain is freed after the entry has left it. An
// interruption anywhere leaves every closed file whole, at worst with blocks allocated that no
// file uses (which V gives back).
void ImageDrive::close_write_channel(channel_desc &c)
{
	// A file without data gets a single carriage return, because the last-byte index has to point
	// at a data byte. With 3 bytes in the buffer that index is 2.
	if (c.buf_len == 2) {
		c.buf[2] = 0x0d;
		c.buf_len = 3;
	}
	c.buf[0] = 0;
	c.buf[1] = c.buf_len - 1;
	// Each step runs only if the one before succeeded, and after a failure the entry is left as it
	// was. The directory sector is read afresh because other commands may have loaded dir since
	// the file was opened.
	if (!write_sector(c.track, c.sector, c.buf) || !flush_bam() || !read_sector(c.dir_track, c.dir_sector, dir))
		return;
	uint8 *de = dir_entry(c.entry);
	// Read before the entry gets its new start, or the old chain could no longer be found.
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
		// The block at c.track and c.sector is still only in the buffer, so its link on the image
		// means nothing; the walk frees it and stops there.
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

