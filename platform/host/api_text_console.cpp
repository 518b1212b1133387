// Text console of the platform API.
#include "host/console.h"
#include "nds/console.h"

using host::TheConsole;

void consoleInitDefault(u16 *map, u16 *charBase, u8 bitDepth)
{
    TheConsole.Enter();
    // The font (128 tiles) and the 32 x 32 map must lie in background memory.
    u32 tile_bytes = bitDepth == 16 ? 128 * 32 : 128 * 64;
    if (!TheConsole.video.Contains(map, 32 * 32 * 2) || !TheConsole.video.Contains(charBase, tile_bytes))
        return;
    TheConsole.text.Init(map, charBase, bitDepth);
}
