// The host directory drive: the files of a memory card directory served as a disk.
//
// C64 file names are host file names in the drive's directory (PETSCII converted to
// ASCII); a name can never leave that directory. A file being saved is written to a temporary
// file beside it, which takes its name only when the channel closes, so that a failed or
// interrupted save leaves the old file as it was.
#include "1541fs.h"

#include <sys/stat.h>

#include "main.h"

#include <fat.h>

const int PATH_SIZE = 256;
const int NAME_SIZE = 257;

// Temporary files of saves in progress: "." + name + this suffix
static const char TEMP_SUFFIX[] = ".part";

// False if the name does not fit
static bool temp_path_of(char *temp, const char *path)
{
	const char *slash = strrchr(path, '/');
	int dir_len = slash != nullptr ? int(slash + 1 - path) : 0;
	int len = snprintf(temp, PATH_SIZE, "%.*s.%s%s", dir_len, path, path + dir_len, TEMP_SUFFIX);
	return len >= 0 && len < PATH_SIZE;
}

static bool is_temp_name(const char *name)
{
	size_t len = strlen(name), suffix = strlen(TEMP_SUFFIX);
	return name[0] == '.' && len > suffix + 1 && strcmp(name + len - suffix, TEMP_SUFFIX) == 0;
}

FSDrive::FSDrive(IEC *iec, const char *path) : Drive(iec)
{
	snprintf(orig_dir_path, sizeof(orig_dir_path), "%s", path);
	dir_path[0] = 0;
	memset(dir_title, 0, sizeof(dir_title));
	for (int i = 0; i < 16; i++) {
		file[i] = nullptr;
		read_char[i] = 0;
		save_path[i][0] = 0;
	}

	if (!change_dir(orig_dir_path))
		return;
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

uint8 FSDrive::Open(int channel, const uint8 *name, int name_len)
{
	set_error(ERR_OK);

	if (channel == 15) {
		execute_cmd(name, name_len);
		return ST_OK;
	}

	if (file[channel] != nullptr)
		Close(channel);

	if (name_len > 0 && name[0] == '#') {
		set_error(ERR_NOCHANNEL);
		return ST_OK;
	}
	if (name_len > 0 && name[0] == '$')
		return open_directory(channel, name + 1, name_len - 1);
	return open_file(channel, name, name_len);
}

// A host directory offers no listing
uint8 FSDrive::open_directory(int, const uint8 *, int)
{
	return ST_OK;
}

// A plain file name of this directory: no path separators, not "." or ".."
static bool is_safe_name(const char *name)
{
	return name[0] != 0 && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && strchr(name, '/') == nullptr &&
	       strchr(name, '\\') == nullptr;
}

uint8 FSDrive::open_file(int channel, const uint8 *name, int name_len)
{
	uint8 plain[NAME_SIZE];
	int plain_len;
	int mode = FMODE_READ;
	int type = FTYPE_PRG;
	int rec_len = 0;
	if (name_len > NAME_SIZE - 1)
		name_len = NAME_SIZE - 1;
	parse_file_name(name, name_len, plain, plain_len, mode, type, rec_len, true);
	char *plain_name = reinterpret_cast<char *>(plain);

	if (channel == 0)
		mode = FMODE_READ;
	else if (channel == 1)
		mode = FMODE_WRITE;
	if ((channel == 0 || channel == 1) && type == FTYPE_DEL)
		type = FTYPE_PRG;

	if (strchr(plain_name, '*') != nullptr || strchr(plain_name, '?') != nullptr) {
		if (mode == FMODE_WRITE || mode == FMODE_APPEND) {
			set_error(ERR_SYNTAX33);
			return ST_OK;
		}
		find_first_file(plain_name);
	}

	if (type == FTYPE_REL) {
		set_error(ERR_UNIMPLEMENTED);
		return ST_OK;
	}

	char path[PATH_SIZE];
	int len = snprintf(path, sizeof(path), "%s/%s", dir_path, plain_name);
	if (!is_safe_name(plain_name) || len < 0 || len >= PATH_SIZE || IsDirectory(path)) {
		set_error(ERR_FILENOTFOUND);
		return ST_OK;
	}

	if (mode == FMODE_WRITE) {
		struct stat st;
		bool replace = name_len > 0 && name[0] == '@';
		if (!replace && stat(path, &st) == 0) {
			set_error(ERR_FILEEXISTS);
			return ST_OK;
		}
		char temp[PATH_SIZE];
		if (!temp_path_of(temp, path)) {
			set_error(ERR_FILENOTFOUND);
			return ST_OK;
		}
		file[channel] = fopen(temp, "wb");
		if (file[channel] != nullptr)
			snprintf(save_path[channel], PATH_SIZE, "%s", path);
	} else {
		file[channel] = fopen(path, mode == FMODE_APPEND ? "ab" : "rb");
	}
	if (file[channel] == nullptr) {
		set_error(ERR_FILENOTFOUND);
		return ST_OK;
	}
	if (mode == FMODE_READ || mode == FMODE_M)
		read_char[channel] = static_cast<uint8>(fgetc(file[channel]));
	return ST_OK;
}

// Replaces a pattern by the first host name in the directory that matches it
void FSDrive::find_first_file(char *pattern)
{
	DIR_ITER *dir = diropen(dir_path);
	if (dir == nullptr)
		return;

	char name[PATH_SIZE];
	struct stat st;
	while (dirnext(dir, name, &st) == 0) {
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || is_temp_name(name))
			continue;

		const char *p = pattern;
		const char *n = name;
		bool matched;
		for (;;) {
			if (*p == '*') {
				matched = true;
				break;
			}
			if (*p == 0 || *n == 0) {
				matched = *p == 0 && *n == 0;
				break;
			}
			if (*p != '?' && *p != *n) {
				matched = false;
				break;
			}
			p++;
			n++;
		}
		if (matched) {
			snprintf(pattern, NAME_SIZE - 1, "%s", name);
			break;
		}
	}
	dirclose(dir);
}

uint8 FSDrive::Close(int channel)
{
	if (channel == 15) {
		close_all_channels();
		return ST_OK;
	}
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
	temp_path_of(temp, save_path[channel]);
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
		return read_error(byte);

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
	if (channel == 15) {
		if (cmd_len >= 58)
			return ST_TIMEOUT;
		cmd_buf[cmd_len++] = byte;
		if (eoi) {
			execute_cmd(cmd_buf, cmd_len);
			cmd_len = 0;
		}
		return ST_OK;
	}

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
