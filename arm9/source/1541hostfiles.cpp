// Host files of the drives: C64 names as host names, the temporary file beside a file being
// saved, and the leftovers of saves that were cut off.
#include "1541hostfiles.h"

#include <sys/stat.h>

#include <fat.h>

#include "1541names.h"

static const char TEMP_SUFFIX[] = ".part";
static const char SNAPSHOT_TEMP_SUFFIX[] = ".fss.tmp";

// The byte as itself on the host: what neither the host nor FAT forbids, nor the escape '%'
static bool kept_on_host(uint8 c)
{
	return c >= 0x20 && c < 0x7f && strchr("\"/\\<>|%:", c) == nullptr;
}

bool c64_to_host_name(const uint8 *name, int len, char *host, size_t size)
{
	static const char hex[] = "0123456789ABCDEF";
	size_t n = 0;
	for (int i = 0; i < len; i++) {
		uint8 c = name[i];
		bool edge = (i == 0 && c == '.') || (i == len - 1 && (c == '.' || c == ' '));
		bool escaped = edge || !(kept_on_host(c) || (c >= 0xc1 && c <= 0xda));
		if (n + (escaped ? 3 : 1) >= size)
			return false;
		if (escaped) {
			host[n++] = '%';
			host[n++] = hex[c >> 4];
			host[n++] = hex[c & 0x0f];
		} else {
			host[n++] = petscii2ascii(c);
		}
	}
	if (n >= size)
		return false;
	host[n] = 0;
	return true;
}

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

void host_to_c64_name(const char *host, uint8 *name, int max)
{
	int n = 0;
	while (*host != 0 && n < max) {
		int hi = host[0] == '%' ? hex_digit(host[1]) : -1;
		int lo = hi >= 0 ? hex_digit(host[2]) : -1;
		if (lo >= 0) {
			name[n++] = uint8(hi << 4 | lo);
			host += 3;
		} else if (*host >= 'A' && *host <= 'Z') {
			name[n++] = uint8(*host++ | 0x80);
		} else {
			name[n++] = ascii2petscii(*host++);
		}
	}
	name[n] = 0;
}

bool save_temp_path(char *temp, size_t size, const char *path)
{
	const char *slash = strrchr(path, '/');
	int dir_len = slash != nullptr ? int(slash + 1 - path) : 0;
	int len = snprintf(temp, size, "%.*s.%s%s", dir_len, path, path + dir_len, TEMP_SUFFIX);
	return len >= 0 && size_t(len) < size;
}

static bool ends_with(const char *name, const char *suffix)
{
	size_t n = strlen(name), s = strlen(suffix);
	return n > s && strcmp(name + n - s, suffix) == 0;
}

// A name only a cut-off save of this program leaves: ".X.part" or "X.fss.tmp", X not empty
static bool is_save_leftover(const char *name)
{
	if (name[0] == '.' && ends_with(name + 1, TEMP_SUFFIX))
		return true;
	return ends_with(name, SNAPSHOT_TEMP_SUFFIX);
}

void remove_save_leftovers(const char *dir_path)
{
	DIR_ITER *dir = diropen(dir_path);
	if (dir == nullptr)
		return;
	char name[256];
	char path[512];
	struct stat st;
	while (dirnext(dir, name, &st) == 0) {
		if (S_ISDIR(st.st_mode) || !is_save_leftover(name))
			continue;
		int len = snprintf(path, sizeof(path), "%s/%s", dir_path, name);
		if (len > 0 && size_t(len) < sizeof(path))
			remove(path);
	}
	dirclose(dir);
}
