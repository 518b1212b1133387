// Sleep of the console while its lid is closed. The main processor sees the hinge in the
// published key register, turns its screens off, stops and says so in the transfer region;
// only then does this processor sleep, because the BIOS sleep stops the whole console. It
// silences the sound, turns both backlights off, lets only the hinge interrupt wake it and
// on waking restores all three. The main processor resumes once the open hinge is published.
#include <nds.h>

#include "sleep7.h"

// Hinge bit of REG_KEYXY: 1 while the lid is closed
static const u16 KEYXY_LID_CLOSED = BIT(7);

void SleepWhileLidClosed()
{
	if (!(REG_KEYXY & KEYXY_LID_CLOSED) || !IPC->arm9Sleeping)
		return;

	u16 sound = REG_SOUNDCNT;
	REG_SOUNDCNT = 0;
	int power = readPowerManagement(PM_CONTROL_REG);
	writePowerManagement(PM_CONTROL_REG, power & ~(PM_BACKLIGHT_BOTTOM | PM_BACKLIGHT_TOP | PM_SOUND_AMP));

	u32 enabled = REG_IE;
	REG_IF = IRQ_LID;
	REG_IE = IRQ_LID;
	swiSleep();
	REG_IE = enabled;
	REG_IF = IRQ_LID;

	writePowerManagement(PM_CONTROL_REG, power);
	REG_SOUNDCNT = sound;
}
