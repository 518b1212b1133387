// The image drive's channels: the four buffers in drive memory, freeing a channel for an OPEN and
// opening a direct-access buffer ("#"), and the bytes that reading and writing move through each
// kind of channel.
#include "1541d64.h"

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
 *  Channel operations
 */

// A file being written is completed first (a LOAD whose first read failed never closes its
// channel); when that fails the new OPEN does not happen
bool ImageDrive::free_channel(int channel)
{
	if (ch[channel].mode == CHMOD_FREE)
		return true;
	Close(channel);
	return current_error == ERR_OK;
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
	commit_changes();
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
			return read_command(byte);

		case CHMOD_DIRECTORY:
		case CHMOD_DIRECT:
			if (c.buf_len <= 0 || (c.mode == CHMOD_DIRECT && c.buf_ptr >= c.buf + SECTOR_SIZE))
				return ST_READ_TIMEOUT;
			byte = *c.buf_ptr++;
			return --c.buf_len > 0 ? ST_OK : ST_EOF;

		case CHMOD_FILE:
			if (c.writing || current_error != ERR_OK)
				return ST_READ_TIMEOUT;
			if (c.buf_len <= 0 && !load_next_block(c))
				return ST_READ_TIMEOUT;
			byte = *c.buf_ptr++;
			if (--c.buf_len > 0)
				return ST_OK;
			// The last byte of a block ends the file unless the next block can be delivered: the
			// KERNAL's LOAD waits on for a byte after a read time-out, so a chain that loops or
			// breaks off ends here with EOI and its error on the command channel
			return load_next_block(c) ? ST_OK : ST_EOF;
	}
	return ST_READ_TIMEOUT;
}

// Loads the block the buffer's link names and sets the channel up to deliver its bytes; false
// at the end of the chain (an error for a block that does not exist, is read a second time or
// cannot be read), after which the channel delivers nothing more
bool ImageDrive::load_next_block(channel_desc &c)
{
	int t = c.buf[0], s = c.buf[1];
	bool loaded = false;
	if (t != 0 && (offset_from_ts(image.desc, t, s) < 0 || c.read_blocks.contains(t, s))) {
		set_error(ERR_ILLEGALTS, t, s);
	} else if (t != 0) {
		c.read_blocks.insert(t, s);
		if (read_sector(t, s, c.buf)) {
			c.track = t;
			c.sector = s;
			c.buf_ptr = c.buf + 2;
			c.buf_len = c.buf[0] != 0 ? 254 : c.buf[1] - 1;
			loaded = c.buf_len > 0;
		}
	}
	if (!loaded) {
		c.buf[0] = 0;
		c.buf_len = 0;
	}
	return loaded;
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
			return write_command(byte, eoi);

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
