// The ARM9's key scan state: held keys, newly pressed and released keys and
// the auto-repeat of held keys.
#pragma once

#include "nds/types.h"

namespace common {

class KeyScanner {
public:
    static constexpr int REPEAT_DELAY = 30;   // scans before the first repeat
    static constexpr int REPEAT_RATE = 15;    // scans between repeats

    void Reset() { *this = KeyScanner(); }
    void Scan(u32 keys);
    u32 Held() const { return held; }
    u32 Down() const { return held & ~previous; }
    u32 Up() const { return previous & ~held; }
    u32 DownRepeat();

private:
    u32 held = 0;
    u32 previous = 0;
    u32 repeat = 0;
    int count = REPEAT_DELAY;
};

}  // namespace common
