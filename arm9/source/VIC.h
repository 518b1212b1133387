// The VIC-II video chip (MOS 6569, PAL): registers, interrupts, colours and the raster line renderer.
#ifndef VIC_H
#define VIC_H

#include "CPUC64.h"
#include "VICOutput.h"
#include "sysdeps.h"

class C64;
class Prefs;

// Raster lines drawn into the frame buffer
const int FIRST_DISP_LINE = 16;
const int LAST_DISP_LINE = 287;

// Raster lines that can be bad lines
const int FIRST_DMA_LINE = 48;
const int LAST_DMA_LINE = 247;

// Vertical border opens / closes with 25 and 24 rows
const int ROW25_YSTART = 51;
const int ROW25_YSTOP = 251;
const int ROW24_YSTART = 55;
const int ROW24_YSTOP = 247;

// First and one-past-last pixel of the 40 and 38 column windows in a drawn line
const int COL40_XSTART = 32;
const int COL40_XSTOP = 352;
const int COL38_XSTART = 39;
const int COL38_XSTOP = 343;

// Register offsets in $D000-$D03F (repeated through $D3FF)
enum {
	VIC_M0X = 0x00, VIC_M0Y, VIC_M1X, VIC_M1Y, VIC_M2X, VIC_M2Y, VIC_M3X, VIC_M3Y,
	VIC_M4X, VIC_M4Y, VIC_M5X, VIC_M5Y, VIC_M6X, VIC_M6Y, VIC_M7X, VIC_M7Y,
	VIC_MX8 = 0x10,
	VIC_CTRL1 = 0x11,
	VIC_RASTER = 0x12,
	VIC_LPX = 0x13,
	VIC_LPY = 0x14,
	VIC_ME = 0x15,
	VIC_CTRL2 = 0x16,
	VIC_MYE = 0x17,
	VIC_VBASE = 0x18,
	VIC_IRQ_FLAG = 0x19,
	VIC_IRQ_MASK = 0x1a,
	VIC_MDP = 0x1b,
	VIC_MMC = 0x1c,
	VIC_MXE = 0x1d,
	VIC_MM = 0x1e,
	VIC_MD = 0x1f,
	VIC_EC = 0x20,
	VIC_B0C = 0x21,
	VIC_B1C = 0x22,
	VIC_B2C = 0x23,
	VIC_B3C = 0x24,
	VIC_MM0 = 0x25,
	VIC_MM1 = 0x26,
	VIC_M0C = 0x27, VIC_M1C, VIC_M2C, VIC_M3C, VIC_M4C, VIC_M5C, VIC_M6C, VIC_M7C,
	VIC_REGISTERS = 0x40
};

// $D011 bits
const uint8 CTRL1_RST8 = 0x80; // bit 8 of the raster counter and of the compare value
const uint8 CTRL1_ECM = 0x40;
const uint8 CTRL1_BMM = 0x20;
const uint8 CTRL1_DEN = 0x10; // display enable
const uint8 CTRL1_RSEL = 0x08; // 25 rows
const uint8 CTRL1_YSCROLL = 0x07;

// $D016 bits
const uint8 CTRL2_MCM = 0x10;
const uint8 CTRL2_CSEL = 0x08; // 40 columns
const uint8 CTRL2_XSCROLL = 0x07;

// $D018 bits: video matrix, character and bitmap base within the bank
const uint8 VBASE_MATRIX = 0xf0;
const uint8 VBASE_CHAR = 0x0e;
const uint8 VBASE_BITMAP = 0x08;

// Video chip state for snapshots
struct MOS6569State {
	uint8 m0x, m0y, m1x, m1y, m2x, m2y, m3x, m3y, m4x, m4y, m5x, m5y, m6x, m6y, m7x, m7y;
	uint8 mx8, ctrl1, raster, lpx, lpy, me, ctrl2, mye, vbase, irq_flag, irq_mask, mdp, mmc, mxe, mm, md;
	uint8 ec, b0c, b1c, b2c, b3c, mm0, mm1;
	uint8 m0c, m1c, m2c, m3c, m4c, m5c, m6c, m7c;
	uint8 pad0;
	uint16 irq_raster, vc, vc_base;
	uint8 rc, spr_dma, spr_disp;
	uint8 mc[8];
	uint8 mc_base[8];
	bool display_state, bad_line, bad_line_enable, lp_triggered, border_on;
	uint16 bank_base, matrix_base, char_base, bitmap_base;
	uint16 sprite_base[8];
	int32 cycle;
	uint16 raster_x;
	int32 ml_index;
	uint8 ref_cnt, last_vic_byte, ud_border_on;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 120;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
};

