// Main memory shared by both processors: the transfer region at $027FF000,
// the sound block after it at $027FF03C, and the rest of the fixed area up to $027FFFFF. The translation of 32-bit
// console addresses that the programs store in records and registers
// (mainMemoryAt, consoleAddress, hostPointer) comes from the layer's platform_memory.h.
#pragma once

#include <stddef.h>

#include "nds/types.h"

#include <platform_memory.h>

#define TRANSFER_REGION_ADDRESS 0x027FF000u

// Written by the ARM7, read by the ARM9 (60 bytes), but for arm9Sleeping.
struct TransferRegion {
    u16 touchX, touchY;       // $00 raw touch coordinates, 0 when not touched
    u16 touchXpx, touchYpx;   // $04 pen position in screen pixels
    u16 touchZ1, touchZ2;     // $08 pressure readings
    u16 tdiode1, tdiode2;     // $0C
    u32 temperature;          // $10
    u16 buttons;              // $14 ARM7 key register: X, Y, pen (bit 6 = 1 up), hinge
    u8 time[8];               // $16 clock: year, month, day, weekday, hour, minute, second (BCD), 0
    u16 arm9Sleeping;         // $1E written by the ARM9: 1 while it has stopped for the closed lid
    u8 reserved1[8];          // $20
    u32 soundData;            // $28 console address of a TransferSound record, or 0
    u8 reserved2[16];         // $2C
};

static_assert(offsetof(TransferRegion, buttons) == 0x14, "transfer region layout");
static_assert(offsetof(TransferRegion, time) == 0x16, "transfer region layout");
static_assert(offsetof(TransferRegion, soundData) == 0x28, "transfer region layout");
static_assert(sizeof(TransferRegion) == 60, "transfer region layout");

struct TransferSoundData {
    u32 data;   // console address of the samples
    u32 len;    // bytes
    u32 rate;   // Hz
    u8 vol;
    u8 pan;
    u8 format;  // 1 = PCM8, otherwise PCM16
    u8 pad;
};

struct TransferSound {
    TransferSoundData data[16];
    u8 count;
};

static_assert(sizeof(TransferSoundData) == 16, "sound request layout");

#define IPC ((volatile TransferRegion *)mainMemoryAt(TRANSFER_REGION_ADDRESS))

// The sound transport between the two programs: this block, the sample ring it points
// at and two FIFO command words.
#define SOUND_BLOCK_ADDRESS 0x027FF03Cu

struct SoundBlock {
    u32 mixBuffer;        // $00 console address of the sample ring
    u32 mixRate;          // $04 Hz
    u32 mixBufferBytes;   // $08 ring length in bytes
    u32 mixFlags;         // $0C MIXFLAG_*
    u8 mixChannel;        // $10
    u8 mixFormat;         // $11 bits per sample: 8 or 16
    u8 pad[2];
    u32 mixCursor;        // $14 next sample the main processor fills
    u32 mixCount;         // $18 samples to fill in the current request
    u32 mixLastTimer;     // $1C sample counter at the previous request
    u16 mixTimer;         // $20 channel timer period: 16777216 / mixRate
};

static_assert(TRANSFER_REGION_ADDRESS + sizeof(TransferRegion) == SOUND_BLOCK_ADDRESS, "sound block follows the transfer region");
static_assert(offsetof(SoundBlock, mixFlags) == 0x0c, "sound block layout");
static_assert(offsetof(SoundBlock, mixChannel) == 0x10, "sound block layout");
static_assert(offsetof(SoundBlock, mixFormat) == 0x11, "sound block layout");
static_assert(offsetof(SoundBlock, mixCursor) == 0x14, "sound block layout");
static_assert(offsetof(SoundBlock, mixTimer) == 0x20, "sound block layout");

#define SOUND_BLOCK ((volatile SoundBlock *)mainMemoryAt(SOUND_BLOCK_ADDRESS))

// mixFlags bits
#define MIXFLAG_SET_TIMER 1u   // program the sample counter
#define MIXFLAG_START 2u       // start the channel
#define MIXFLAG_RUNNING 4u     // running: send mix requests

// FIFO command words
#define FIFO_MIX_REQUEST 1u    // second -> main: fill mixCount samples at mixCursor
#define FIFO_MIX_DONE 2u       // main -> second: request filled
