// The DOS command interpreter: each command text is parsed once and handed to the drive's
// operation for it, found in a table by the command's first letter.
#include "1541drive.h"

#include <climits>

static bool is_separator(uint8 c)
{
	return c == 0x1d || c == ' ' || c == ',';
}

// One number of a B- or U command: bytes $30..$3F are digits 0..15 (saturating, so that
// long digit strings cannot overflow)
static int parse_number(const uint8 *&p, const uint8 *end)
{
	int value = 0;
	while (p < end && (*p & 0xf0) == 0x30) {
		if (value <= (INT_MAX - 15) / 10)
			value = value * 10 + (*p & 0x0f);
		else
			value = INT_MAX;
		p++;
	}
	return value;
}

// The four numeric arguments of a B- or U command
static void parse_block_args(const uint8 *p, const uint8 *end, int arg[4])
{
	while (p < end && is_separator(*p))
		p++;
	for (int i = 0; i < 4; i++) {
		arg[i] = parse_number(p, end);
		if (i < 3)
			while (p < end && is_separator(*p))
				p++;
	}
}

static bool has_wildcards(const uint8 *from, const uint8 *end)
{
	return find_byte(from, end, '*') != nullptr || find_byte(from, end, '?') != nullptr;
}

// A command text and where its separators are
struct DosCommandText {
	const uint8 *cmd;
	int len;
	const uint8 *end;
	const uint8 *colon;    // the first ':'
	const uint8 *equal;    // the first '=' behind the colon
	const uint8 *comma;    // the first ','
	const uint8 *minus;    // the first '-'

	// The two sides of "new=old"
	int new_len() const { return static_cast<int>(equal - colon - 1); }
	int old_len() const { return static_cast<int>(end - equal - 1); }
};

// B-A, B-E, B-F, B-P, B-R, B-W: the four numbers behind the colon, or behind the command's third character
void Drive::run_block_cmd(const DosCommandText &c)
{
	if (c.minus == nullptr || c.minus + 1 >= c.end) {
		set_error(ERR_SYNTAX31);
		return;
	}
	int arg[4];
	const uint8 *args = c.colon != nullptr ? c.colon + 1 : (c.len > 3 ? c.cmd + 3 : c.end);
	parse_block_args(args, c.end, arg);
	switch (c.minus[1]) {
		case 'A':
			block_allocate_cmd(arg[1], arg[2]);
			break;
		case 'E':
			block_execute_cmd(arg[0], arg[2], arg[3]);
			break;
		case 'F':
			block_free_cmd(arg[1], arg[2]);
			break;
		case 'P':
			buffer_pointer_cmd(arg[0], arg[1]);
			break;
		case 'R':
			block_read_cmd(arg[0], arg[2], arg[3], false);
			break;
		case 'W':
			block_write_cmd(arg[0], arg[2], arg[3], false);
			break;
		default:
			set_error(ERR_SYNTAX31);
			break;
	}
}

// The checks "new=old" of C and R share: the colon, the '=', no wildcards, and commas only between
// old names where the command takes a list of them
static int new_equals_old_error(const DosCommandText &c, int no_colon_error, bool old_list)
{
	if (c.colon == nullptr)
		return no_colon_error;
	if (c.equal == nullptr || has_wildcards(c.cmd, c.end) || (c.comma != nullptr && (!old_list || c.comma < c.equal)))
		return ERR_SYNTAX30;
	return ERR_OK;
}

// C:new=old[,old...]
void Drive::run_copy_cmd(const DosCommandText &c)
{
	int error = new_equals_old_error(c, ERR_SYNTAX31, true);
	if (error != ERR_OK)
		set_error(error);
	else
		copy_cmd(c.colon + 1, c.new_len(), c.equal + 1, c.old_len());
}

void Drive::run_initialize_cmd(const DosCommandText &)
{
	initialize_cmd();
}

