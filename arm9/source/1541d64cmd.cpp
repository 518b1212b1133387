// The image drive's DOS commands: N, S, R, C, V, I, the block commands B-R/U1, B-W/U2, B-A, B-F,
// B-P, and the memory commands M-R and M-W.
#include "1541d64.h"

#include "BuiltinROMs.h"
#include "C64.h"

void ImageDrive::initialize_cmd()
{
	close_all_channels();
	flush_bam();
	read_sector(DIR_TRACK, 0, bam.Sector());
}

// N:name,id formats the disk, N:name clears its directory and BAM
void ImageDrive::new_cmd(const uint8 *name, int name_len, const uint8 *comma)
{
	if (image.IsWriteProtected()) {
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
	if (!format_image(image.File(), image.desc, comma != nullptr, id1, id2, name, name_len))
		set_error(ERR_WRITE25);
	image.Commit();
	read_sector(DIR_TRACK, 0, bam.Sector());
	bam_dirty = false;
}

// S:pattern[,pattern...]
void ImageDrive::scratch_cmd(const uint8 *files, int files_len)
{
	if (image.IsWriteProtected()) {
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
	if (image.IsWriteProtected()) {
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
	if (image.IsWriteProtected()) {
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

