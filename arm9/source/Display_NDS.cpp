// Console set-up of the screens and the memory card.
#include "Display.h"

#include <nds.h>
#include <fat.h>

extern uint8 *bufmem;

static void vblankhandler() {}

bool init_graphics()
{
	irqInit();
	irqSet(IRQ_VBLANK, vblankhandler);
	irqEnable(IRQ_VBLANK);

	bufmem = static_cast<uint8 *>(malloc(512 * DISPLAY_Y));
	memset(bufmem, 0, 512 * DISPLAY_Y);

	if (!fatInitDefault()) {
		printf("Unable to initialize media device!\n");
		return false;
	}
	chdir("/rd");
	return true;
}
