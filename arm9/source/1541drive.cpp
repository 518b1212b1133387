// The drive base: status messages, the command channel, an OPEN by the kind of name, file names,
// and the answers of the DOS commands that a drive does not carry out.
#include "1541drive.h"

#include "IEC.h"

const char *const Errors_1541[NUM_ERRORS] = {
	"00, OK,%02d,%02d\r",
	"01, FILES SCRATCHED,%02d,%02d\r",
	"03, UNIMPLEMENTED,%02d,%02d\r",
	"20, READ ERROR,%02d,%02d\r",
	"21, READ ERROR,%02d,%02d\r",
	"22, READ ERROR,%02d,%02d\r",
	"23, READ ERROR,%02d,%02d\r",
	"24, READ ERROR,%02d,%02d\r",
	"25, WRITE ERROR,%02d,%02d\r",
	"26, WRITE PROTECT ON,%02d,%02d\r",
	"27, READ ERROR,%02d,%02d\r",
	"28, WRITE ERROR,%02d,%02d\r",
	"29, DISK ID MISMATCH,%02d,%02d\r",
	"30, SYNTAX ERROR,%02d,%02d\r",
	"31, SYNTAX ERROR,%02d,%02d\r",
	"32, SYNTAX ERROR,%02d,%02d\r",
	"33, SYNTAX ERROR,%02d,%02d\r",
	"34, SYNTAX ERROR,%02d,%02d\r",
	"60, WRITE FILE OPEN,%02d,%02d\r",
	"61, FILE NOT OPEN,%02d,%02d\r",
	"62, FILE NOT FOUND,%02d,%02d\r",
	"63, FILE EXISTS,%02d,%02d\r",
	"64, FILE TYPE MISMATCH,%02d,%02d\r",
	"65, NO BLOCK,%02d,%02d\r",
	"66, ILLEGAL TRACK OR SECTOR,%02d,%02d\r",
	"70, NO CHANNEL,%02d,%02d\r",
	"71, DIR ERROR,%02d,%02d\r",
	"72, DISK FULL,%02d,%02d\r",
	"73, CBM DOS V2.6 1541,%02d,%02d\r",
	"74, DRIVE NOT READY,%02d,%02d\r"
};

Drive::Drive(IEC *iec, int max_cmd_len, bool long_cmd_error)
	: LED(DRVLED_OFF), Ready(false), cmd_len(0), max_cmd_len(max_cmd_len), long_cmd_error(long_cmd_error), the_iec(iec)
{
	set_error(ERR_STARTUP);
}

uint8 Drive::Open(int channel, const uint8 *name, int name_len)
{
	if (channel == 15)
		return open_command(name, name_len);
	set_error(ERR_OK);
	if (name_len < 0)
		name_len = 0;
	if (name_len > MAX_CMD_LENGTH)
		name_len = MAX_CMD_LENGTH;
	if (channel < 0 || channel > 15) {
		set_error(ERR_NOCHANNEL);
		return ST_OK;
	}
	if (!free_channel(channel))
		return ST_OK;

	if (name_len > 0 && name[0] == '#')
		open_direct(channel, name, name_len);
	else if (name_len > 0 && name[0] == '$')
		open_directory(channel, name + 1, name_len - 1);
	else
		open_file(channel, name, name_len);
	return ST_OK;
}

// As on the 1541, a new OPEN replaces the file still open on its secondary address
bool Drive::free_channel(int channel)
{
	Close(channel);
	return true;
}

void Drive::open_direct(int, const uint8 *, int)
{
	set_error(ERR_NOCHANNEL);
}

void Drive::close_all_channels()
{
	for (int i = 0; i < 15; i++)
		Close(i);
	cmd_len = 0;
}

void Drive::set_error(int error, int track, int sector)
{
	snprintf(error_buf, sizeof(error_buf), Errors_1541[error], track, sector);
	error_ptr = error_buf;
	error_len = static_cast<int>(strlen(error_buf));
	current_error = error;

	switch (error) {
		case ERR_OK:
		case ERR_SCRATCHED:
			if (LED == DRVLED_ERROR)
				LED = DRVLED_OFF;
			break;
		case ERR_STARTUP:
			LED = DRVLED_OFF;
			break;
		default:
			LED = DRVLED_ERROR;
			break;
	}
	if (the_iec != nullptr)
		the_iec->UpdateLEDs();
}


/*
 *  Command channel
 */

uint8 Drive::open_command(const uint8 *name, int name_len)
{
	set_error(ERR_OK);
	run_cmd(name, name_len);
	return ST_OK;
}