// What a frame buffer line was drawn from, compared as a whole: a line whose key and pattern
// bytes are those of its record is left as it is. Every field is a byte of its own (the row a
// word), so no field can spill into another; the check after the struct keeps it that way.
enum : uint8 { LINE_UNKNOWN, LINE_BORDER, LINE_IDLE, LINE_DISPLAY };
struct VICLineKey {
	uint32 row;	// serial of the row's video matrix and colour bytes (0 in idle state)
	uint8 kind;	// LINE_UNKNOWN: the frame buffer line holds nothing known; LINE_BORDER: closed border
	uint8 rc;	// the row of the cells
	uint8 mode;	// display_idx
	uint8 x_scroll;
	uint8 columns_40;
	uint8 char_rom;	// 0 characters from RAM, else 1 + the half of the ROM they come from
	uint8 sprites;	// sprites were drawn over the record's sprite_cells (never in the key of a line)
	uint8 border;	// pixel value of the border colour
	uint8 background[4];	// pixel values of backgrounds 0-3 (1-3 only in the modes that show them, else 0)
};

// Word i of a key
inline uint32 line_key_word(const VICLineKey &k, int i)
{
	uint32 w;
	memcpy(&w, __builtin_assume_aligned(reinterpret_cast<const uint8 *>(&k) + 4 * i, 4), 4);
	return w;
}

// Word by word, from the row's serial, which differs most often
inline bool operator==(const VICLineKey &a, const VICLineKey &b)
{
	return line_key_word(a, 0) == line_key_word(b, 0) && line_key_word(a, 1) == line_key_word(b, 1)
		&& line_key_word(a, 2) == line_key_word(b, 2) && line_key_word(a, 3) == line_key_word(b, 3);
}

inline bool operator!=(const VICLineKey &a, const VICLineKey &b)
{
	return !(a == b);
}

// The fields follow one another with no gap and no shared byte, and fill the struct: comparing
// its four words compares exactly its fields
constexpr bool line_key_fields_tile()
{
	const size_t fields[][2] = {
		{ offsetof(VICLineKey, row), sizeof(VICLineKey::row) },
		{ offsetof(VICLineKey, kind), sizeof(VICLineKey::kind) },
		{ offsetof(VICLineKey, rc), sizeof(VICLineKey::rc) },
		{ offsetof(VICLineKey, mode), sizeof(VICLineKey::mode) },
		{ offsetof(VICLineKey, x_scroll), sizeof(VICLineKey::x_scroll) },
		{ offsetof(VICLineKey, columns_40), sizeof(VICLineKey::columns_40) },
		{ offsetof(VICLineKey, char_rom), sizeof(VICLineKey::char_rom) },
		{ offsetof(VICLineKey, sprites), sizeof(VICLineKey::sprites) },
		{ offsetof(VICLineKey, border), sizeof(VICLineKey::border) },
		{ offsetof(VICLineKey, background), sizeof(VICLineKey::background) },
	};
	size_t end = 0;
	for (const auto &f : fields) {
		if (f[0] != end)
			return false;
		end += f[1];
	}
	return end == sizeof(VICLineKey);
}
static_assert(line_key_fields_tile() && sizeof(VICLineKey) == 16, "line key fields overlap or leave a gap");

// What the frame buffer line of a raster line was drawn from: a line whose inputs are the same
// next frame is left as it is. Each record starts a line of the console's data cache (32 bytes),
// so that reading its key is one cache line fill.
struct alignas(32) VICLineRecord {
	VICLineKey key;
	uint64 sprite_cells;	// the cells sprites were drawn over, bit i for cell i
	alignas(4) uint8 pattern[40];	// the character or bitmap bytes of the cells, or the idle byte
};

// The video matrix and colour bytes a bad line fetched, and their serial: equal serials, equal bytes
struct VICRowRecord {
	uint32 serial;
	alignas(4) uint8 matrix[40];
	alignas(4) uint8 color[40];
};

// Sprite pixels of a line in 32-pixel words of the line, bit 31 leftmost; a sprite covers at most
// three of them, and the line with a sprite at its right edge fourteen
const int SPRITE_LINE_WORDS = 14;

// Words of a set of frame buffer lines, a bit a line
const int CHANGED_LINE_WORDS = (DISPLAY_Y + 31) / 32;

