/*
 * Keeps the registers, background memory and palettes of the two 2D engines and draws their
 * pictures as 24-bit colours. Register writes and the memory handed out by Area fill that state.
 * Render gathers one engine's share of it in a View, finds a palette index for each pixel from the
 * front layer to the back, and converts the colour. RenderBitmap bypasses the layers and copies
 * main background 3 as a plain bitmap. SameScreen and SameBitmap compare what these two read with
 * a saved copy, so that a caller can tell whether the picture may have changed.
 */
#include "host/video_engines.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "nds/video.h"

namespace host {

// Set in every bank value by SetBanks, so the zeros left by Reset match no mapping and background
// memory reads as 0 until then.
static constexpr u8 BANK_ENABLE = 0x80;

u32 Rgb15To24(u16 c)
{
    u32 r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
    // The top bits are repeated at the bottom so that the full range is reached: 31 becomes 255,
    // 16 becomes 132 and 0 stays 0.
    r = (r << 3) | (r >> 2);
    g = (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

void VideoEngines::Reset()
{
    main = Engine();
    sub = Engine();
    memset(bank, 0, sizeof bank);
    memset(main_bg, 0, sizeof main_bg);
    memset(sub_bg, 0, sizeof sub_bg);
    memset(palette, 0, sizeof palette);
}

void VideoEngines::SetBanks(u8 a, u8 b, u8 c, u8 d)
{
    bank[0] = a | BANK_ENABLE;
    bank[1] = b | BANK_ENABLE;
    bank[2] = c | BANK_ENABLE;
    bank[3] = d | BANK_ENABLE;
}

// The pointer leads into the live memory, so writes through it show in the next picture. An
// address outside the three areas gives nullptr.
void *VideoEngines::Area(u32 address)
{
    if (address >= 0x05000000 && address - 0x05000000 < PALETTE_BYTES)
        return (u8 *)palette + (address - 0x05000000);
    if (address >= 0x06000000 && address - 0x06000000 < MAIN_BG_BYTES)
        return main_bg + (address - 0x06000000);
    if (address >= 0x06200000 && address - 0x06200000 < SUB_BG_BYTES)
        return sub_bg + (address - 0x06200000);
    return nullptr;
}

static bool inside(const void *p, u32 bytes, const u8 *area, u32 size)
{
    uintptr_t at = (uintptr_t)p, base = (uintptr_t)area;
    // The size is compared with the room left after p, since adding it to the address could wrap
    // round.
    return at >= base && at - base <= size && bytes <= size - (at - base);
}

bool VideoEngines::Contains(const void *p, u32 bytes) const
{
    return inside(p, bytes, main_bg, MAIN_BG_BYTES) || inside(p, bytes, sub_bg, SUB_BG_BYTES);
}

bool VideoEngines::InMainBackground(const void *p) const
{
    return inside(p, 1, main_bg, MAIN_BG_BYTES);
}

u32 VideoEngines::ReadRegister(u32 address) const
{
    // Both engines have the same register layout, 0x1000 apart, so the low 12 bits select the
    // register in either.
    const Engine &e = address >= 0x04001000 ? sub : main;
    u32 offset = address & 0xFFF;
    switch (offset) {
    case 0x00: return e.dispcnt;
    case 0x08: case 0x0A: case 0x0C: case 0x0E: return e.bgcnt[(offset - 0x08) / 2];
    // The cast keeps a negative value from spreading its sign into the upper half: -256 reads as
    // 0x0000FF00.
    case 0x20: return (u16)e.pa[0];
    case 0x22: return (u16)e.pb[0];
    case 0x24: return (u16)e.pc[0];
    case 0x26: return (u16)e.pd[0];
    case 0x28: return (u32)e.x[0];
    case 0x2C: return (u32)e.y[0];
    case 0x30: return (u16)e.pa[1];
    case 0x32: return (u16)e.pb[1];
    case 0x34: return (u16)e.pc[1];
    case 0x36: return (u16)e.pd[1];
    case 0x38: return (u32)e.x[1];
    case 0x3C: return (u32)e.y[1];
    }
    return 0;   // scroll registers are write-only
}

void VideoEngines::WriteRegister(u32 address, u32 value, unsigned bytes)
{
    Engine &e = address >= 0x04001000 ? sub : main;
    u32 offset = address & 0xFFF;
    if (offset == 0x00) {
        // A narrower write replaces the lower half and keeps the upper one, which holds the
        // display mode tested in Render.
        e.dispcnt = bytes == 4 ? value : (e.dispcnt & 0xFFFF0000) | (value & 0xFFFF);
        return;
    }
    if (offset >= 0x08 && offset < 0x10) {
        e.bgcnt[(offset - 0x08) / 2] = (u16)value;
        return;
    }
    if (offset >= 0x10 && offset < 0x20) {
        // Each background has a horizontal and a vertical register of two bytes: offset 0x16 gives
        // background 1, and its bit 1 selects the vertical one.
        int bg = (offset - 0x10) / 4;
        if (offset & 2)
            e.vofs[bg] = value & 0x1FF;
        else
            e.hofs[bg] = value & 0x1FF;
        return;
    }
    if (offset >= 0x20 && offset < 0x40) {
        // Index 0 is background 2 and index 1 is background 3.
        int n = (offset - 0x20) / 0x10;
        switch (offset & 0xF) {
        case 0x0: e.pa[n] = (s16)value; break;
        case 0x2: e.pb[n] = (s16)value; break;
        case 0x4: e.pc[n] = (s16)value; break;
        case 0x6: e.pd[n] = (s16)value; break;
        // Shifting up and back down copies bit 27 into the top bits: 0x0FFFFF00 becomes -256,
        // which is -1.0.
        case 0x8: e.x[n] = (s32)(value << 4) >> 4; break;    // 20.8 fixed point, 28 bits
        case 0xC: e.y[n] = (s32)(value << 4) >> 4; break;
        }
    }
}

VideoEngines::View VideoEngines::view(bool main_engine) const
{
    View v;
    if (main_engine) {
        v.engine = &main;
        v.vram = main_bg;
        v.bytes = MAIN_BG_BYTES;
        // The bank must hold exactly this mapping; with any other value its half of the memory
        // reads as 0.
        v.low_mapped = bank[0] == (BANK_ENABLE | VRAM_A_MAIN_BG_0x06000000);
        v.high_mapped = bank[1] == (BANK_ENABLE | VRAM_B_MAIN_BG_0x06020000);
        v.palette = palette;
    } else {
        v.engine = &sub;
        v.vram = sub_bg;
        v.bytes = SUB_BG_BYTES;
        v.low_mapped = bank[2] == (BANK_ENABLE | VRAM_C_SUB_BG_0x06200000);
        v.high_mapped = false;
        // The sub engine's colours begin 512 entries into the shared array.
        v.palette = palette + 0x200;
    }
    return v;
}

// Checks the range and the mapping, so the pixel methods can pass any offset they work out from
// the registers.
u8 VideoEngines::vram_byte(const View &v, u32 offset) const
{
    if (offset >= v.bytes)
        return 0;
    if (offset < 0x20000 ? !v.low_mapped : !v.high_mapped)
        return 0;
    return v.vram[offset];
}

// Palette index of a text background pixel; 0 = transparent.
int VideoEngines::text_pixel(const View &v, int bg, int x, int y) const
{
    const Engine &e = *v.engine;
    u16 cnt = e.bgcnt[bg];
    u32 sx = (x + e.hofs[bg]) & 255;
    u32 sy = (y + e.vofs[bg]) & 255;
    // Without scrolling, x = 10 and y = 20 fall in column 1 of row 2, which is (2 * 32 + 1) * 2 =
    // 130 bytes into the map.
    u32 map = ((cnt >> 8) & 31) * 0x800 + ((sy / 8) * 32 + sx / 8) * 2;
    u16 entry = vram_byte(v, map) | (vram_byte(v, map + 1) << 8);
    u32 tile = entry & 0x3FF;
    u32 px = sx & 7, py = sy & 7;
    if (entry & BIT(10))
        px = 7 - px;
    if (entry & BIT(11))
        py = 7 - py;
    u32 tiles = ((cnt >> 2) & 15) * 0x4000;
    // 256-colour tiles take 64 bytes, one per pixel; the others take 32, with the left pixel of
    // each pair in the low nibble.
    if (cnt & BG_COLOR_256)
        return vram_byte(v, tiles + tile * 64 + py * 8 + px);
    u8 pair = vram_byte(v, tiles + tile * 32 + py * 4 + px / 2);
    u8 nibble = (px & 1) ? pair >> 4 : pair & 15;
    // Colour 0 of each 16-colour palette is transparent, so it must not turn into that palette's
    // first entry. Palette 3 with nibble 5 gives index 53.
    return nibble ? (entry >> 12) * 16 + nibble : 0;
}

// Palette index of an 8-bit affine bitmap pixel; 0 = transparent.
int VideoEngines::affine_pixel(const View &v, int bg, int x, int y) const
{
    const Engine &e = *v.engine;
    u16 cnt = e.bgcnt[bg];
    // Any other kind of affine background is treated as transparent.
    if (!(cnt & BIT(7)) || (cnt & BIT(2)))
        return 0;
    static const int W[4] = {128, 256, 512, 512}, H[4] = {128, 256, 256, 512};
    int size = cnt >> 14;
    // bg must be 2 or 3, the two backgrounds with affine registers.
    int n = bg - 2;
    // Positions have 8 fraction bits: with pa = 128, half a pixel per step, x = 10 adds 1280,
    // which is 5 pixels. 64 bits keep the products from overflowing.
    s64 tx = ((s64)e.x[n] + (s64)e.pb[n] * y + (s64)e.pa[n] * x) >> 8;
    s64 ty = ((s64)e.y[n] + (s64)e.pd[n] * y + (s64)e.pc[n] * x) >> 8;
    if (cnt & BIT(13)) {
        // The sizes are powers of two, so the mask wraps negative positions too: -1 becomes 511 at
        // width 512.
        tx &= W[size] - 1;
        ty &= H[size] - 1;
    } else if (tx < 0 || ty < 0 || tx >= W[size] || ty >= H[size]) {
        return 0;
    }
    u32 base = ((cnt >> 8) & 31) * 0x4000;
    return vram_byte(v, base + (u32)(ty * W[size] + tx));
}

void VideoEngines::Render(bool main_engine, u16 powercnt, u32 *rgb) const
{
    const View v = view(main_engine);
    const Engine &e = *v.engine;
    u16 power_bit = main_engine ? POWER_2D_A : POWER_2D_B;
    // Without power the picture is black; with power but display mode 0 it is white.
    if (!(powercnt & POWER_LCD) || !(powercnt & power_bit)) {
        memset(rgb, 0, WIDTH * HEIGHT * sizeof *rgb);
        return;
    }
    if (((e.dispcnt >> 16) & 3) == 0) {
        for (int i = 0; i < WIDTH * HEIGHT; i++)
            rgb[i] = 0xFFFFFF;
        return;
    }
    int mode = e.dispcnt & 7;
    int order[4];
    bool affine[4];
    int layers = 0;
    // Lists the enabled layers from front to back: priority 0 first, and at equal priority the
    // lower background number.
    for (int prio = 0; prio < 4; prio++) {
        for (int bg = 0; bg < 4; bg++) {
            if (!(e.dispcnt & BIT(8 + bg)) || (e.bgcnt[bg] & 3) != prio)
                continue;
            bool is_affine = main_engine && mode == 5 && bg >= 2;
            // Outside mode 0, backgrounds 2 and 3 are drawn only as affine bitmaps, which takes
            // mode 5 on the main engine.
            if (mode != 0 && bg >= 2 && !is_affine)
                continue;
            affine[layers] = is_affine;
            order[layers++] = bg;
        }
    }
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            int index = 0;
            // The first layer with a visible pixel wins. If all are transparent, index 0 remains
            // and shows palette entry 0 as the backdrop.
            for (int l = 0; l < layers && index == 0; l++)
                index = affine[l] ? affine_pixel(v, order[l], x, y) : text_pixel(v, order[l], x, y);
            rgb[y * WIDTH + x] = Rgb15To24(v.palette[index]);
        }
    }
}

// Reads neither the affine registers nor the layer and power bits; rgb must hold BITMAP_WIDTH x
// BITMAP_HEIGHT pixels.
void VideoEngines::RenderBitmap(u32 *rgb) const
{
    const View v = view(true);
    u32 colours[256];
    // Converted once here, so that each pixel needs only a lookup.
    for (int i = 0; i < 256; i++)
        colours[i] = Rgb15To24(v.palette[i]);
    u32 base = ((main.bgcnt[3] >> 8) & 31) * 0x4000;
    for (int y = 0; y < BITMAP_HEIGHT; y++) {
        u32 row = base + y * 512;
        u32 *out = rgb + y * BITMAP_WIDTH;
        // Rows are 512-byte aligned, so a row lies inside one bank.
        bool mapped = row + BITMAP_WIDTH <= v.bytes && (row < 0x20000 ? v.low_mapped : v.high_mapped);
        // A row that is not mapped is filled with palette entry 0.
        for (int x = 0; x < BITMAP_WIDTH; x++)
            out[x] = colours[mapped ? v.vram[row + x] : 0];
    }
}

// Compares the pieces with saved, one after the other, and copies them there when they differ.
static bool same_pieces(std::initializer_list<std::pair<const void *, size_t>> pieces, std::vector<u8> *saved)
{
    size_t total = 0;
    for (const auto &p : pieces)
        total += p.second;
    // The sizes are compared first, so memcmp cannot read past the end of saved. An empty vector,
    // as on a first call, therefore counts as changed.
    bool same = saved->size() == total;
    size_t at = 0;
    for (const auto &p : pieces) {
        if (same && memcmp(saved->data() + at, p.first, p.second) != 0)
            same = false;
        at += p.second;
    }
    if (same)
        return true;
    saved->resize(total);
    at = 0;
    for (const auto &p : pieces) {
        memcpy(saved->data() + at, p.first, p.second);
        at += p.second;
    }
    return false;
}

bool VideoEngines::SameScreen(bool main_engine, u16 powercnt, std::vector<u8> *saved) const
{
    const View v = view(main_engine);
    // These pieces must cover everything Render reads; state that it used but that was left out
    // here would let an outdated picture pass as the same.
    return same_pieces({{&powercnt, sizeof powercnt}, {v.engine, sizeof(Engine)}, {bank, sizeof bank},
                        {v.palette, PALETTE_BYTES / 4}, {v.vram, v.bytes}},
                       saved);
}

bool VideoEngines::SameBitmap(std::vector<u8> *saved) const
{
    u32 base = ((main.bgcnt[3] >> 8) & 31) * 0x4000;
    // The base comes from a register and may lie near or beyond the end of the memory, so the
    // length is cut to what remains, down to 0.
    u32 bytes = base < MAIN_BG_BYTES ? std::min<u32>(MAIN_BG_BYTES - base, 512 * BITMAP_HEIGHT) : 0;
    return same_pieces({{&main.bgcnt[3], sizeof main.bgcnt[3]}, {bank, sizeof bank}, {palette, 512},
                        {main_bg + base, bytes}},
                       saved);
}

}  // namespace host