// The message byte by byte, counted, so that M-R data of any value pass; its last byte comes with
// EOF and turns the message back to OK
uint8 Drive::read_command(uint8 &byte)
{
	if (error_len <= 0)
		set_error(ERR_OK);
	byte = static_cast<uint8>(*error_ptr++);
	if (--error_len > 0)
		return ST_OK;
	set_error(ERR_OK);
	return ST_EOF;
}

// A byte beyond the longest command is refused; the end of the text (EOI) runs the command, or
// with a refused byte starts the next command afresh
uint8 Drive::write_command(uint8 byte, bool eoi)
{
	if (cmd_len >= max_cmd_len) {
		if (long_cmd_error)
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
}

// Runs a command from a zero-padded copy, so that no command reads beyond its text
void Drive::run_cmd(const uint8 *cmd, int cmd_len)
{
	uint8 text[2 * MAX_CMD_LENGTH];
	memset(text, 0, sizeof(text));
	if (cmd_len < 0)
		cmd_len = 0;
	if (cmd_len > MAX_CMD_LENGTH)
		cmd_len = MAX_CMD_LENGTH;
	if (cmd_len > 0)
		memcpy(text, cmd, cmd_len);
	execute_cmd(text, cmd_len);
	commit_changes();
}


/*
 *  DOS commands a drive does not carry out
 */

void Drive::block_read_cmd(int, int, int, bool)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::block_write_cmd(int, int, int, bool)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::block_execute_cmd(int, int, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::block_allocate_cmd(int, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::block_free_cmd(int, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::buffer_pointer_cmd(int, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

// No drive memory to show: the message is simply OK
void Drive::mem_read_cmd(uint16, uint8)
{
	set_error(ERR_OK);
}

void Drive::mem_write_cmd(uint16, uint8, uint8 *)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::mem_execute_cmd(uint16)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::copy_cmd(const uint8 *, int, const uint8 *, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::rename_cmd(const uint8 *, int, const uint8 *, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::scratch_cmd(const uint8 *, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::position_cmd(const uint8 *, int)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::initialize_cmd()
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::new_cmd(const uint8 *, int, const uint8 *)
{
	set_error(ERR_UNIMPLEMENTED);
}

void Drive::validate_cmd()
{
	set_error(ERR_UNIMPLEMENTED);
}


/*
 *  File names
 */

void Drive::parse_open_name(int channel, const uint8 *name, int name_len, uint8 *dest, int &dest_len, int &mode,
                            int &type)
{
	mode = FMODE_READ;
	int rec_len = 0;
	parse_file_name(name, name_len, dest, dest_len, mode, type, rec_len);
	if (channel == 0 || channel == 1) {
		mode = channel == 0 ? FMODE_READ : FMODE_WRITE;
		if (type == FTYPE_DEL)
			type = FTYPE_PRG;
	}
}

void Drive::parse_file_name(const uint8 *src, int src_len, uint8 *dest, int &dest_len, int &mode, int &type,
                            int &rec_len, bool convert_charset)
{
	const uint8 *end = src + src_len;

	// A drive number prefix ("0:") is dropped
	const uint8 *colon = find_byte(src, end, ':');
	const uint8 *p = colon != nullptr ? colon + 1 : src;

	dest_len = 0;
	while (p < end && *p != ',') {
		dest[dest_len++] = convert_charset ? static_cast<uint8>(petscii2ascii(*p)) : *p;
		p++;
	}
	dest[dest_len] = 0;
	while (dest_len > 0 && dest[dest_len - 1] == 0x0d)
		dest[--dest_len] = 0;

	// Options behind the name, each known by its first letter
	while (p < end) {
		p++;	// the comma
		if (p >= end)
			break;
		switch (*p) {
			case 'P':
				type = FTYPE_PRG;
				break;
			case 'S':
				type = FTYPE_SEQ;
				break;
			case 'U':
				type = FTYPE_USR;
				break;
			case 'D':
				type = FTYPE_DEL;
				break;
			case 'L': {
				type = FTYPE_REL;
				const uint8 *c = find_byte(p, end, ',');
				if (c != nullptr && c + 1 < end) {
					rec_len = c[1];
					p = c + 2;	// the record length is a raw byte, not an option
				} else {
					rec_len = 0;
					p = end;
				}
				break;
			}
			case 'R':
				mode = FMODE_READ;
				break;
			case 'W':
				mode = FMODE_WRITE;
				break;
			case 'A':
				mode = FMODE_APPEND;
				break;
			case 'M':
				mode = FMODE_M;
				break;
			default:
				break;
		}
		while (p < end && *p != ',')
			p++;
	}
}
