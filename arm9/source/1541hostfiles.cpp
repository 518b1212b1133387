// Host files of the drives: the temporary file beside a file being saved, and the leftovers of
// saves that were cut off.
#include "1541hostfiles.h"

#include <sys/stat.h>

#include <fat.h>

static const char TEMP_SUFFIX[] = ".part";
static const char SNAPSHOT_TEMP_SUFFIX[] = ".fss.tmp";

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
