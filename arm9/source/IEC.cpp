// The serial bus controller, the drive base class and the DOS command interpreter.
#include "IEC.h"

#include <climits>

#include "1541d64.h"
#include "1541fs.h"
#include "1541t64.h"
#include "MachineEvents.h"
#include "Prefs.h"
#include "file.h"
#include "main.h"

#include <fat.h>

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

// Bus commands: under ATN the top three bits with a device number 0-30 (31 = UNLISTEN or
// UNTALK); a secondary address is a high nibble with a channel number
enum {
	CMD_LISTEN = 0x20,
	CMD_TALK = 0x40,
	CMD_DATA = 0x60,
	CMD_CLOSE = 0xe0,
	CMD_OPEN = 0xf0
};

const uint8 ATN_COMMAND_MASK = 0xe0;
const uint8 ATN_DEVICE_MASK = 0x1f;
const int DEVICE_UNADDRESS = 31;

const int FIRST_DEVICE = 8;
const int NUM_DRIVES = 4;
const int MAX_NAME_LEN = 256;


/*
 *  Bus controller
 */

IEC::IEC(MachineEvents *events)
	: the_events(events), name_ptr(name_buf), name_len(0), listener(nullptr), talker(nullptr),
	  listener_active(false), talker_active(false), listening(false), received_cmd(0), sec_addr(0)
{
	for (int i = 0; i < NUM_DRIVES; i++)
		drive[i] = nullptr;
	if (!ThePrefs.Emul1541Proc)
		for (int i = 0; i < NUM_DRIVES; i++)
			drive[i] = create_drive(ThePrefs.DrivePath[i], i);
}

IEC::~IEC()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		delete drive[i];
}

void IEC::Reset()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		if (drive[i] != nullptr && drive[i]->Ready)
			drive[i]->Reset();
	UpdateLEDs();
}

// Replaces only the drives whose path (or the drive emulation mode) changed
void IEC::NewPrefs(Prefs *prefs)
{
	for (int i = 0; i < NUM_DRIVES; i++) {
		if (strcmp(ThePrefs.DrivePath[i], prefs->DrivePath[i]) == 0 && ThePrefs.Emul1541Proc == prefs->Emul1541Proc)
			continue;

		// A transfer in progress must not reach the deleted drive
		if (listener == drive[i]) {
			listener = nullptr;
			listener_active = false;
		}
		if (talker == drive[i]) {
			talker = nullptr;
			talker_active = false;
		}
		delete drive[i];
		drive[i] = nullptr;
		if (!prefs->Emul1541Proc)
			drive[i] = create_drive(prefs->DrivePath[i], i);
	}
	UpdateLEDs();
}

void IEC::UpdateLEDs()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		if (drive[i] == nullptr)
			return;
	the_events->DriveLEDsChanged(drive[0]->LED, drive[1]->LED, drive[2]->LED, drive[3]->LED);
}

// The drive that serves path: a directory, a disk image or an archive; nullptr for anything else
static Drive *new_drive(IEC *iec, const char *path)
{
	if (IsDirectory(path))
		return new FSDrive(iec, path);
	int type;
	if (!IsMountableFile(path, type))
		return nullptr;
	if (type == 0)
		return new ImageDrive(iec, path);
	return new ArchDrive(iec, path);
}

// A file that exists but cannot be served is reported with the reason (a missing path or
// directory leaves the drive absent without a word, as a drive without a disk)
Drive *IEC::create_drive(const char *path, int slot)
{
	Drive *d = new_drive(this, path);
	struct stat st;
	bool file = stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
	const char *problem = file && (d == nullptr || !d->Ready) ? DriveProblem(path) : nullptr;
	if (problem != nullptr) {
		char message[300];
		snprintf(message, sizeof(message), "Drive %d: %.200s %s", 8 + slot, path, problem);
		ShowRequester(message, "OK");
	}
	return d;
}

const char *DriveProblem(const char *path)
{
	if (IsDirectory(path))
		return nullptr;
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return "cannot be read";
	bool empty = fseek(f, 0, SEEK_END) == 0 && ftell(f) == 0;
	fclose(f);
	if (empty)
		return "is empty";
	Drive *d = new_drive(nullptr, path);
	if (d == nullptr)
		return "is neither a disk image (D64, X64) nor an archive (T64, P00, LYNX)";
	bool ready = d->Ready;
	delete d;
	return ready ? nullptr : "is a damaged disk image or archive";
}

