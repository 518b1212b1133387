// Console addresses of host memory: the fixed main-memory area at
// $027FF000-$027FFFFF (shared by both programs), the video memory and
// palettes, and heap blocks whose addresses go into records and registers.
#pragma once

#include <vector>

#include "nds/types.h"

namespace host {

class AddressMap {
public:
    static constexpr u32 FIXED_BASE = 0x027FF000;
    static constexpr u32 FIXED_SIZE = 0x1000;
    static constexpr u32 HEAP_BASE = 0x02000000;
    static constexpr u32 HEAP_END = FIXED_BASE;

    void Reset();

    u8 *Fixed() { return fixed; }
    u32 Register(const void *p, u32 bytes);
    // Host pointer for a console address and the bytes available from there.
    void *HostRange(u32 address, u32 *available) const;

private:
    struct Block {
        const u8 *host;
        u32 bytes;
        u32 address;
    };

    alignas(8) u8 fixed[FIXED_SIZE];
    std::vector<Block> blocks;
    u32 next = HEAP_BASE;
};

}  // namespace host
