// The second processor's program (stand-in until the sound side lands: waits for ever).
#include <nds.h>

int main()
{
	irqInit();
	for (;;)
		swiWaitForVBlank();
}
