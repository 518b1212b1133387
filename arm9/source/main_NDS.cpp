// Console-specific services of the start-up code.
#include "main.h"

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

void printdbg(char *) {}
