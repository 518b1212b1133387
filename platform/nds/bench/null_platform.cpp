// A null console for the instruction-count benchmark: the platform API with no hardware behind it
// (no keys, no directories, DMA and waits that do nothing), so only the emulator's own work is counted.
#include <nds.h>
#include <fat.h>
#include <nds/code_slot.h>
#include <nds/fast_memory.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "dma_count.h"
#include "fast_pool.h"

void irqInit() {}
void irqSet(u32, IrqHandler) {}
void irqEnable(u32) {}

void scanKeys() {}

u32 keysHeld()
{
	return 0;
}

u32 keysDown()
{
	return 0;
}

u32 keysDownRepeat()
{
	return 0;
}

u32 keysUp()
{
	return 0;
}

// The console's DMA engine copies without the processor: only the amounts are counted
DMACount TheDMACount;

void dmaCopy(const void *source, void *dest, u32 bytes)
{
	bool aligned = ((reinterpret_cast<u32>(source) | reinterpret_cast<u32>(dest) | bytes) & 3) == 0;
	if (aligned)
		TheDMACount.words += bytes / 4;
	else
		TheDMACount.halfwords += bytes / 2;
}

void dmaCopyHalfWords(u8, const void *, void *, u32 bytes)
{
	TheDMACount.halfwords += bytes / 2;
}

void dmaCopyWordsAsynch(u8, const void *, void *, u32 bytes)
{
	TheDMACount.words += bytes / 4;
}

bool dmaBusy(u8)
{
	return false;
}

void swiWaitForVBlank() {}
void platformBusyWait(u32) {}

void videoSetMode(u32) {}
void videoSetModeSub(u32) {}
void vramSetMainBanks(VRAM_A_TYPE, VRAM_B_TYPE, VRAM_C_TYPE, VRAM_D_TYPE) {}
void powerOn(u32) {}
void lcdSwap() {}

void consoleInitDefault(u16 *, u16 *, u8) {}

// Each benchmark program has one set in its ITCM for good: armbench.elf the C64's core,
// armbench-drive.elf the drive processor's (the console's slot while a load runs)
namespace {
CodeSlotSet held_set = CODE_SLOT_C64;
}

void codeSlotLoad(CodeSlotSet set)
{
	held_set = set;
}

CodeSlotSet codeSlotHeld()
{
	return held_set;
}

// The DTCM qemu gives the benchmark (armcount's start-up code) below the 3.5 KB its stack stays in
namespace {
FastPool fast_pool(0x0B000000, 0x0B003000);
}

void *fastMemoryAlloc(size_t bytes)
{
	return fast_pool.Alloc(bytes);
}

void fastMemoryFree(void *block)
{
	fast_pool.Free(block);
}

// No card: no directory can be listed
bool fatInitDefault()
{
	return true;
}

int fatCommit(FILE *)
{
	return 0;
}

DIR_ITER *diropen(const char *)
{
	errno = ENOENT;
	return nullptr;
}

int dirnext(DIR_ITER *, char *, struct stat *)
{
	return -1;
}

int dirclose(DIR_ITER *)
{
	return 0;
}

// The C library's calls the console layer gives the RAM disk; files are the host's (host_files.cpp)
extern "C" int chdir(const char *)
{
	return 0;
}

extern "C" char *getcwd(char *buffer, size_t size)
{
	if (size < 4) {
		errno = ERANGE;
		return nullptr;
	}
	strcpy(buffer, "/rd");
	return buffer;
}

extern "C" int _unlink(const char *)
{
	errno = ENOENT;
	return -1;
}

extern "C" int _link(const char *, const char *)
{
	errno = ENOENT;
	return -1;
}