// M-R, M-W, M-E: the address in two bytes behind the dash, then length and data
void Drive::run_memory_cmd(const DosCommandText &c)
{
	const uint8 *cmd = c.cmd;
	int len = c.len;
	if (len < 3 || cmd[1] != '-') {
		set_error(ERR_SYNTAX31);
		return;
	}
	uint16 adr = (len > 3 ? cmd[3] : 0) | ((len > 4 ? cmd[4] : 0) << 8);
	switch (cmd[2]) {
		case 'R':
			mem_read_cmd(adr, len < 6 ? 1 : cmd[5]);
			break;
		case 'W': {
			// Only the data bytes actually sent are handed on
			int count = len < 6 ? 0 : cmd[5];
			int avail = len > 6 ? len - 6 : 0;
			if (count > avail)
				count = avail;
			mem_write_cmd(adr, static_cast<uint8>(count), const_cast<uint8 *>(cmd) + (len > 6 ? 6 : len));
			break;
		}
		case 'E':
			mem_execute_cmd(adr);
			break;
		default:
			set_error(ERR_SYNTAX31);
			break;
	}
}

// N:name[,id]
void Drive::run_new_cmd(const DosCommandText &c)
{
	if (c.colon == nullptr) {
		set_error(ERR_SYNTAX34);
		return;
	}
	const uint8 *name_comma = find_byte(c.colon + 1, c.end, ',');
	const uint8 *name_end = name_comma != nullptr ? name_comma : c.end;
	new_cmd(c.colon + 1, static_cast<int>(name_end - c.colon - 1), name_comma);
}

void Drive::run_position_cmd(const DosCommandText &c)
{
	position_cmd(c.cmd + 1, c.len - 1);
}

// R:new=old
void Drive::run_rename_cmd(const DosCommandText &c)
{
	int error = new_equals_old_error(c, ERR_SYNTAX34, false);
	if (error != ERR_OK)
		set_error(error);
	else
		rename_cmd(c.colon + 1, c.new_len(), c.equal + 1, c.old_len());
}

// S:pattern[,pattern...]
void Drive::run_scratch_cmd(const DosCommandText &c)
{
	if (c.colon == nullptr) {
		set_error(ERR_SYNTAX34);
		return;
	}
	scratch_cmd(c.colon + 1, static_cast<int>(c.end - c.colon - 1));
}

// U0 does nothing; U1/UA and U2/UB read and write blocks; U9/UI and U:/UJ reset (U9 only without + or -)
void Drive::run_user_cmd(const DosCommandText &c)
{
	if (c.len < 2) {
		set_error(ERR_SYNTAX31);
		return;
	}
	if (c.cmd[1] == '0')
		return;
	int arg[4];
	const uint8 *args = c.colon != nullptr ? c.colon + 1 : c.cmd + 2;
	switch (c.cmd[1] & 0x0f) {
		case 1:
			parse_block_args(args, c.end, arg);
			block_read_cmd(arg[0], arg[2], arg[3], true);
			break;
		case 2:
			parse_block_args(args, c.end, arg);
			block_write_cmd(arg[0], arg[2], arg[3], true);
			break;
		case 9:
			if (c.len < 3 || (c.cmd[2] != '+' && c.cmd[2] != '-'))
				Reset();
			break;
		case 10:
			Reset();
			break;
		default:
			set_error(ERR_UNIMPLEMENTED);
			break;
	}
}

void Drive::run_validate_cmd(const DosCommandText &)
{
	validate_cmd();
}

const Drive::DosCommand Drive::dos_commands[] = {
	{ 'B', &Drive::run_block_cmd },
	{ 'C', &Drive::run_copy_cmd },
	{ 'I', &Drive::run_initialize_cmd },
	{ 'M', &Drive::run_memory_cmd },
	{ 'N', &Drive::run_new_cmd },
	{ 'P', &Drive::run_position_cmd },
	{ 'R', &Drive::run_rename_cmd },
	{ 'S', &Drive::run_scratch_cmd },
	{ 'U', &Drive::run_user_cmd },
	{ 'V', &Drive::run_validate_cmd },
};

void Drive::execute_cmd(const uint8 *cmd, int cmd_len)
{
	while (cmd_len > 0 && cmd[cmd_len - 1] == 0x0d)
		cmd_len--;

	DosCommandText c;
	c.cmd = cmd;
	c.len = cmd_len;
	c.end = cmd + cmd_len;
	c.colon = find_byte(cmd, c.end, ':');
	c.equal = c.colon != nullptr ? find_byte(c.colon, c.end, '=') : nullptr;
	c.comma = find_byte(cmd, c.end, ',');
	c.minus = find_byte(cmd, c.end, '-');

	set_error(ERR_OK);
	if (cmd_len == 0)
		return;
	for (const auto &command : dos_commands)
		if (command.letter == cmd[0]) {
			(this->*command.run)(c);
			return;
		}
	set_error(ERR_SYNTAX31);
}
