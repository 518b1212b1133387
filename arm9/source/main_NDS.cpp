// Console-specific services of the start-up code.
#include "main.h"

#include <sys/stat.h>

#include <fat.h>

bool IsDirectory(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void printdbg(char *) {}
