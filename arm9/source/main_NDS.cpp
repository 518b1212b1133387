// Console-specific services of the start-up code.
#include "main.h"

#include <sys/stat.h>

#include <fat.h>

#include "Prefs.h"

// Settings this console needs, unless the preferences file says otherwise
void set_console_prefs()
{
	ThePrefs.Emul1541Proc = false;
	ThePrefs.FastReset = true;
	ThePrefs.SkipFrames = 1;
	ThePrefs.SIDFilters = false;
	ThePrefs.SIDType = SIDTYPE_DIGITAL;
	ThePrefs.LimitSpeed = false;
}

bool IsDirectory(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void printdbg(char *) {}