uint8 IEC::OutATN(uint8 byte)
{
	sec_addr = 0;
	received_cmd = 0;
	int device = byte & ATN_DEVICE_MASK;
	switch (byte & ATN_COMMAND_MASK) {
		case CMD_LISTEN:
			return device == DEVICE_UNADDRESS ? unlisten() : listen(device);
		case CMD_TALK:
			return device == DEVICE_UNADDRESS ? untalk() : talk(device);
		default:
			return ST_TIMEOUT;
	}
}

uint8 IEC::OutSec(uint8 byte)
{
	if (listening) {
		if (!listener_active)
			return ST_TIMEOUT;
		sec_addr = byte & 0x0f;
		received_cmd = byte & 0xf0;
		return sec_listen();
	}
	if (!talker_active)
		return ST_TIMEOUT;
	sec_addr = byte & 0x0f;
	received_cmd = byte & 0xf0;
	return sec_talk();
}

uint8 IEC::Out(uint8 byte, bool eoi)
{
	if (!listener_active)
		return ST_TIMEOUT;
	switch (received_cmd) {
		case CMD_OPEN:
			return open_out(byte, eoi);
		case CMD_DATA:
			return data_out(byte, eoi);
		default:
			return ST_TIMEOUT;
	}
}

uint8 IEC::In(uint8 &byte)
{
	if (talker_active && received_cmd == CMD_DATA)
		return data_in(byte);
	byte = 0;
	return ST_TIMEOUT;
}

void IEC::SetATN() {}

void IEC::RelATN() {}

void IEC::Turnaround() {}

void IEC::Release() {}

// Points the listener or talker slot at the drive of a device number; true if a ready drive answers
bool IEC::address_drive(int device, Drive *&slot)
{
	if (device < FIRST_DEVICE || device >= FIRST_DEVICE + NUM_DRIVES)
		return false;
	slot = drive[device - FIRST_DEVICE];
	return slot != nullptr && slot->Ready;
}

uint8 IEC::listen(int device)
{
	listening = true;
	listener_active = address_drive(device, listener);
	return listener_active ? ST_OK : ST_NOTPRESENT;
}

uint8 IEC::talk(int device)
{
	listening = false;
	talker_active = address_drive(device, talker);
	return talker_active ? ST_OK : ST_NOTPRESENT;
}

uint8 IEC::unlisten()
{
	listener_active = false;
	listening = false;
	return ST_OK;
}

uint8 IEC::untalk()
{
	talker_active = false;
	listening = false;
	return ST_OK;
}

uint8 IEC::sec_listen()
{
	switch (received_cmd) {
		case CMD_CLOSE:
			if (listener->LED != DRVLED_ERROR) {
				listener->LED = DRVLED_OFF;
				UpdateLEDs();
			}
			return listener->Close(sec_addr);
		case CMD_OPEN:
			name_ptr = name_buf;
			name_len = 0;
			return ST_OK;
		default:
			return ST_OK;
	}
}

uint8 IEC::sec_talk()
{
	return ST_OK;
}

// Collects the file name; the byte marked EOI opens the file
uint8 IEC::open_out(uint8 byte, bool eoi)
{
	if (name_len < MAX_NAME_LEN) {
		*name_ptr++ = byte;
		name_len++;
	}
	if (!eoi)
		return ST_OK;
	*name_ptr = 0;
	listener->LED = DRVLED_ON;
	UpdateLEDs();
	return listener->Open(sec_addr, name_buf, name_len);
}

uint8 IEC::data_out(uint8 byte, bool eoi)
{
	return listener->Write(sec_addr, byte, eoi);
}

uint8 IEC::data_in(uint8 &byte)
{
	return talker->Read(sec_addr, byte);
}

bool IsMountableFile(const char *path, int &type)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;

	uint8 header[64];
	memset(header, 0, sizeof(header));
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	fread(header, 1, sizeof(header), f);
	fclose(f);

	if (size < 0)
		return false;
	if (IsImageFile(path, header, size)) {
		type = 0;
		return true;
	}
	if (IsArchFile(path, header, size)) {
		type = 1;
		return true;
	}
	return false;
}


/*
 *  Drive base: status messages and the DOS command interpreter
 */

c64_dir_entry::c64_dir_entry(const uint8 *n, int t, bool o, bool p, size_t s, off_t ofs, uint8 sal, uint8 sah)
	: type(t), is_open(o), is_protected(p), size(s), offset(ofs), sa_lo(sal), sa_hi(sah)
{
	strncpy(reinterpret_cast<char *>(name), reinterpret_cast<const char *>(n), 17);
	name[16] = 0;
}