// The chip draws whole raster lines at a time; register writes are seen by the next line drawn.
// The frame buffer lines of its output (BitmapBase(), BitmapXMod()) must start on word boundaries,
// and so must the RAM, character ROM and colour RAM given to the constructor. Only the chip
// writes the frame buffer (ReInitColors or a new buffer make it draw every line
// again), and the character ROM does not change while lines are drawn.
class MOS6569 {
public:
	// Takes the settings of ThePrefs; later ones come through NewPrefs
	MOS6569(C64 *c64, VICOutput *out, MOS6510 *CPU, uint8 *RAM, uint8 *Char, uint8 *Color);

	// Programs poll the raster counter and the interrupt flags in tight loops: they are read inline
	uint8 ReadRegister(uint16 adr)
	{
		adr &= VIC_REGISTERS - 1;
		if (adr == VIC_RASTER)
			return RasterLow();
		if (adr == VIC_IRQ_FLAG)
			return irq_flag | 0x70;
		return read_register(adr);
	}
	// $D012: the low 8 bits of the raster counter
	uint8 RasterLow() const { return raster_y & 0xff; }
	void WriteRegister(uint16 adr, uint8 byte);
	void ChangedVA(uint16 new_va);
	// The expansion port entered or left Ultimax mode, or changed its ROMH bank: in Ultimax mode the
	// VIC sees these 4 KB of ROMH at $3000-$3FFF of every bank and no character ROM (nullptr: not
	// in Ultimax mode)
	void ChangedExpansion(uint8 *ultimax_romh);
	// The raster line counter, which the expansion port's timing reads
	const int *RasterLine() const { return &raster_y; }
	void TriggerLightpen();
	// The machine cycle in which the interrupt output goes low, when it will (HasIRQDue), and that
	// output going low (the machine runs the processor up to that cycle first)
	bool HasIRQDue() const { return irq_is_due; }
	uint32 IRQDue() const { return irq_due; }
	// 1 when the output goes low before machine cycle end, else 0 (without a branch)
	int IRQDueBefore(uint32 end) const { return irq_is_due & (static_cast<int32>(irq_due - end) < 0); }
	void DriveDueIRQ();
	// The raster line: drawn, its interrupts, its bad line and sprite fetches given to the 6510
	// as the cycles BA is low in (MOS6510::BALowLine); the 6510's cycles of the line (NormalCycles)
	int EmulateLine();
	void GetState(MOS6569State *vd);
	void SetState(MOS6569State *vd);
	void ReInitColors();
	void NewPrefs(const Prefs *prefs);
	// The frame buffer lines written since the last call, a bit a line (bit y % 32 of word y / 32
	// for frame buffer line y), into lines; the set starts again empty
	void TakeChangedLines(uint32 lines[CHANGED_LINE_WORDS]);

private:
	uint8 read_register(uint16 adr);
	void trigger_irq(uint8 source);
	void trigger_irq_at(uint8 source, uint32 at);
	void irq_due_at(uint32 at);
	void latch_collisions(uint8 &latch, uint8 found, uint8 source);
	void set_irq_raster(uint16 new_raster);
	void make_mc_table();
	void set_mc_background(uint8 &reg, uint8 &color, uint8 byte);
	void set_vbase(uint8 byte);
	void set_sprite_y(int n, uint8 y);
	void decode_ctrl();
	void update_colors();
	uint8 *get_physical(uint16 adr);
	bool is_bad_line(int line) const;
	void vblank();
	// Part of the line step EmulateLine, which the console runs from its fast instruction memory
	__attribute__((always_inline)) void draw_line(bool bad_line);
	void fetch_row();
	bool fetch_pattern(VICLineRecord &rec, int kind);
	void draw_graphics(uint8 *p, unsigned sprites);
	unsigned shown_sprites() const;
	void update_shown(int n);
	void update_shown();
	uint64 sprite_cells(unsigned sprites);
	template <bool Masks> void el_std_text_cells(uint8 *p, uint8 *r, uint64 cells);
	void redraw(uint8 *p, VICLineRecord &rec, int fetch, bool same_pattern);
	void redraw_sprites(uint8 *p, VICLineRecord &rec, bool same_pattern, unsigned sprites);
	void check_line(const uint8 *p);
	void set_display_state(bool on);
	void update_line_key();
	void forget_lines();
	void line_changed();
	void draw_border_parts(uint8 *p);
	void update_text_diff();
	template <bool Masks> void el_std_text(uint8 *p, uint8 *r, int first, int end);
	void el_mc_text(uint8 *p, uint8 *r);
	void el_std_bitmap(uint8 *p, uint8 *r);
	void el_mc_bitmap(uint8 *p, uint8 *r);
	void el_ecm_text(uint8 *p, uint8 *r);
	void el_std_idle(uint8 *p, uint8 *r);
	void el_mc_idle(uint8 *p, uint8 *r);
	void el_black(uint8 *p, uint8 *r);
	void fore_words(int first, uint32 f[3]) const;
	__attribute__((always_inline)) unsigned el_sprites(uint8 *line, unsigned sprites);
	void el_update_mc();
	void take_bus(bool bad_line);
	void line_ba_windows();

