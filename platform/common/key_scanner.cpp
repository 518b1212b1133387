// Key scan state of both layers: held, newly pressed and released keys and the auto-repeat.
#include "common/key_scanner.h"

namespace common {

void KeyScanner::Scan(u32 keys)
{
    previous = held;
    held = keys;
    if (held != previous) {
        count = REPEAT_DELAY;
        repeat = Down();
    }
    if (--count == 0) {
        count = REPEAT_RATE;
        repeat = held;
    }
}

u32 KeyScanner::DownRepeat()
{
    u32 r = repeat;
    repeat = 0;
    return r;
}

}  // namespace common
