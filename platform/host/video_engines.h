// The two 2D engines: their registers, background video memory (banks A+B
// for the main engine, C for the sub engine), palettes, and a renderer that
// composes each engine's 256 x 192 picture as the screen shows it.
// Main engine: text backgrounds and, in mode 5, the affine 8-bit bitmap
// backgrounds 2 and 3. Sub engine: text backgrounds (4- or 8-bit tiles).
#pragma once

#include <vector>

#include "nds/types.h"

namespace host {

class VideoEngines {
public:
    static constexpr int WIDTH = 256;
    static constexpr int HEIGHT = 192;
    static constexpr int BITMAP_WIDTH = 384;    // unscaled view of the main bitmap
    static constexpr int BITMAP_HEIGHT = 256;
    static constexpr u32 MAIN_BG_BYTES = 256 * 1024;
    static constexpr u32 SUB_BG_BYTES = 128 * 1024;
    static constexpr u32 PALETTE_BYTES = 2048;

    void Reset();

    // Registers at $04000000 (main) and $04001000 (sub), other than the display status and line counter.
    u32 ReadRegister(u32 address) const;
    void WriteRegister(u32 address, u32 value, unsigned bytes);
    void SetBanks(u8 a, u8 b, u8 c, u8 d);
    // Host memory behind a console address of video memory or palettes; nullptr elsewhere.
    void *Area(u32 address);
    // Whether [p, p + bytes) lies inside one of the background memories.
    bool Contains(const void *p, u32 bytes) const;
    bool InMainBackground(const void *p) const;

    // 0xRRGGBB pixels; main_engine selects the engine, powercnt gates it.
    void Render(bool main_engine, u16 powercnt, u32 *rgb) const;
    // The first 384 x 256 pixels of main background 3's bitmap through the main palette.
    void RenderBitmap(u32 *rgb) const;
    // Whether what Render (screen) or RenderBitmap (bitmap) reads of an engine equals saved, a
    // copy kept by the caller; when it differs, saved becomes the new copy.
    bool SameScreen(bool main_engine, u16 powercnt, std::vector<u8> *saved) const;
    bool SameBitmap(std::vector<u8> *saved) const;

private:
    struct Engine {
        u32 dispcnt = 0;
        u16 bgcnt[4] = {};
        u16 hofs[4] = {};
        u16 vofs[4] = {};
        s16 pa[2] = {256, 256}, pb[2] = {}, pc[2] = {}, pd[2] = {256, 256};  // backgrounds 2 and 3
        s32 x[2] = {}, y[2] = {};
    };
    struct View {
        const Engine *engine;
        const u8 *vram;
        u32 bytes;
        bool low_mapped;    // first 128 KB
        bool high_mapped;   // second 128 KB
        const u16 *palette;
    };

    u8 vram_byte(const View &v, u32 offset) const;
    int text_pixel(const View &v, int bg, int x, int y) const;
    int affine_pixel(const View &v, int bg, int x, int y) const;
    View view(bool main_engine) const;

    Engine main, sub;
    u8 bank[4] = {};
    u8 main_bg[MAIN_BG_BYTES];
    u8 sub_bg[SUB_BG_BYTES];
    u16 palette[PALETTE_BYTES / 2];
};

u32 Rgb15To24(u16 c);

}  // namespace host