	// colors[c] in every byte of a pixel word; first, so that the hot loops index it from the object's address
	uintptr_t color_word[16];
	uint16 mx[8];
	uint8 my[8];
	uint8 mx8;
	uint8 ctrl1, ctrl2;
	uint8 lpx, lpy;
	uint8 me, mxe, mye, mdp, mmc;
	uint8 vbase;
	uint8 irq_flag, irq_mask;
	bool irq_is_due = false;
	uint32 irq_due = 0;
	uint8 clx_spr, clx_bgr;
	uint8 ec, b0c, b1c, b2c, b3c, mm0, mm1;
	uint8 sc[8];

	uint8 *ram, *char_rom, *color_ram;
	C64 *the_c64;
	VICOutput *the_output;
	MOS6510 *the_cpu;

	// Settings
	int normal_cycles, bad_line_cycles;
	int skip_frames;
	bool sprites_on, sprite_collisions;

	uint8 ec_color, b0c_color, b1c_color, b2c_color, b3c_color, mm0_color, mm1_color;
	uint8 spr_color[8];
	uint32 ec_color_long;

	uint8 *frame_buffer;	// where the current frame is drawn; null: it is not drawn
	int xmod;
	int raster_y;	// -1 before the first line
	uint16 irq_raster;
	uint16 dy_start, dy_stop;
	uint16 rc;
	uint32 vc, vc_base;	// the video counter (only its low 10 bits are read: a word spares the masking)
	uint16 x_scroll, y_scroll;
	uint16 cia_vabase;
	uint16 mc[8];
	int display_idx;
	int skip_counter;

	uint32 sprite_drawn[SPRITE_LINE_WORDS];	// the sprite pixels drawn so far on the line
	// The foreground bytes of the cells from byte 4, zero around them: as many bytes as the line's
	// sprite pixel words
	alignas(4) uint8 fore_mask_buf[4 * SPRITE_LINE_WORDS];
	alignas(4) uint8 text_chunky_buf[320];

	bool display_state;
	bool border_on;
	uint8 bad_lines_enabled;
	bool lp_triggered;
	uint16 mc_color_lookup[4];
	bool border_40_col;
	uint8 sprite_on;
	uint8 mc_live;	// sprites whose data counter is below 63
	// The BA windows of a line (ba_line[0]) and of a bad line (ba_line[1]) while the sprites of
	// ba_sprites fetch (mc_live when they were last given; BA_UNKNOWN: to be worked out)
	static constexpr uint16 BA_UNKNOWN = 0x100;
	uint16 ba_sprites = BA_UNKNOWN;
	uint8 ba_windows[2] = {};
	BACycles ba_line[2][4] = {};
	uint8 sprite_shown;	// sprites whose X puts them where a line is drawn (none when sprites are off)

	uint8 *matrix_base, *char_base, *bitmap_base;
	bool chars_in_rom;
	uint8 *ultimax_rom;
	// What the VIC sees in each 4 KB of its bank: the address of the byte at a bank offset is the
	// entry of its 4 KB plus the offset
	uintptr_t view[4];
	void map_view();

	// What the line records compare: the key of a line with the border open (see update_line_key
	// and set_display_state) and that of a closed border line
	VICLineKey line_key, border_key;
	uint8 display_fetch, idle_fetch;
	uint8 line_fetch;	// the one of the two for the current display state
	uint32 row_serial;	// of the bytes in matrix_line and color_line
	uint32 last_row_serial;
	uint8 *drawn_buffer;	// the frame buffer the line records describe
	uint32 changed_lines[CHANGED_LINE_WORDS];	// written since TakeChangedLines

	uint8 colors[256];
	uint8 y_sprites[256];	// the sprites whose Y is the index
	alignas(4) uint8 matrix_line[40];
	alignas(4) uint8 color_line[40];
	uintptr_t text_diff[40];	// standard text: colour word of each cell ^ text_diff_bg
	uintptr_t text_diff_bg;
	bool text_diff_valid;

	VICLineRecord line_record[DISPLAY_Y];
	VICRowRecord row_record[LAST_DMA_LINE - FIRST_DMA_LINE + 1];
};

#endif