void listing_header(uint8 *line, const uint8 *title)
{
	static const uint8 start[8] = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
	static const uint8 end[8] = {0x22, 0x20, 0x30, 0x30, 0x20, 0x32, 0x41, 0x00};
	memcpy(line, start, 8);
	int i = 0;
	for (; i < 16 && title[i] != 0; i++)
		line[8 + i] = title[i];
	for (; i < 16; i++)
		line[8 + i] = ' ';
	memcpy(line + 24, end, 8);
}

void listing_file(uint8 *line, int blocks, const uint8 *name, int type)
{
	static const char type_names[5][4] = {"DEL", "SEQ", "PRG", "USR", "REL"};
	memset(line, ' ', LISTING_LINE);
	line[0] = 0x01;
	line[1] = 0x01;
	line[2] = static_cast<uint8>(blocks & 0xff);
	line[3] = static_cast<uint8>((blocks >> 8) & 0xff);
	int q = blocks >= 100 ? 5 : (blocks >= 10 ? 6 : 7);
	line[q] = 0x22;
	int len = 0;
	while (len < 16 && name[len] != 0)
		len++;
	memcpy(line + q + 1, name, len);
	line[q + 1 + len] = 0x22;
	memcpy(line + q + 19, type >= 0 && type <= 4 ? type_names[type] : "???", 3);
	line[31] = 0x00;
}

void listing_end(uint8 *line)
{
	static const uint8 last_line[LISTING_LINE] = {0x01, 0x01, 0x00, 0x00, 'B', 'L', 'O', 'C', 'K', 'S', ' ',
	                                              'F', 'R', 'E', 'E', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
	                                              ' ', ' ', ' ', ' ', ' ', ' ', 0x00, 0x00, 0x00};
	memcpy(line, last_line, LISTING_LINE);
}

void listing_pattern(const uint8 *&pattern, int &pattern_len)
{
	if (pattern_len == 1 && pattern[0] == '0')
		pattern_len = 0;
	const uint8 *colon = pattern_len > 0 ? static_cast<const uint8 *>(memchr(pattern, ':', pattern_len)) : nullptr;
	if (colon != nullptr) {
		pattern_len -= static_cast<int>(colon + 1 - pattern);
		pattern = colon + 1;
	}
}

bool match_name(const uint8 *pattern, int pattern_len, const uint8 *name)
{
	for (int i = 0; i < pattern_len; i++) {
		if (pattern[i] == '*')
			return true;
		if (name[i] == 0 || (pattern[i] != '?' && pattern[i] != name[i]))
			return false;
	}
	return name[pattern_len] == 0;
}

Drive::Drive(IEC *iec) : LED(DRVLED_OFF), Ready(false), cmd_len(0), the_iec(iec)
{
	set_error(ERR_STARTUP);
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

// The status message byte by byte; its closing CR comes with EOF and turns the message back to OK
uint8 Drive::read_error(uint8 &byte)
{
	byte = *error_ptr++;
	if (byte != '\r')
		return ST_OK;
	set_error(ERR_OK);
	return ST_EOF;
}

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

static const uint8 *find_byte(const uint8 *from, const uint8 *end, uint8 c)
{
	if (from >= end)
		return nullptr;
	return static_cast<const uint8 *>(memchr(from, c, end - from));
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
	static char type_prg_text[] = "type prg";
	while (p < end) {
		p++;	// the comma
		if (p >= end)
			break;
		switch (*p) {
			case 'P':
				type = FTYPE_PRG;
				printdbg(type_prg_text);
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

	printdbg(reinterpret_cast<char *>(dest));
}


/*
 *  PETSCII conversion
 */

uint8 ascii2petscii(char c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
		return static_cast<uint8>(c ^ 0x20);
	return static_cast<uint8>(c);
}

void ascii2petscii(uint8 *dest, const char *src, int n)
{
	while (n-- > 0 && (*dest++ = ascii2petscii(*src++)) != 0)
		;
}

char petscii2ascii(uint8 c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
		return static_cast<char>(c ^ 0x20);
	if (c >= 0xc1 && c <= 0xda)
		return static_cast<char>(c ^ 0x80);
	return static_cast<char>(c);
}

void petscii2ascii(char *dest, const uint8 *src, int n)
{
	while (n-- > 0 && (*dest++ = petscii2ascii(*src++)) != 0)
		;
}
