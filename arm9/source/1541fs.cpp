// The host directory drive: the files of a memory card directory served as a disk, with a listing.
//
// C64 file names are host file names in the drive's directory (converted as 1541hostfiles.h
// says, so that every C64 name is a safe host name and reads back the same); a name can never
// leave that directory. A P00 file is also known by the C64 name in
// its header and delivers the file behind that header. A file being saved is written to a
// temporary file beside it, which takes its name only when the channel closes, so that a
// failed or interrupted save leaves the old file as it was.
#include "1541fs.h"

#include <strings.h>
#include <sys/stat.h>

#include "1541hostfiles.h"
#include "1541t64.h"

#include <fat.h>

const int PATH_SIZE = 256;
const int NAME_SIZE = 257;

// The lines of the longest listing that fit into BASIC memory below $A000
const int MAX_LISTED_FILES = (0xa000 - 0x0401) / LISTING_LINE - 2;

// One file of the directory as the C64 sees it
struct HostEntry {
	char host_name[PATH_SIZE];
	uint8 name[17];	// PETSCII: the header's name for a P00 file, else the host name cut to 16
	int type;
	long size;	// bytes the C64 reads
};

// Type of a P00-family extension (".P00", ".S01", ...), or -1
static int p00_extension_type(const char *host_name)
{
	const char *dot = strrchr(host_name, '.');
	if (dot == nullptr || strlen(dot) != 4 || dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9')
		return -1;
	switch (dot[1]) {
		case 'P':
		case 'p':
			return FTYPE_PRG;
		case 'S':
		case 's':
			return FTYPE_SEQ;
		case 'U':
		case 'u':
			return FTYPE_USR;
		case 'R':
		case 'r':
			return FTYPE_REL;
		case 'D':
		case 'd':
			return FTYPE_DEL;
		default:
			return -1;
	}
}

// Type of any other file from its extension; PRG when it names none
static int plain_type(const char *host_name)
{
	static const struct {
		const char *extension;
		int type;
	} types[] = {{".seq", FTYPE_SEQ}, {".usr", FTYPE_USR}, {".rel", FTYPE_REL}, {".del", FTYPE_DEL}};
	const char *dot = strrchr(host_name, '.');
	if (dot != nullptr)
		for (const auto &t : types)
			if (strcasecmp(dot, t.extension) == 0)
				return t.type;
	return FTYPE_PRG;
}

// True if the open file is a P00 file by its name and header; the file is then positioned behind
// the header, else at its start
static bool skip_p00_header(FILE *f, const char *host_name, uint8 *name)
{
	uint8 header[P00_HEADER_SIZE];
	if (p00_extension_type(host_name) >= 0 && fread(header, 1, sizeof(header), f) == sizeof(header) &&
	    ParseP00Header(header, name))
		return true;
	fseek(f, 0, SEEK_SET);
	return false;
}

// Reads the next file of the directory; hidden files (a leading '.', saves in progress among
// them) and directories are passed over
static bool next_entry(DIR_ITER *dir, const char *dir_path, HostEntry &e)
{
	struct stat st;
	while (dirnext(dir, e.host_name, &st) == 0) {
		if (e.host_name[0] == '.' || S_ISDIR(st.st_mode))
			continue;
		e.size = st.st_size;
		char path[PATH_SIZE];
		FILE *f = nullptr;
		bool p00_name = p00_extension_type(e.host_name) >= 0;
		if (p00_name && snprintf(path, sizeof(path), "%s/%s", dir_path, e.host_name) < PATH_SIZE)
			f = fopen(path, "rb");
		if (f != nullptr && skip_p00_header(f, e.host_name, e.name)) {
			e.type = p00_extension_type(e.host_name);
			e.size -= P00_HEADER_SIZE;
		} else {
			host_to_c64_name(e.host_name, e.name, 16);
			e.type = plain_type(e.host_name);
		}
		if (f != nullptr)
			fclose(f);
		return true;
	}
	return false;
}

// A C64 pattern against a file's C64 name, or in its host form against the host name
static bool entry_matches(const uint8 *pattern, int pattern_len, const char *host_pattern, const HostEntry &e)
{
	return match_name(reinterpret_cast<const uint8 *>(host_pattern), static_cast<int>(strlen(host_pattern)),
	                  reinterpret_cast<const uint8 *>(e.host_name)) ||
	       match_name(pattern, pattern_len, e.name);
}

// Blocks a file of this size takes on a disk
static int blocks_of(long size)
{
	long blocks = (size + 253) / 254;
	return blocks < 1 ? 1 : (blocks > 0xffff ? 0xffff : static_cast<int>(blocks));
}

// Commands of up to 58 bytes; the rest of a longer one is dropped without a message
bool IsDirectory(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

FSDrive::FSDrive(IEC *iec, const char *path) : Drive(iec, 58, false)
{
	snprintf(orig_dir_path, sizeof(orig_dir_path), "%s", path);
	dir_path[0] = 0;
	memset(dir_title, 0, sizeof(dir_title));
	for (int i = 0; i < 16; i++) {
		file[i] = nullptr;
		read_char[i] = 0;
		listing[i] = nullptr;
		listing_pos[i] = listing_len[i] = 0;
		save_path[i][0] = 0;
	}

	if (!change_dir(orig_dir_path))
		return;
	remove_save_leftovers(dir_path);
	close_all_channels();
	set_error(ERR_STARTUP);
	Ready = true;
}

// A save still in progress when the drive goes away becomes a file only where none existed
FSDrive::~FSDrive()
{
	if (Ready) {
		for (int i = 0; i < 15; i++)
			if (save_path[i][0] != 0)
				finish_save(i, true);
		close_all_channels();
		Ready = false;
	}
}

bool FSDrive::change_dir(char *dirpath)
{
	DIR_ITER *dir = diropen(dirpath);
	if (dir == nullptr)
		return false;
	dirclose(dir);
	if (dirpath != dir_path)
		snprintf(dir_path, sizeof(dir_path), "%s", dirpath);
	size_t len = strlen(dir_path);
	memset(dir_title, 0, sizeof(dir_title));
	memcpy(dir_title, dir_path, len < sizeof(dir_title) ? len : sizeof(dir_title));
	return true;
}

// The directory's files as a BASIC program, one line per file, in directory order
void FSDrive::open_directory(int channel, const uint8 *pattern, int pattern_len)
{
	int listed_type;
	listing_pattern(pattern, pattern_len, listed_type);
	int count = list_files(pattern, pattern_len, listed_type, nullptr, MAX_LISTED_FILES);
	if (count < 0) {
		set_error(ERR_NOTREADY);
		return;
	}

	uint8 *buf = new uint8[(count + 2) * LISTING_LINE];
	uint8 title[17];
	ascii2petscii(title, dir_title, 16);
	title[16] = 0;
	listing_header(buf, title);
	uint8 *p = buf + LISTING_LINE;
	count = list_files(pattern, pattern_len, listed_type, p, count);
	p += (count < 0 ? 0 : count) * LISTING_LINE;
	listing_end(p);
	p += LISTING_LINE;

	listing[channel] = buf;
	listing_pos[channel] = 0;
	listing_len[channel] = static_cast<int>(p - buf);
}

// Writes the listing lines of up to max_lines files that match the pattern (none with lines
// empty); the number of files, or -1 when the directory cannot be read
int FSDrive::list_files(const uint8 *pattern, int pattern_len, int listed_type, uint8 *lines, int max_lines)
{
	DIR_ITER *dir = diropen(dir_path);
	if (dir == nullptr)
		return -1;
	int count = 0;
	HostEntry e;
	while (count < max_lines && next_entry(dir, dir_path, e))
		if ((pattern_len == 0 || match_name(pattern, pattern_len, e.name)) && listing_type_matches(listed_type, e.type)) {
			if (lines != nullptr)
				listing_file(lines + count * LISTING_LINE, blocks_of(e.size), e.name, e.type);
			count++;
		}
	dirclose(dir);
	return count;
}

// A plain file name of this directory: no path separators, not "." or ".."
static bool is_safe_name(const char *name)
{
	return name[0] != 0 && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && strchr(name, '/') == nullptr &&
	       strchr(name, '\\') == nullptr;
}

void FSDrive::open_file(int channel, const uint8 *name, int name_len)
{
	uint8 plain[MAX_CMD_LENGTH + 1];
	int plain_len, mode, type = FTYPE_PRG;
	parse_open_name(channel, name, name_len, plain, plain_len, mode, type);
	char host_name[NAME_SIZE];
	if (!c64_to_host_name(plain, plain_len, host_name, sizeof(host_name))) {
		set_error(ERR_FILENOTFOUND);
		return;
	}

	bool reading = mode == FMODE_READ || mode == FMODE_M;
	if (memchr(plain, '*', plain_len) != nullptr || memchr(plain, '?', plain_len) != nullptr) {
		if (!reading) {
			set_error(ERR_SYNTAX33);
			return;
		}
		find_first_file(plain, plain_len, host_name);
	}

	if (type == FTYPE_REL) {
		set_error(ERR_UNIMPLEMENTED);
		return;
	}

	char path[PATH_SIZE];
	int len = snprintf(path, sizeof(path), "%s/%s", dir_path, host_name);
	if (!is_safe_name(host_name) || len < 0 || len >= PATH_SIZE || IsDirectory(path)) {
		set_error(ERR_FILENOTFOUND);
		return;
	}

	// A name that is no host file may be the C64 name of one
	struct stat st;
	if (reading && stat(path, &st) != 0) {
		find_first_file(plain, plain_len, host_name);
		len = snprintf(path, sizeof(path), "%s/%s", dir_path, host_name);
		if (len < 0 || len >= PATH_SIZE) {
			set_error(ERR_FILENOTFOUND);
			return;
		}
	}

	if (mode == FMODE_WRITE) {
		bool replace = name_len > 0 && name[0] == '@';
		if (!replace && stat(path, &st) == 0) {
			set_error(ERR_FILEEXISTS);
			return;
		}
		char temp[PATH_SIZE];
		if (!save_temp_path(temp, sizeof(temp), path)) {
			set_error(ERR_FILENOTFOUND);
			return;
		}
		file[channel] = fopen(temp, "wb");
		if (file[channel] != nullptr)
			snprintf(save_path[channel], PATH_SIZE, "%s", path);
	} else {
		file[channel] = fopen(path, mode == FMODE_APPEND ? "ab" : "rb");
	}
	if (file[channel] == nullptr) {
		set_error(ERR_FILENOTFOUND);
		return;
	}
	if (reading) {
		uint8 c64_name[17];
		skip_p00_header(file[channel], host_name, c64_name);
		read_char[channel] = static_cast<uint8>(fgetc(file[channel]));
	}
}

// Replaces the host form of a C64 pattern by the host name of the first file in the directory
// whose host name or C64 name matches it
void FSDrive::find_first_file(const uint8 *pattern, int pattern_len, char *host_name)
{
	DIR_ITER *dir = diropen(dir_path);
	if (dir == nullptr)
		return;
	HostEntry e;
	while (next_entry(dir, dir_path, e))
		if (entry_matches(pattern, pattern_len, host_name, e)) {
			snprintf(host_name, NAME_SIZE - 1, "%s", e.host_name);
			break;
		}
	dirclose(dir);
}

uint8 FSDrive::Close(int channel)
{
	if (channel == 15) {
		close_all_channels();
		return ST_OK;
	}
	delete[] listing[channel];
	listing[channel] = nullptr;
	if (save_path[channel][0] != 0) {
		finish_save(channel, false);
	} else if (file[channel] != nullptr) {
		// An appended file that cannot be completed on the host must not pass as saved
		if (fclose(file[channel]) != 0)
			set_error(ERR_WRITE25);
		file[channel] = nullptr;
	}
	return ST_OK;
}

// Closes a channel's temporary file and gives it the saved file's name, unless a write failed
// (or keep_existing and a file of that name exists): then it is removed and the old file stays
void FSDrive::finish_save(int channel, bool keep_existing)
{
	char temp[PATH_SIZE];
	save_temp_path(temp, sizeof(temp), save_path[channel]);
	bool ok = !ferror(file[channel]);
	if (fclose(file[channel]) != 0)
		ok = false;
	file[channel] = nullptr;
	struct stat st;
	if (ok && keep_existing && stat(save_path[channel], &st) == 0) {
		remove(temp);
	} else if (!ok || rename(temp, save_path[channel]) != 0) {
		remove(temp);
		set_error(ERR_WRITE25);
	}
	save_path[channel][0] = 0;
}

uint8 FSDrive::Read(int channel, uint8 &byte)
{
	if (channel == 15)
		return read_command(byte);

	if (listing[channel] != nullptr) {
		if (listing_pos[channel] < listing_len[channel])
			byte = listing[channel][listing_pos[channel]++];
		return listing_pos[channel] < listing_len[channel] ? ST_OK : ST_EOF;
	}
	if (file[channel] == nullptr)
		return ST_READ_TIMEOUT;

	byte = read_char[channel];
	int c = fgetc(file[channel]);
	if (c == EOF)
		return ST_EOF;
	read_char[channel] = static_cast<uint8>(c);
	return ST_OK;
}

uint8 FSDrive::Write(int channel, uint8 byte, bool eoi)
{
	if (channel == 15)
		return write_command(byte, eoi);

	if (file[channel] == nullptr) {
		set_error(ERR_FILENOTOPEN);
		return ST_TIMEOUT;
	}
	if (putc(byte, file[channel]) == EOF) {
		set_error(ERR_WRITE25);
		return ST_TIMEOUT;
	}
	return ST_OK;
}

void FSDrive::Reset()
{
	close_all_channels();
	set_error(ERR_STARTUP);
}

void FSDrive::initialize_cmd()
{
	close_all_channels();
}

void FSDrive::validate_cmd() {}
