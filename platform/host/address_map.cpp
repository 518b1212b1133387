/*
 * Translates between host pointers and 32-bit console addresses. Register gives a host range its
 * address, adding a block when no known range contains it, and HostRange goes the other way.
 * Blocks stay until Reset, which also restarts numbering at HEAP_BASE.
 */
#include "host/address_map.h"

#include <stdint.h>
#include <string.h>

namespace host {

void AddressMap::Reset()
{
    memset(fixed, 0, sizeof fixed);
    blocks.clear();
    next = HEAP_BASE;
}

u32 AddressMap::Register(const void *p, u32 bytes)
{
    const u8 *h = (const u8 *)p;
    if (!h || bytes == 0)
        return 0;
    uintptr_t at = (uintptr_t)h;
    uintptr_t fixed_at = (uintptr_t)fixed;
    // Comparing bytes with the space left, rather than adding it to the offset, cannot overflow.
    if (at >= fixed_at && at - fixed_at < FIXED_SIZE && bytes <= FIXED_SIZE - (at - fixed_at))
        return FIXED_BASE + (u32)(at - fixed_at);
    for (Block &b : blocks) {
        uintptr_t block_at = (uintptr_t)b.host;
        if (at >= block_at && at - block_at < b.bytes && bytes <= b.bytes - (at - block_at))
            return b.address + (u32)(at - block_at);
    }
    // Sizes round up to 32, so 33 bytes take 64. A size near the 32-bit limit wraps to a smaller
    // value and is refused.
    u32 aligned = (bytes + 31) & ~31u;
    if (aligned < bytes || aligned > HEAP_END - next)
        return 0;
    blocks.push_back(Block{h, bytes, next});
    u32 address = next;
    next += aligned;
    return address;
}

void *AddressMap::HostRange(u32 address, u32 *available) const
{
    if (address >= FIXED_BASE && address - FIXED_BASE < FIXED_SIZE) {
        *available = FIXED_SIZE - (address - FIXED_BASE);
        return (void *)(fixed + (address - FIXED_BASE));
    }
    for (const Block &b : blocks) {
        if (address >= b.address && address - b.address < b.bytes) {
            *available = b.bytes - (address - b.address);
            return (void *)(b.host + (address - b.address));
        }
    }
    *available = 0;
    return nullptr;
}

}  // namespace host
