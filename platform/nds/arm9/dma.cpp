// Block copies by the ARM9's DMA channels. Main RAM is cached write-through, so a source in it
// is already in RAM; a destination in it is invalidated in the data cache after the copy.
#include <nds.h>

#define DMA_SOURCE(n) (*(volatile u32 *)(0x040000B0 + 12 * (n)))
#define DMA_DEST(n)   (*(volatile u32 *)(0x040000B4 + 12 * (n)))
#define DMA_CR(n)     (*(volatile u32 *)(0x040000B8 + 12 * (n)))

static const u32 DMA_ENABLE = BIT(31);
static const u32 DMA_32_BIT = BIT(26);
static const u32 CACHE_LINE = 32;
static const u32 CACHED_RAM_START = 0x02000000;
static const u32 CACHED_RAM_END = 0x02400000;

static void drain_write_buffer()
{
    asm volatile("mcr p15, 0, %0, c7, c10, 4" ::"r"(0) : "memory");
}

static void invalidate_data_cache(const void *start, u32 bytes)
{
    u32 from = reinterpret_cast<u32>(start);
    if (from + bytes <= CACHED_RAM_START || from >= CACHED_RAM_END)
        return;
    for (u32 line = from & ~(CACHE_LINE - 1); line < from + bytes; line += CACHE_LINE)
        asm volatile("mcr p15, 0, %0, c7, c6, 1" ::"r"(line) : "memory");
}

bool dmaBusy(u8 channel)
{
    return DMA_CR(channel) & DMA_ENABLE;
}

// Starts a copy in 32-bit or 16-bit units once the channel is free
static void dma_start(u8 channel, const void *source, void *dest, u32 bytes, bool words)
{
    while (dmaBusy(channel))
        ;
    drain_write_buffer();
    DMA_SOURCE(channel) = reinterpret_cast<u32>(source);
    DMA_DEST(channel) = reinterpret_cast<u32>(dest);
    DMA_CR(channel) = DMA_ENABLE | (words ? DMA_32_BIT | bytes / 4 : bytes / 2);
}

// Copies and waits for the end
static void dma_copy(u8 channel, const void *source, void *dest, u32 bytes, bool words)
{
    dma_start(channel, source, dest, bytes, words);
    while (dmaBusy(channel))
        ;
    invalidate_data_cache(dest, bytes);
}

void dmaCopy(const void *source, void *dest, u32 bytes)
{
    bool aligned = ((reinterpret_cast<u32>(source) | reinterpret_cast<u32>(dest) | bytes) & 3) == 0;
    dma_copy(3, source, dest, bytes, aligned);
}

void dmaCopyHalfWords(u8 channel, const void *source, void *dest, u32 bytes)
{
    dma_copy(channel, source, dest, bytes, false);
}

void dmaCopyWordsAsynch(u8 channel, const void *source, void *dest, u32 bytes)
{
    dma_start(channel, source, dest, bytes, true);
}
