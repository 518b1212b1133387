// The VIC-II: register file, interrupts, bank decoding, colour tables and the raster line renderer.
#include "VIC.h"

#include <algorithm>

#include "C64.h"
#include "CPUC64.h"
#include "Prefs.h"

// Interrupt sources in $D019 and $D01A
const uint8 IRQ_RASTER = 0x01;
const uint8 IRQ_SPRITE_BACKGROUND = 0x02;
const uint8 IRQ_SPRITE_SPRITE = 0x04;
const uint8 IRQ_LIGHTPEN = 0x08;
const uint8 IRQ_SOURCES = 0x0f;
const uint8 IRQ_IR = 0x80; // an enabled source is pending

// How a line's pattern bytes enter its record: not at all (characters in ROM: the key's ROM half
// and row of the cells and the row's codes pick them), as the bytes of the characters or the
// bitmap, or the idle byte
enum { FETCH_NONE, FETCH_TEXT, FETCH_BITMAP, FETCH_IDLE };

// The sides of the graphics window a sprite reaches past
enum { BORDER_LEFT = 1, BORDER_RIGHT = 2 };

// The check build draws every line a second time, whole, and compares (see check_line)
#ifdef TEVRO_VIC_CHECK_REDRAW
const bool CHECK_LINES = true;
#else
const bool CHECK_LINES = false;
#endif

// Pixel words: the two-colour modes build pixels in the widest integer the processor handles at
// once, 8 pixels on a 64-bit host, 4 on the console
typedef uintptr_t pixel_word;
const int WORD_PIXELS = sizeof(pixel_word);
static_assert(WORD_PIXELS == 4 || WORD_PIXELS == 8, "one or two pixel words per character cell");

// Eight pixels of a data byte as byte masks, leftmost first: $FF where the bit is set. Word K of
// the cell's pixels is ByteMaskT<K>::v[d]; each word has a table of its own, so that each is one
// indexed load from a base of its own
const int CELL_WORDS = 8 / WORD_PIXELS;
template <int K>
struct ByteMaskT {
	pixel_word v[256];
	constexpr ByteMaskT() : v()
	{
		for (int d = 0; d < 256; d++)
			for (int j = 0; j < WORD_PIXELS; j++)
				if (d & (0x80 >> (K * WORD_PIXELS + j)))
					v[d] |= pixel_word(0xff) << (8 * j);
	}
};

static constexpr ByteMaskT<0> ByteMaskLeft;
static constexpr ByteMaskT<CELL_WORDS - 1> ByteMaskRight;

static_assert((ByteMaskLeft.v[0x80] & 0xff) == 0xff && (ByteMaskLeft.v[0x80] >> 8 & 0xff) == 0
	&& ByteMaskRight.v[0x01] >> (8 * (WORD_PIXELS - 1)) == 0xff, "bit order");

// Each bit of the index doubled: bit i sets bits 2i and 2i+1
struct ExpTableT {
	uint16 v[256];
	constexpr ExpTableT() : v()
	{
		for (int i = 0; i < 256; i++)
			for (int b = 0; b < 8; b++)
				if (i & (1 << b))
					v[i] |= 3 << (2 * b);
	}
};

// Each bit pair of the index doubled: pair i goes to bits 4i+3..4i twice
struct MultiExpTableT {
	uint16 v[256];
	constexpr MultiExpTableT() : v()
	{
		for (int i = 0; i < 256; i++)
			for (int p = 0; p < 4; p++) {
				int pair = (i >> (2 * p)) & 3;
				v[i] |= (pair | (pair << 2)) << (4 * p);
			}
	}
};

static constexpr ExpTableT ExpTable;
static constexpr MultiExpTableT MultiExpTable;

static_assert(ExpTable.v[0x01] == 0x0003 && ExpTable.v[0x80] == 0xc000, "bit doubling");
static_assert(MultiExpTable.v[0x01] == 0x0005 && MultiExpTable.v[0x02] == 0x000a && MultiExpTable.v[0x03] == 0x000f,
	"pair doubling");

// Word and half-word stores into the frame buffer and the staging line (both word aligned)
static inline void store32(uint8 *p, uint32 v)
{
	memcpy(__builtin_assume_aligned(p, 4), &v, 4);
}

static inline uint32 load32(const uint8 *p)
{
	uint32 v;
	memcpy(&v, __builtin_assume_aligned(p, 4), 4);
	return v;
}

static inline void store16(uint8 *p, uint16 v)
{
	memcpy(__builtin_assume_aligned(p, 2), &v, 2);
}

// A word fill of whole 32-byte blocks (word aligned)
static inline void fill_blocks(uint8 *p, uint32 v, int bytes)
{
	for (int i = 0; i < bytes; i += 32) {
#pragma GCC unroll 8
		for (int k = 0; k < 32; k += 4)
			store32(p + i + k, v);
	}
}

// A copy of whole 64-byte blocks (word aligned)
static inline void copy_blocks(uint8 *dst, const uint8 *src, int bytes)
{
	struct Block {
		uint32 w[16];
	};
	for (int i = 0; i < bytes; i += 64)
		*static_cast<Block *>(__builtin_assume_aligned(dst + i, 4))
			= *static_cast<const Block *>(__builtin_assume_aligned(src + i, 4));
}

// The 320 pixels of the staging line (word aligned) to a place that need not be: whole words, each
// merged from two staged words, and the bytes before the first and after the last one by one
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "merged words of a little-endian processor");
static inline void copy_staged(uint8 *dst, const uint8 *src)
{
	const int bytes = 320;
	int head = -reinterpret_cast<uintptr_t>(dst) & 3;
	for (int i = 0; i < head; i++)
		dst[i] = src[i];
	int words = (bytes - head) / 4;
	uint8 *d = dst + head;
	if (head == 0)
		for (int k = 0; k < words; k++)
			store32(d + 4 * k, load32(src + 4 * k));
	else {
		int shift = 8 * head;
		uint32 lo = load32(src);
#pragma GCC unroll 4
		for (int k = 0; k < words; k++) {
			uint32 hi = load32(src + 4 * k + 4);
			store32(d + 4 * k, lo >> shift | hi << (32 - shift));
			lo = hi;
		}
	}
	for (int i = head + 4 * words; i < bytes; i++)
		dst[i] = src[i];
}

// Whether 40 word aligned bytes are the same
static inline bool same_40(const uint8 *a, const uint8 *b)
{
	uint32 diff = 0;
	for (int i = 0; i < 40; i += 4)
		diff |= load32(a + i) ^ load32(b + i);
	return !diff;
}

static_assert(DISPLAY_X % 64 == 0 && COL40_XSTART % 32 == 0 && (DISPLAY_X - COL40_XSTOP) % 32 == 0,
	"border fills and line copies in whole blocks");

// Eight pixels of a data byte in two colours (pixel words of one colour): foreground where a bit is set
static inline void store_hires_diff(uint8 *p, uint8 d, pixel_word diff, pixel_word bg)
{
	pixel_word left = bg ^ (ByteMaskLeft.v[d] & diff);
	memcpy(__builtin_assume_aligned(p, 4), &left, WORD_PIXELS);
	if constexpr (CELL_WORDS == 2) {
		pixel_word right = bg ^ (ByteMaskRight.v[d] & diff);
		memcpy(__builtin_assume_aligned(p + WORD_PIXELS, 4), &right, WORD_PIXELS);
	}
}

static inline void store_hires(uint8 *p, uint8 d, pixel_word fg, pixel_word bg)
{
	store_hires_diff(p, d, fg ^ bg, bg);
}

// Four pixel pairs of a multicolour byte
static inline void store_pairs(uint8 *p, const uint16 *lookup, uint8 d)
{
	store16(p, lookup[d >> 6]);
	store16(p + 2, lookup[(d >> 4) & 3]);
	store16(p + 4, lookup[(d >> 2) & 3]);
	store16(p + 6, lookup[d & 3]);
}

// Foreground bits of a multicolour byte: pairs 10 and 11 count, 00 and 01 are background
static inline uint8 mc_foreground(uint8 d)
{
	return (d & 0xaa) | ((d & 0xaa) >> 1);
}

MOS6569::MOS6569(C64 *c64, VICOutput *out, MOS6510 *CPU, uint8 *RAM, uint8 *Char, uint8 *Color)
	: ram(RAM), char_rom(Char), color_ram(Color), the_c64(c64), the_output(out), the_cpu(CPU)
{
	ultimax_rom = nullptr;
	matrix_base = char_base = bitmap_base = ram;
	frame_buffer = the_output->BitmapBase();
	xmod = the_output->BitmapXMod();

	for (int i = 0; i < 8; i++) {
		mx[i] = my[i] = 0;
		sc[i] = 0;
		mc[i] = 63;
	}
	mx8 = ctrl1 = ctrl2 = lpx = lpy = me = mxe = mye = mdp = mmc = vbase = 0;
	irq_flag = irq_mask = clx_spr = clx_bgr = 0;
	ec = b0c = b1c = b2c = b3c = mm0 = mm1 = 0;
	cia_vabase = 0;
	map_view();

	raster_y = -1;
	rc = 7;
	vc = vc_base = 0;
	x_scroll = y_scroll = 0;
	irq_raster = 0;
	irq_is_due = false;
	dy_start = ROW24_YSTART;
	dy_stop = ROW24_YSTOP;

	border_on = lp_triggered = border_40_col = chars_in_rom = false;
	bad_lines_enabled = 0;
	sprite_on = mc_live = 0;
	// The settings after the sprite registers, whose drawn set they decide
	NewPrefs(&ThePrefs);
	display_idx = 0;
	skip_counter = 1;
	memset(y_sprites, 0, sizeof(y_sprites));
	y_sprites[0] = 0xff;
	memset(fore_mask_buf, 0, sizeof(fore_mask_buf));
	memset(sprite_drawn, 0, sizeof(sprite_drawn));
	memset(text_chunky_buf, 0, sizeof(text_chunky_buf));
	memset(matrix_line, 0, sizeof(matrix_line));
	memset(color_line, 0, sizeof(color_line));
	memset(line_record, 0, sizeof(line_record));
	memset(row_record, 0, sizeof(row_record));
	memset(changed_lines, 0xff, sizeof(changed_lines));
	drawn_buffer = frame_buffer;
	row_serial = last_row_serial = 0;
	memset(&line_key, 0, sizeof(line_key));
	memset(&border_key, 0, sizeof(border_key));
	border_key.kind = LINE_BORDER;
	display_fetch = idle_fetch = FETCH_NONE;
	set_display_state(false);

	the_output->InitColors(colors);
	update_colors();
}

void MOS6569::NewPrefs(const Prefs *prefs)
{
	normal_cycles = prefs->NormalCycles;
	bad_line_cycles = prefs->BadLineCycles;
	ba_sprites = BA_UNKNOWN;
	skip_frames = prefs->SkipFrames;
	sprites_on = prefs->SpritesOn;
	sprite_collisions = prefs->SpriteCollisions;
	update_shown();
}

// The pixel words of the 16 colours and the cached pixel values of all colour registers
void MOS6569::update_colors()
{
	for (int c = 0; c < 16; c++)
		color_word[c] = colors[c] * (~pixel_word(0) / 0xff);
	text_diff_valid = false;
	ec_color = colors[ec];
	ec_color_long = ec_color * 0x01010101u;
	b0c_color = colors[b0c];
	b1c_color = colors[b1c];
	b2c_color = colors[b2c];
	b3c_color = colors[b3c];
	mm0_color = colors[mm0];
	mm1_color = colors[mm1];
	for (int i = 0; i < 8; i++)
		spr_color[i] = colors[sc[i]];
	make_mc_table();
	update_line_key();
	forget_lines();
}

void MOS6569::TakeChangedLines(uint32 lines[CHANGED_LINE_WORDS])
{
	memcpy(lines, changed_lines, sizeof(changed_lines));
	memset(changed_lines, 0, sizeof(changed_lines));
}

// The frame buffer line of the current raster line is written
inline void MOS6569::line_changed()
{
	int y = raster_y - FIRST_DISP_LINE;
	changed_lines[y >> 5] |= 1u << (y & 31);
}

// The frame buffer no longer holds what the line records say: every line is drawn again
void MOS6569::forget_lines()
{
	for (VICLineRecord &rec : line_record)
		rec.key.kind = LINE_UNKNOWN;
}

void MOS6569::make_mc_table()
{
	mc_color_lookup[0] = b0c_color * 0x0101;
	mc_color_lookup[1] = b1c_color * 0x0101;
	mc_color_lookup[2] = b2c_color * 0x0101;
}

// The VIC sees the character ROM instead of RAM at $1000-$1FFF of banks 0 and 2, or in Ultimax
// mode the cartridge's ROMH at $3000-$3FFF of every bank
void MOS6569::map_view()
{
	for (uint16 i = 0; i < 4; i++) {
		uint16 va = cia_vabase | (i << 12);
		const uint8 *block = ram + va;
		if (ultimax_rom && i == 3)
			block = ultimax_rom;
		else if (!ultimax_rom && (va & 0x7000) == 0x1000)
			block = char_rom;
		view[i] = reinterpret_cast<uintptr_t>(block) - (i << 12);
	}
}

inline uint8 *MOS6569::get_physical(uint16 adr)
{
	adr &= 0x3fff;
	return reinterpret_cast<uint8 *>(view[adr >> 12] + adr);
}

// Background colours 0-2 also serve the multicolour pixel pairs, whose lookup follows a change
void MOS6569::set_mc_background(uint8 &reg, uint8 &color, uint8 byte)
{
	if (reg != byte) {
		reg = byte & 0x0f;
		color = colors[reg];
		make_mc_table();
		update_line_key();
	}
}

// The rows of the display window (25 or 24) and the display mode, from $D011 and $D016
void MOS6569::decode_ctrl()
{
	if (ctrl1 & CTRL1_RSEL) {
		dy_start = ROW25_YSTART;
		dy_stop = ROW25_YSTOP;
	} else {
		dy_start = ROW24_YSTART;
		dy_stop = ROW24_YSTOP;
	}
	display_idx = ((ctrl1 & (CTRL1_ECM | CTRL1_BMM)) | (ctrl2 & CTRL2_MCM)) >> 4;
	update_line_key();
}

void MOS6569::set_vbase(uint8 byte)
{
	map_view();
	vbase = byte;
	matrix_base = get_physical((byte & VBASE_MATRIX) << 6);
	char_base = get_physical((byte & VBASE_CHAR) << 10);
	bitmap_base = get_physical((byte & VBASE_BITMAP) << 10);
	chars_in_rom = char_base >= char_rom && char_base < char_rom + CHAR_ROM_SIZE;
	update_line_key();
}

void MOS6569::ChangedVA(uint16 new_va)
{
	cia_vabase = (new_va & 3) << 14;
	set_vbase(vbase);
}

void MOS6569::ChangedExpansion(uint8 *ultimax_romh)
{
	ultimax_rom = ultimax_romh;
	set_vbase(vbase);
}

// Latches an interrupt source; an enabled one sets bit 7 and requests the interrupt
void MOS6569::trigger_irq(uint8 source)
{
	irq_flag |= source;
	if (irq_mask & source) {
		irq_flag |= IRQ_IR;
		the_cpu->TriggerVICIRQ();
	}
}

// The same, the interrupt line going low in machine cycle at (the machine drives it when the
// processor's instruction that sees it has run, DriveDueIRQ)
void MOS6569::trigger_irq_at(uint8 source, uint32 at)
{
	irq_flag |= source;
	if (irq_mask & source) {
		irq_flag |= IRQ_IR;
		irq_due_at(at);
	}
}

// The processor, which may be running, stops after the instruction that sees the line
void MOS6569::irq_due_at(uint32 at)
{
	if (!irq_is_due || static_cast<int32>(at - irq_due) < 0) {
		irq_due = at;
		irq_is_due = true;
	}
	the_cpu->InterruptDueAt(at);
}

void MOS6569::DriveDueIRQ()
{
	if (irq_is_due) {
		irq_is_due = false;
		the_cpu->TriggerVICIRQ();
	}
}

// A changed compare value that matches the current line interrupts in the cycle of the write
void MOS6569::set_irq_raster(uint16 new_raster)
{
	if (new_raster != irq_raster && new_raster == raster_y)
		trigger_irq_at(IRQ_RASTER, the_cpu->AccessCycle());
	irq_raster = new_raster;
}

void MOS6569::TriggerLightpen()
{
	if (lp_triggered)
		return;
	lp_triggered = true;
	lpx = 0;
	lpy = raster_y & 0xff;
	trigger_irq(IRQ_LIGHTPEN);
}

// Every register but the raster counter and the interrupt flags, which ReadRegister reads inline
uint8 MOS6569::read_register(uint16 adr)
{
	switch (adr) {
	case VIC_M0X: case VIC_M1X: case VIC_M2X: case VIC_M3X:
	case VIC_M4X: case VIC_M5X: case VIC_M6X: case VIC_M7X:
		return mx[adr >> 1] & 0xff;
	case VIC_M0Y: case VIC_M1Y: case VIC_M2Y: case VIC_M3Y:
	case VIC_M4Y: case VIC_M5Y: case VIC_M6Y: case VIC_M7Y:
		return my[adr >> 1];
	case VIC_MX8:
		return mx8;
	case VIC_CTRL1:
		return (ctrl1 & ~CTRL1_RST8) | ((raster_y & 0x100) >> 1);
	case VIC_LPX:
		return lpx;
	case VIC_LPY:
		return lpy;
	case VIC_ME:
		return me;
	case VIC_CTRL2:
		return ctrl2 | 0xc0;
	case VIC_MYE:
		return mye;
	case VIC_VBASE:
		return vbase | 0x01;
	case VIC_IRQ_MASK:
		return irq_mask | 0xf0;
	case VIC_MDP:
		return mdp;
	case VIC_MMC:
		return mmc;
	case VIC_MXE:
		return mxe;
	case VIC_MM: {
		uint8 v = clx_spr;
		clx_spr = 0;
		return v;
	}
	case VIC_MD: {
		uint8 v = clx_bgr;
		clx_bgr = 0;
		return v;
	}
	case VIC_EC: return ec | 0xf0;
	case VIC_B0C: return b0c | 0xf0;
	case VIC_B1C: return b1c | 0xf0;
	case VIC_B2C: return b2c | 0xf0;
	case VIC_B3C: return b3c | 0xf0;
	case VIC_MM0: return mm0 | 0xf0;
	case VIC_MM1: return mm1 | 0xf0;
	case VIC_M0C: case VIC_M1C: case VIC_M2C: case VIC_M3C:
	case VIC_M4C: case VIC_M5C: case VIC_M6C: case VIC_M7C:
		return sc[adr - VIC_M0C] | 0xf0;
	default:
		return 0xff;
	}
}

void MOS6569::WriteRegister(uint16 adr, uint8 byte)
{
	adr &= VIC_REGISTERS - 1;
	switch (adr) {
	case VIC_M0X: case VIC_M1X: case VIC_M2X: case VIC_M3X:
	case VIC_M4X: case VIC_M5X: case VIC_M6X: case VIC_M7X:
		mx[adr >> 1] = (mx[adr >> 1] & 0x100) | byte;
		update_shown(adr >> 1);
		break;
	case VIC_M0Y: case VIC_M1Y: case VIC_M2Y: case VIC_M3Y:
	case VIC_M4Y: case VIC_M5Y: case VIC_M6Y: case VIC_M7Y:
		set_sprite_y(adr >> 1, byte);
		break;
	case VIC_MX8:
		mx8 = byte;
		for (int i = 0; i < 8; i++)
			mx[i] = (mx[i] & 0xff) | (((byte >> i) & 1) << 8);
		update_shown();
		break;
	case VIC_CTRL1:
		ctrl1 = byte;
		y_scroll = byte & CTRL1_YSCROLL;
		set_irq_raster((irq_raster & 0xff) | ((byte & CTRL1_RST8) << 1));
		decode_ctrl();
		break;
	case VIC_RASTER:
		set_irq_raster((irq_raster & 0x100) | byte);
		break;
	case VIC_ME:
		me = byte;
		break;
	case VIC_CTRL2:
		ctrl2 = byte;
		x_scroll = byte & CTRL2_XSCROLL;
		border_40_col = byte & CTRL2_CSEL;
		decode_ctrl();
		break;
	case VIC_MYE:
		mye = byte;
		break;
	case VIC_VBASE:
		set_vbase(byte);
		break;
	case VIC_IRQ_FLAG:
		// Writing 1 acknowledges a source; a source still pending keeps bit 7 but does not interrupt again
		irq_flag = irq_flag & ~byte & IRQ_SOURCES;
		the_cpu->ClearVICIRQ();
		irq_is_due = false;
		if (irq_flag & irq_mask)
			irq_flag |= IRQ_IR;
		break;
	case VIC_IRQ_MASK:
		// A latched source enabled pulls the line low in the cycle of the write
		irq_mask = byte & IRQ_SOURCES;
		if (irq_flag & irq_mask) {
			irq_flag |= IRQ_IR;
			irq_due_at(the_cpu->AccessCycle());
		} else {
			irq_flag &= ~IRQ_IR;
			the_cpu->ClearVICIRQ();
			irq_is_due = false;
		}
		break;
	case VIC_MDP:
		mdp = byte;
		break;
	case VIC_MMC:
		mmc = byte;
		break;
	case VIC_MXE:
		mxe = byte;
		update_shown();
		break;
	case VIC_EC:
		ec = byte;
		ec_color = colors[byte];
		ec_color_long = ec_color * 0x01010101u;
		update_line_key();
		break;
	case VIC_B0C:
		set_mc_background(b0c, b0c_color, byte);
		break;
	case VIC_B1C:
		set_mc_background(b1c, b1c_color, byte);
		break;
	case VIC_B2C:
		set_mc_background(b2c, b2c_color, byte);
		break;
	case VIC_B3C:
		b3c = byte & 0x0f;
		b3c_color = colors[b3c];
		update_line_key();
		break;
	case VIC_MM0:
		mm0 = byte;
		mm0_color = colors[byte];
		break;
	case VIC_MM1:
		mm1 = byte;
		mm1_color = colors[byte];
		break;
	case VIC_M0C: case VIC_M1C: case VIC_M2C: case VIC_M3C:
	case VIC_M4C: case VIC_M5C: case VIC_M6C: case VIC_M7C:
		sc[adr - VIC_M0C] = byte;
		spr_color[adr - VIC_M0C] = colors[byte];
		break;
	default:
		break;
	}
}

// y_sprites[y] has the bit of each sprite whose Y is y
void MOS6569::set_sprite_y(int n, uint8 y)
{
	y_sprites[my[n]] &= ~(1 << n);
	my[n] = y;
	y_sprites[y] |= 1 << n;
}

// A sprite is drawn while sprites are drawn at all and its pixels start left of the last 32 (48
// pixels wide: 56) of the line
void MOS6569::update_shown(int n)
{
	bool shown = sprites_on && mx[n] < ((mxe >> n) & 1 ? DISPLAY_X - 56 : DISPLAY_X - 32);
	sprite_shown = (sprite_shown & ~(1 << n)) | shown << n;
}

void MOS6569::update_shown()
{
	for (int n = 0; n < 8; n++)
		update_shown(n);
}

// The sprites that put pixels on the current line
inline unsigned MOS6569::shown_sprites() const
{
	return sprite_on & sprite_shown;
}

void MOS6569::ReInitColors()
{
	// Old pixel value -> colour number, then -> new pixel value
	uint8 xlate[256];
	memset(xlate, 0, sizeof(xlate));
	for (int c = 0; c < 16; c++)
		xlate[colors[c]] = c;

	the_output->InitColors(colors);

	for (int i = 0; i < 256; i++)
		xlate[i] = colors[xlate[i]];

	update_colors();

	uint8 *p = the_output->BitmapBase();
	if (!p)
		return;
	memset(changed_lines, 0xff, sizeof(changed_lines));
	for (int y = 0; y < DISPLAY_Y; y++, p += xmod)
		for (int x = 0; x < DISPLAY_X; x++)
			p[x] = xlate[p[x]];
}

void MOS6569::GetState(MOS6569State *vd)
{
	memset(vd, 0, sizeof(*vd));
	uint8 *pos = &vd->m0x;
	for (int i = 0; i < 8; i++) {
		pos[2 * i] = mx[i] & 0xff;
		pos[2 * i + 1] = my[i];
	}
	vd->mx8 = mx8;
	vd->ctrl1 = (ctrl1 & ~CTRL1_RST8) | ((raster_y & 0x100) >> 1);
	vd->raster = raster_y & 0xff;
	vd->lpx = lpx;
	vd->lpy = lpy;
	vd->me = me;
	vd->ctrl2 = ctrl2;
	vd->mye = mye;
	vd->vbase = vbase;
	vd->irq_flag = irq_flag;
	vd->irq_mask = irq_mask;
	vd->mdp = mdp;
	vd->mmc = mmc;
	vd->mxe = mxe;
	vd->mm = clx_spr;
	vd->md = clx_bgr;

	vd->ec = ec;
	vd->b0c = b0c;
	vd->b1c = b1c;
	vd->b2c = b2c;
	vd->b3c = b3c;
	vd->mm0 = mm0;
	vd->mm1 = mm1;
	uint8 *spr_col = &vd->m0c;
	for (int i = 0; i < 8; i++)
		spr_col[i] = sc[i];

	vd->irq_raster = irq_raster;
	vd->vc = vc;
	vd->vc_base = vc_base;
	vd->rc = rc & 0xff;
	vd->spr_dma = vd->spr_disp = sprite_on;
	for (int i = 0; i < 8; i++)
		vd->mc[i] = vd->mc_base[i] = mc[i] & 0xff;

	vd->display_state = display_state;
	vd->bad_line = is_bad_line(raster_y);
	vd->bad_line_enable = bad_lines_enabled != 0;
	vd->lp_triggered = lp_triggered;
	vd->border_on = border_on;

	vd->bank_base = cia_vabase;
	vd->matrix_base = cia_vabase | ((vbase & VBASE_MATRIX) << 6);
	vd->char_base = cia_vabase | ((vbase & VBASE_CHAR) << 10);
	vd->bitmap_base = cia_vabase | ((vbase & VBASE_BITMAP) << 10);
	for (int i = 0; i < 8; i++)
		vd->sprite_base[i] = cia_vabase | (matrix_base[0x3f8 + i] << 6);

	vd->cycle = 1;
	vd->raster_x = 0;
	vd->ml_index = 0;
	vd->ref_cnt = 0xff;
	vd->last_vic_byte = 0;
	vd->ud_border_on = border_on;
}

// Values from the file are kept inside the ranges the renderer indexes with
void MOS6569::SetState(MOS6569State *vd)
{
	const uint8 *pos = &vd->m0x;
	mx8 = vd->mx8;
	for (int i = 0; i < 8; i++) {
		mx[i] = pos[2 * i] | (((mx8 >> i) & 1) << 8);
		set_sprite_y(i, pos[2 * i + 1]);
	}

	ctrl1 = vd->ctrl1;
	ctrl2 = vd->ctrl2;
	x_scroll = ctrl2 & CTRL2_XSCROLL;
	y_scroll = ctrl1 & CTRL1_YSCROLL;
	decode_ctrl();
	border_40_col = ctrl2 & CTRL2_CSEL;
	raster_y = 0;

	lpx = vd->lpx;
	lpy = vd->lpy;

	cia_vabase = vd->bank_base & 0xc000;
	set_vbase(vd->vbase);

	irq_flag = vd->irq_flag;
	irq_mask = vd->irq_mask & IRQ_SOURCES;
	irq_is_due = false;

	me = vd->me;
	mxe = vd->mxe;
	update_shown();
	mye = vd->mye;
	mdp = vd->mdp;
	mmc = vd->mmc;
	clx_spr = vd->mm;
	clx_bgr = vd->md;

	ec = vd->ec;
	b0c = vd->b0c & 0x0f;
	b1c = vd->b1c & 0x0f;
	b2c = vd->b2c & 0x0f;
	b3c = vd->b3c & 0x0f;
	mm0 = vd->mm0;
	mm1 = vd->mm1;
	const uint8 *spr_col = &vd->m0c;
	for (int i = 0; i < 8; i++)
		sc[i] = spr_col[i];
	update_colors();

	irq_raster = vd->irq_raster & 0x1ff;
	vc = vd->vc;
	vc_base = vd->vc_base;
	rc = vd->rc & 7;
	sprite_on = vd->spr_dma;
	mc_live = 0;
	for (int i = 0; i < 8; i++) {
		mc[i] = vd->mc[i] > 63 ? 63 : vd->mc[i];
		if (mc[i] < 63)
			mc_live |= 1 << i;
	}

	set_display_state(vd->display_state);
	bad_lines_enabled = vd->bad_line_enable;
	lp_triggered = vd->lp_triggered;
	border_on = vd->border_on;
}

inline bool MOS6569::is_bad_line(int line) const
{
	return line >= FIRST_DMA_LINE && line <= LAST_DMA_LINE && (line & 7) == y_scroll && bad_lines_enabled;
}

// Frame end: decide whether the next frame is drawn, let the machine do its frame work
void MOS6569::vblank()
{
	bool frame_skipped = --skip_counter > 0;
	if (!frame_skipped)
		skip_counter = skip_frames;

	vc_base = 0;
	raster_y = 0;
	lp_triggered = false;

	// The machine's frame work may itself run lines (the monitor steps the machine from there):
	// those of a skipped frame draw nothing, those of a drawn one go to the buffer they went to
	if (frame_skipped)
		frame_buffer = nullptr;
	the_c64->VBlank(!frame_skipped);

	// A skipped frame draws nothing: the buffer keeps what the line records say it holds
	uint8 *buffer = the_output->BitmapBase();
	if (buffer != drawn_buffer) {
		forget_lines();
		drawn_buffer = buffer;
	}
	frame_buffer = frame_skipped ? nullptr : buffer;
	xmod = the_output->BitmapXMod();
}

int MOS6569::EmulateLine()
{
	if (raster_y == TOTAL_RASTERS - 1)
		vblank();
	else
		raster_y++;

	// The compare matches in the line's first cycle, in line 0 a cycle later (the counter reads
	// the last line during the first)
	if (raster_y == irq_raster)
		trigger_irq_at(IRQ_RASTER, the_c64->LineStart() + (raster_y == 0 ? 1 : 0));

	if (raster_y == FIRST_DMA_LINE)
		bad_lines_enabled = ctrl1 & CTRL1_DEN;

	bool bad_line = is_bad_line(raster_y);

	// Without a frame buffer a line is only counted, as in a skipped frame
	if (frame_buffer && raster_y >= FIRST_DISP_LINE && raster_y <= LAST_DISP_LINE)
		draw_line(bad_line);

	el_update_mc();
	if (__builtin_expect(bad_line | mc_live, 0))
		take_bus(bad_line);
	return normal_cycles;
}

// The cycles BA is low in, from the line's start S (its cycle 1): a bad line's from cycle 12 to
// its last matrix fetch (40 of them from cycle 15: the cycles the 6510 had beside it), each
// sprite n fetching for the next line from cycle 55 + 2n to 59 + 2n (its pointer in cycle
// 58 + 2n, its data there and in the next; sprites 3 to 7 in the next line's cycles 1 to 10).
// Sprites one or two apart share one window, whose gaps the 6510 does not get back.
__attribute__((always_inline)) inline void MOS6569::take_bus(bool bad_line)
{
	if (mc_live != ba_sprites)
		line_ba_windows();
	if (int count = ba_windows[bad_line])
		the_cpu->BALowLine(the_c64->LineStart(), ba_line[bad_line], count);
}

// The windows of a line and of a bad line while the sprites of mc_live fetch: they change only
// where a sprite starts or ends (or the settings change)
void MOS6569::line_ba_windows()
{
	ba_sprites = mc_live;
	int matrix_fetches = normal_cycles - bad_line_cycles;
	for (int bad = 0; bad < 2; bad++) {
		BACycles *w = ba_line[bad];
		int count = 0;
		if (bad && matrix_fetches > 0) {
			w[0].from = 11;
			w[0].to = 13 + matrix_fetches;
			count = 1;
		}
		for (unsigned bits = mc_live; bits; ) {
			int first = __builtin_ctz(bits);
			int last = first;
			bits &= bits - 1;
			while (bits && __builtin_ctz(bits) - last <= 2) {
				last = __builtin_ctz(bits);
				bits &= bits - 1;
			}
			int from = 54 + 2 * first, to = 58 + 2 * last;
			if (count && from - w[count - 1].to <= 1) {
				w[count - 1].to = to;
			} else {
				w[count].from = from;
				w[count].to = to;
				count++;
			}
		}
		ba_windows[bad] = count;
	}
}

// A bad line reads the row's video matrix and colour bytes; a row of the same bytes as last time keeps its serial
void MOS6569::fetch_row()
{
	VICRowRecord &row = row_record[raster_y - FIRST_DMA_LINE];
	uint32 diff = row.serial == 0;
	uint16 first = vc & 0x3ff;
	if ((first & 3) == 0 && first + 40 <= 0x400) {
		// A row that does not wrap, read in words (the memories are word aligned allocations)
		const uint8 *matrix = matrix_base + first, *color = color_ram + first;
#pragma GCC unroll 10
		for (int i = 0; i < 40; i += 4) {
			uint32 m = load32(matrix + i);
			uint32 c = load32(color + i) & 0x0f0f0f0f;
			diff |= (m ^ load32(row.matrix + i)) | (c ^ load32(row.color + i));
			store32(matrix_line + i, m);
			store32(color_line + i, c);
		}
	} else {
		for (int i = 0; i < 40; i++) {
			uint16 ofs = (vc + i) & 0x3ff;
			matrix_line[i] = matrix_base[ofs];
			color_line[i] = color_ram[ofs] & 0x0f;
		}
		diff |= !same_40(row.matrix, matrix_line) || !same_40(row.color, color_line);
	}
	if (diff) {
		// A screen scrolled up by a row shows the bytes of the row below: they keep its serial
		const VICRowRecord *below = raster_y + 8 <= LAST_DMA_LINE ? &row + 8 : nullptr;
		if (below && below->serial && same_40(below->matrix, matrix_line) && same_40(below->color, color_line))
			row.serial = below->serial;
		else {
			if (++last_row_serial == 0) {
				// The serials start again: no record may name an old one
				for (VICRowRecord &r : row_record)
					r.serial = 0;
				forget_lines();
				last_row_serial = 1;
			}
			row.serial = last_row_serial;
		}
		memcpy(row.matrix, matrix_line, 40);
		memcpy(row.color, color_line, 40);
	}
	row_serial = row.serial;
	text_diff_valid = false;
}

// The registers a line with the border open depends on, besides the display state, the row of
// the cells and the pattern bytes: the mode, x scroll, the columns, characters in ROM and which
// half, the border colour and the backgrounds (1-3 only in the modes that show them)
void MOS6569::update_line_key()
{
	line_key.mode = display_idx;
	line_key.x_scroll = x_scroll;
	line_key.columns_40 = border_40_col;
	line_key.char_rom = chars_in_rom ? 1 + ((char_base - char_rom) >> 11) : 0;
	line_key.border = border_key.border = ec_color;
	bool backgrounds = display_idx == 1 || display_idx == 4;
	line_key.background[0] = b0c_color;
	line_key.background[1] = backgrounds ? b1c_color : 0;
	line_key.background[2] = backgrounds ? b2c_color : 0;
	line_key.background[3] = backgrounds ? b3c_color : 0;
	switch (display_idx) {
	case 0: case 1: case 4:
		display_fetch = chars_in_rom ? FETCH_NONE : FETCH_TEXT;
		idle_fetch = FETCH_IDLE;
		break;
	case 2:
		display_fetch = FETCH_BITMAP;
		idle_fetch = FETCH_NONE;
		break;
	case 3:
		display_fetch = FETCH_BITMAP;
		idle_fetch = FETCH_IDLE;
		break;
	default:
		display_fetch = idle_fetch = FETCH_NONE;
		break;
	}
	line_fetch = display_state ? display_fetch : idle_fetch;
}

// In display state a line shows the row that the last bad line fetched, in idle state no row
inline void MOS6569::set_display_state(bool on)
{
	display_state = on;
	line_key.kind = on ? LINE_DISPLAY : LINE_IDLE;
	line_key.row = on ? row_serial : 0;
	line_fetch = on ? display_fetch : idle_fetch;
}

// The line's pattern bytes go into the record; whether they equal those it held
bool MOS6569::fetch_pattern(VICLineRecord &rec, int kind)
{
	uint32 diff = 0;
	if (kind == FETCH_IDLE) {
		uint8 d = *get_physical((ctrl1 & CTRL1_ECM) ? 0x39ff : 0x3fff);
		diff = d ^ rec.pattern[0];
		rec.pattern[0] = d;
	} else if (kind == FETCH_TEXT) {
		const uint8 *cp = char_base + rc;
		uint8 mask = display_idx == 4 ? 0x3f : 0xff;
		for (int i = 0; i < 40; i += 4) {
			uint32 w = cp[(matrix_line[i] & mask) << 3] | cp[(matrix_line[i + 1] & mask) << 3] << 8
				| cp[(matrix_line[i + 2] & mask) << 3] << 16 | cp[(matrix_line[i + 3] & mask) << 3] << 24;
			diff |= w ^ load32(rec.pattern + i);
			store32(rec.pattern + i, w);
		}
	} else {
		const uint8 *bp = bitmap_base + rc;
		for (int i = 0; i < 40; i += 4) {
			uint32 w = bp[((vc + i) & 0x3ff) << 3] | bp[((vc + i + 1) & 0x3ff) << 3] << 8
				| bp[((vc + i + 2) & 0x3ff) << 3] << 16 | bp[((vc + i + 3) & 0x3ff) << 3] << 24;
			diff |= w ^ load32(rec.pattern + i);
			store32(rec.pattern + i, w);
		}
	}
	return !diff;
}

void MOS6569::draw_border_parts(uint8 *p)
{
	fill_blocks(p, ec_color_long, COL40_XSTART);
	fill_blocks(p + COL40_XSTOP, ec_color_long, DISPLAY_X - COL40_XSTOP);
	if (!border_40_col) {
		memset(p + COL40_XSTART, ec_color, COL38_XSTART - COL40_XSTART);
		memset(p + COL38_XSTOP, ec_color, COL40_XSTOP - COL38_XSTOP);
	}
}

// The graphics and the given sprites of a line with the border open, and its border parts
void MOS6569::draw_graphics(uint8 *p, unsigned sprites)
{
	if (x_scroll)
		memset(p + COL40_XSTART, b0c_color, x_scroll);

	// The graphics go straight to the frame buffer when aligned, else through the staging line
	uint8 *gfx = x_scroll ? text_chunky_buf : p + COL40_XSTART;
	uint8 *r = fore_mask_buf + 4;
	if (display_state) {
		switch (display_idx) {
		case 0:
			update_text_diff();
			if (sprites)
				el_std_text<true>(gfx, r, 0, 40);
			else
				el_std_text<false>(gfx, r, 0, 40);
			break;
		case 1: el_mc_text(gfx, r); break;
		case 2: el_std_bitmap(gfx, r); break;
		case 3: el_mc_bitmap(gfx, r); break;
		case 4: el_ecm_text(gfx, r); break;
		default: el_black(gfx, r); break;
		}
	} else {
		switch (display_idx) {
		case 0: case 1: case 4: el_std_idle(gfx, r); break;
		case 3: el_mc_idle(gfx, r); break;
		default: el_black(gfx, r); break;
		}
	}
	if (x_scroll)
		copy_staged(p + COL40_XSTART + x_scroll, text_chunky_buf);

	if (sprites)
		el_sprites(p, sprites);
	draw_border_parts(p);
}

// The number of the lowest set bit of a non-zero word, from the count of leading zeros (the
// console's processor has no instruction for trailing ones)
static inline int lowest_bit(uint32 bits)
{
	return 31 - __builtin_clz(bits & -bits);
}

// The bits below k, for k = 0 to 8
struct LowBitsT {
	uint8 v[9];
	constexpr LowBitsT() : v()
	{
		for (int k = 0; k <= 8; k++)
			v[k] = (1u << k) - 1;
	}
};
static constexpr LowBitsT LowBits;

// The cells that hold the pixels of the given sprites (at most seven cells each); the foreground
// masks the sprites use are those of these cells
inline uint64 MOS6569::sprite_cells(unsigned sprites)
{
	uint64 cells = 0;
	for (unsigned bits = sprites; bits; bits &= bits - 1) {
		int n = lowest_bit(bits);
		int m = mx[n] + 8 - x_scroll;
		int from = std::max((m >> 3) - 4, 0);
		int to = std::min(((m + ((mxe >> n) & 1 ? 47 : 23)) >> 3) - 3, 40);
		if (to > from)
			cells |= static_cast<uint64>(LowBits.v[to - from]) << from;
	}
	return cells;
}

// Standard text in the cells of the set, a run of neighbouring cells at a time (in each half of
// the set: adding a run's lowest bit carries past its end). The few cells take their colour words
// from the colour bytes, which spares building the words of the whole row.
template <bool Masks>
inline void MOS6569::el_std_text_cells(uint8 *p, uint8 *r, uint64 cells)
{
	const uint8 *cp = char_base + rc;
	const pixel_word bg = color_word[b0c];
#pragma GCC unroll 2
	for (int base = 0; base < 64; base += 32) {
		uint32 w = static_cast<uint32>(cells >> base);
		while (w) {
			uint32 low = w & -w;
			uint32 next = w + low;
			int first = base + lowest_bit(low), end = base + (next ? lowest_bit(next) : 32);
			w &= next;
			uint8 *q = p + first * 8, *mask = r + first;
			const uint8 *code = matrix_line + first, *color = color_line + first, *code_end = matrix_line + end;
			do {
				uint8 d = cp[*code++ << 3];
				if (Masks)
					*mask++ = d;
				store_hires_diff(q, d, color_word[*color++] ^ bg, bg);
				q += 8;
			} while (code != code_end);
		}
	}
}

// A line with the border open and no sprite on it whose record may differ: nothing when it does
// not; only the border parts when only the border colour changed; in standard text without x
// scroll only the cells that sprites were drawn over; a copy of the line a row below when that
// holds the same (a screen scrolled up); else the whole line.
void MOS6569::redraw(uint8 *p, VICLineRecord &rec, int fetch, bool same_pattern)
{
	// The record's key is compared once, as if no sprites had been drawn and with the current
	// border colour
	bool had_sprites = rec.key.sprites;
	bool same_border = rec.key.border == line_key.border;
	rec.key.sprites = 0;
	rec.key.border = line_key.border;
	bool same_but_border = same_pattern && rec.key == line_key;
	bool same_key = same_but_border && same_border;
	if (same_key && !had_sprites)
		return;
	line_changed();
	if (same_key && display_state && display_idx == 0 && !x_scroll)
		el_std_text_cells<false>(p + COL40_XSTART, fore_mask_buf + 4, rec.sprite_cells);
	else if (same_but_border && !had_sprites)
		draw_border_parts(p);
	else {
		rec.key = line_key;
		const VICLineRecord *below = &rec - line_record + 8 < DISPLAY_Y ? &rec + 8 : nullptr;
		if (below && below->key == line_key
			&& (fetch == FETCH_NONE
				|| (fetch == FETCH_IDLE ? below->pattern[0] == rec.pattern[0] : same_40(below->pattern, rec.pattern))))
			copy_blocks(p, p + 8 * xmod, DISPLAY_X);
		else
			draw_graphics(p, false);
	}
}

// A line with the given sprites on it: in standard text without x scroll and with the record's
// key only the cells that sprites were or are drawn over, else the whole line; the record ends
// with the line's key
void MOS6569::redraw_sprites(uint8 *p, VICLineRecord &rec, bool same_pattern, unsigned sprites)
{
	bool had_sprites = rec.key.sprites;
	rec.key.sprites = 0;
	bool same_key = same_pattern && rec.key == line_key;
	line_changed();
	uint64 cells = sprite_cells(sprites);
	if (same_key && display_state && display_idx == 0 && !x_scroll) {
		el_std_text_cells<true>(p + COL40_XSTART, fore_mask_buf + 4, had_sprites ? cells | rec.sprite_cells : cells);
		// Text cells redrawn in the 38 column window reach under the border
		unsigned sides = el_sprites(p, sprites);
		if (!border_40_col)
			draw_border_parts(p);
		else {
			if (sides & BORDER_LEFT)
				fill_blocks(p, ec_color_long, COL40_XSTART);
			if (sides & BORDER_RIGHT)
				fill_blocks(p + COL40_XSTOP, ec_color_long, DISPLAY_X - COL40_XSTOP);
		}
	} else
		draw_graphics(p, sprites);
	rec.key = line_key;
	rec.key.sprites = 1;
	rec.sprite_cells = cells;
}

// A line is drawn unless its record says that its frame buffer line holds it already. Besides
// the registers, a line with the border open depends on the row's bytes (its serial) and the
// pattern bytes it fetches; for characters in ROM the row's codes, the ROM half and the row of the
// cells stand for them.
inline void MOS6569::draw_line(bool bad_line)
{
	vc = vc_base;

	if (bad_line) {
		rc = 0;
		fetch_row();
		set_display_state(true);
	}

	if (raster_y == dy_stop)
		border_on = true;
	if (raster_y == dy_start && (ctrl1 & CTRL1_DEN))
		border_on = false;

	uint8 *p = frame_buffer + (raster_y - FIRST_DISP_LINE) * xmod;
	VICLineRecord &rec = line_record[raster_y - FIRST_DISP_LINE];

	if (border_on) {
		if (rec.key != border_key) {
			line_changed();
			fill_blocks(p, ec_color_long, DISPLAY_X);
			rec.key = border_key;
		}
		if (CHECK_LINES)
			check_line(p);
	} else {
		line_key.rc = rc;
		int fetch = line_fetch;
		bool same_pattern = fetch == FETCH_NONE || fetch_pattern(rec, fetch);
		// Sprites whose X keeps them off the line leave it as it is
		if (sprite_on || !same_pattern || rec.key != line_key) {
			if (unsigned sprites = shown_sprites())
				redraw_sprites(p, rec, same_pattern, sprites);
			else if (!same_pattern || rec.key != line_key)
				redraw(p, rec, fetch, same_pattern);
		}
		if (CHECK_LINES)
			check_line(p);
		if (display_state)
			vc += 40;
	}

	if (rc == 7) {
		if (display_state)
			set_display_state(false);
		vc_base = vc;
	} else
		rc++;

	if (raster_y >= FIRST_DMA_LINE - 1 && raster_y <= LAST_DMA_LINE - 1 && ((raster_y + 1) & 7) == y_scroll
		&& bad_lines_enabled)
		rc = 0;
}

// The line drawn whole, without its record, must equal what the record let stand: the first
// pixel that differs stops the program
void MOS6569::check_line(const uint8 *p)
{
	alignas(4) uint8 whole[DISPLAY_X];
	if (border_on)
		fill_blocks(whole, ec_color_long, DISPLAY_X);
	else
		draw_graphics(whole, shown_sprites());
	for (int x = 0; x < DISPLAY_X; x++)
		if (p[x] != whole[x]) {
			fprintf(stderr, "VIC line check: raster line %d pixel %d is %d, drawn whole %d\n", raster_y, x, p[x],
				whole[x]);
			abort();
		}
}

// The cells' foreground ^ background words of standard text hold for a character row until the
// background changes
inline void MOS6569::update_text_diff()
{
	const pixel_word bg = color_word[b0c];
	if (!text_diff_valid || text_diff_bg != bg) {
		for (int i = 0; i < 40; i++)
			text_diff[i] = color_word[color_line[i]] ^ bg;
		text_diff_bg = bg;
		text_diff_valid = true;
	}
}

// Standard text in cells first to end - 1, from the words of update_text_diff. The sprites'
// foreground masks r are only written when a sprite is drawn on the line.
template <bool Masks>
inline void MOS6569::el_std_text(uint8 *p, uint8 *r, int first, int end)
{
	const uint8 *cp = char_base + rc;
	const pixel_word bg = text_diff_bg;
	const uint8 *m = matrix_line + first;
	const pixel_word *diff = text_diff + first;
	p += first * 8;
	r += first;
	for (int k = end - first; k > 0; k--, p += 8) {
		uint8 d = cp[*m++ << 3];
		if (Masks)
			*r++ = d;
		store_hires_diff(p, d, *diff++, bg);
	}
}

inline void MOS6569::el_mc_text(uint8 *p, uint8 *r)
{
	const uint8 *cp = char_base + rc;
	const pixel_word bg = color_word[b0c];
	for (int i = 0; i < 40; i++, p += 8) {
		uint8 d = cp[matrix_line[i] << 3];
		uint8 k = color_line[i];
		if (k & 8) {
			mc_color_lookup[3] = colors[k & 7] * 0x0101;
			store_pairs(p, mc_color_lookup, d);
			r[i] = mc_foreground(d);
		} else {
			store_hires(p, d, color_word[k], bg);
			r[i] = d;
		}
	}
}

inline void MOS6569::el_std_bitmap(uint8 *p, uint8 *r)
{
	const uint8 *bp = bitmap_base + rc;
	for (int i = 0; i < 40; i++, p += 8) {
		uint8 c = matrix_line[i];
		uint8 d = bp[((vc + i) & 0x3ff) << 3];
		r[i] = d;
		store_hires(p, d, color_word[c >> 4], color_word[c & 0x0f]);
	}
}

inline void MOS6569::el_mc_bitmap(uint8 *p, uint8 *r)
{
	const uint8 *bp = bitmap_base + rc;
	uint16 lookup[4];
	lookup[0] = b0c_color * 0x0101;
	for (int i = 0; i < 40; i++, p += 8) {
		uint8 c = matrix_line[i];
		uint8 d = bp[((vc + i) & 0x3ff) << 3];
		lookup[1] = colors[c >> 4] * 0x0101;
		lookup[2] = colors[c & 0x0f] * 0x0101;
		lookup[3] = colors[color_line[i]] * 0x0101;
		store_pairs(p, lookup, d);
		r[i] = mc_foreground(d);
	}
}

inline void MOS6569::el_ecm_text(uint8 *p, uint8 *r)
{
	const uint8 *cp = char_base + rc;
	const pixel_word bg[4] = { color_word[b0c], color_word[b1c], color_word[b2c], color_word[b3c] };
	for (int i = 0; i < 40; i++, p += 8) {
		uint8 c = matrix_line[i];
		uint8 d = cp[(c & 0x3f) << 3];
		r[i] = d;
		store_hires(p, d, color_word[color_line[i]], bg[c >> 6]);
	}
}

// Idle state in the text modes: the last byte of the bank in colour 0 on background 0
inline void MOS6569::el_std_idle(uint8 *p, uint8 *r)
{
	uint8 d = *get_physical((ctrl1 & CTRL1_ECM) ? 0x39ff : 0x3fff);
	for (int i = 0; i < 40; i++, p += 8) {
		r[i] = d;
		store_hires(p, d, color_word[0], color_word[b0c]);
	}
}

inline void MOS6569::el_mc_idle(uint8 *p, uint8 *r)
{
	uint8 d = *get_physical(0x3fff);
	uint16 black = colors[0] * 0x0101;
	const uint16 lookup[4] = { static_cast<uint16>(b0c_color * 0x0101), black, black, black };
	for (int i = 0; i < 40; i++, p += 8) {
		r[i] = d;
		store_pairs(p, lookup, d);
	}
}

inline void MOS6569::el_black(uint8 *p, uint8 *r)
{
	uint32 black = colors[0] * 0x01010101u;
	for (int i = 0; i < 320; i += 4)
		store32(p + i, black);
	memset(r, 0, 40);
}

// The foreground pixels of line words first to first + 2 (bit 31 leftmost): the foreground bytes
// hold bit 7 leftmost, cell 0's at line pixel COL40_XSTART + x scroll
inline void MOS6569::fore_words(int first, uint32 f[3]) const
{
	const uint8 *b = fore_mask_buf + 4 * first;
	if (x_scroll == 0) {
		for (int i = 0; i < 3; i++)
			f[i] = __builtin_bswap32(load32(b + 4 * i));
		return;
	}
	int s = x_scroll;
	uint32 prev = first ? __builtin_bswap32(load32(b - 4)) : 0;
	for (int i = 0; i < 3; i++) {
		uint32 cur = __builtin_bswap32(load32(b + 4 * i));
		f[i] = prev << (32 - s) | cur >> s;
		prev = cur;
	}
}

// Only the first collision after the latch was read interrupts
inline void MOS6569::latch_collisions(uint8 &latch, uint8 found, uint8 source)
{
	if (latch)
		latch |= found;
	else {
		latch = found;
		if (found)
			trigger_irq(source);
	}
}

// Four pixels as byte masks, leftmost (bit 3) in the byte at the lowest address
struct NibbleMaskT {
	uint32 v[16];
	constexpr NibbleMaskT() : v()
	{
		for (int n = 0; n < 16; n++)
			for (int j = 0; j < 4; j++)
				if (n & (8 >> j))
					v[n] |= 0xffu << (8 * j);
	}
};
static constexpr NibbleMaskT NibbleMask;
static_assert(NibbleMask.v[8] == 0xff && NibbleMask.v[1] == 0xff000000u, "nibble order");

// Two pattern words (bit 31 of the first leftmost) as the three line words from bit s of the first
static inline void line_words(uint32 a, uint32 b, int s, uint32 w[3])
{
	if (s) {
		w[0] = a >> s;
		w[1] = a << (32 - s) | b >> s;
		w[2] = b << (32 - s);
	} else {
		w[0] = a;
		w[1] = b;
		w[2] = 0;
	}
}

// The pixels set in bits (32 pixels from dst, word aligned) in one colour (in every byte of
// color): a full word at once, else by groups of four pixels
__attribute__((noinline)) static void draw_sprite_word(uint8 *dst, uint32 bits, uint32 color)
{
	if (bits == ~0u) {
		fill_blocks(dst, color, 32);
		return;
	}
#pragma GCC unroll 8
	for (int g = 0; g < 8; g++) {
		uint32 group = bits & (0xf0000000u >> (4 * g));
		if (!group)
			continue;
		uint8 *q = dst + 4 * g;
		uint32 old = load32(q);
		store32(q, ((old ^ color) & NibbleMask.v[group >> (28 - 4 * g)]) ^ old);
	}
}

// The given sprites on the line, lowest number in front: each sprite's opaque pixels (without
// those behind the graphics' foreground when its priority bit says so) are drawn where no sprite in
// front of it has drawn. Two sprites collide when those pixels of theirs overlap, a sprite and the
// graphics when its opaque pixels meet the foreground. The cost follows the sprites' pixels: masks
// of 32 pixels in words of the line, groups of four pixels written at once. The sides of the 40
// column window past which a drawn sprite reaches (over the border parts).
inline unsigned MOS6569::el_sprites(uint8 *line, unsigned sprites)
{
	// sprite_drawn is clear between lines: each line clears the words its sprites marked
	uint32 *drawn = sprite_drawn;
	// Each drawn sprite's pixels (three words of the line from its first word) for the collisions
	uint32 sprite_mask[8][3];
	int sprite_word[8];
	uint8 listed = 0;
	uint8 spr_coll = 0, gfx_coll = 0;
	unsigned outside = 0;
	// The graphics' foreground matters to sprites behind it, and to the collisions of sprites
	// whose bit the latch does not hold yet (a held bit stays as it is)
	uint8 fore_wanted = mdp | (sprite_collisions ? ~clx_bgr : 0);

	for (unsigned bits = sprites; bits; bits &= bits - 1) {
		int n = lowest_bit(bits);
		uint8 sbit = 1 << n;
		uint32 adr = (matrix_base[0x3f8 + n] << 6) + mc[n];
		const uint8 *d = reinterpret_cast<const uint8 *>(view[adr >> 12] + adr);
		// A counter past 61 (only from a snapshot) reads into the next block
		uint8 d0 = d[0], d1, d2;
		if (mc[n] <= 61) {
			d1 = d[1];
			d2 = d[2];
		} else {
			d1 = *get_physical(adr + 1);
			d2 = *get_physical(adr + 2);
		}
		if (!(d0 | d1 | d2))
			continue;

		// Pattern words: bit 31 of the first is the sprite's leftmost pixel, the second holds pixels 32-47
		bool x_exp = mxe & sbit;
		bool multi = mmc & sbit;
		uint32 w0, w1;
		if (x_exp) {
			const uint16 *t = multi ? MultiExpTable.v : ExpTable.v;
			w0 = (static_cast<uint32>(t[d0]) << 16) | t[d1];
			w1 = static_cast<uint32>(t[d2]) << 16;
		} else {
			w0 = (static_cast<uint32>(d0) << 24) | (d1 << 16) | (d2 << 8);
			w1 = 0;
		}
		// Multicolour: the left and right bits of each pair, each over both its pixels
		uint32 high[3], low[3];
		int pos = mx[n] + 8;
		int first = pos >> 5, s = pos & 31;
		uint32 mask[3];
		if (multi) {
			uint32 h0 = w0 & 0xaaaaaaaau, h1 = w1 & 0xaaaaaaaau;
			uint32 l0 = w0 & 0x55555555u, l1 = w1 & 0x55555555u;
			line_words(h0 | h0 >> 1, h1 | h1 >> 1, s, high);
			line_words(l0 | l0 << 1, l1 | l1 << 1, s, low);
			for (int i = 0; i < 3; i++)
				mask[i] = high[i] | low[i];
		} else
			line_words(w0, w1, s, mask);
		if (pos < COL40_XSTART)
			outside |= BORDER_LEFT;
		if (pos + (x_exp ? 48 : 24) > COL40_XSTOP)
			outside |= BORDER_RIGHT;

		if (fore_wanted & sbit) {
			uint32 fore[3];
			fore_words(first, fore);
			if ((mask[0] & fore[0]) | (mask[1] & fore[1]) | (mask[2] & fore[2]))
				gfx_coll |= sbit;
			if (mdp & sbit)
				for (int i = 0; i < 3; i++)
					mask[i] &= ~fore[i];
		}
		// The pixels this sprite draws: those no sprite in front of it has drawn. A sprite alone on
		// the line (none drawn before it, none to come) needs no record of them.
		uint32 px[3] = { mask[0], mask[1], mask[2] };
		if (listed | (bits & (bits - 1))) {
			uint32 *dw = drawn + first;
			if ((mask[0] & dw[0]) | (mask[1] & dw[1]) | (mask[2] & dw[2])) {
				spr_coll |= sbit;
				for (unsigned k_bits = listed; k_bits; k_bits &= k_bits - 1) {
					int k = lowest_bit(k_bits);
					uint32 meet = 0;
					for (int i = 0; i < 3; i++) {
						int j = first + i - sprite_word[k];
						if (j >= 0 && j < 3)
							meet |= mask[i] & sprite_mask[k][j];
					}
					if (meet)
						spr_coll |= 1 << k;
				}
			}
			uint32 *own = sprite_mask[n];
			for (int i = 0; i < 3; i++) {
				own[i] = mask[i];
				px[i] &= ~dw[i];
				dw[i] |= mask[i];
			}
			sprite_word[n] = first;
			listed |= sbit;
		}

		uint8 *q = line + first * 32;
		if (multi) {
			// Each of the three colours by itself: where the pair's left bit is set colour 2, its
			// right bit colour 1, both colour 3
			uint32 c1 = mm0_color * 0x01010101u, c2 = spr_color[n] * 0x01010101u, c3 = mm1_color * 0x01010101u;
			for (int i = 0; i < 3; i++) {
				if (!px[i])
					continue;
				uint32 h = high[i] & px[i], l = low[i] & px[i];
				if (uint32 only_h = h & ~l)
					draw_sprite_word(q + 32 * i, only_h, c2);
				if (uint32 only_l = l & ~h)
					draw_sprite_word(q + 32 * i, only_l, c1);
				if (uint32 both = h & l)
					draw_sprite_word(q + 32 * i, both, c3);
			}
		} else {
			uint32 color = spr_color[n] * 0x01010101u;
			for (int i = 0; i < 3; i++)
				if (px[i])
					draw_sprite_word(q + 32 * i, px[i], color);
		}
	}

	for (unsigned k_bits = listed; k_bits; k_bits &= k_bits - 1) {
		uint32 *words = drawn + sprite_word[lowest_bit(k_bits)];
		words[0] = words[1] = words[2] = 0;
	}

	// No collision leaves the latches as they are
	if (sprite_collisions && (spr_coll | gfx_coll)) {
		latch_collisions(clx_spr, spr_coll, IRQ_SPRITE_SPRITE);
		latch_collisions(clx_bgr, gfx_coll, IRQ_SPRITE_BACKGROUND);
	}
	return outside;
}

// Sprite data counters: a sprite starts on the line after its Y matches, and fetches its data
// for the next line in every line from that one on while its counter is below 63 (mc_live)
inline void MOS6569::el_update_mc()
{
	// Only enabled sprites whose Y is this line and those still counting (mc_live) can change
	if (!(me | mc_live))
		return;
	unsigned starting = me & y_sprites[raster_y & 0xff];
	if (!(starting | mc_live))
		return;
	for (unsigned bits = starting | mc_live; bits; bits &= bits - 1) {
		int n = __builtin_ctz(bits);
		uint8 sbit = 1 << n;
		if (starting & sbit) {
			mc[n] = 0;
			sprite_on |= sbit;
			mc_live |= sbit;
		} else if (mc[n] < 63 && (!(mye & sbit) || !((my[n] ^ raster_y) & 1))) {
			mc[n] += 3;
			if (mc[n] >= 63) {
				mc[n] = 63;
				sprite_on &= ~sbit;
				mc_live &= ~sbit;
			}
		}
	}
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void vic_record(Coder &c, State &s)
{
	c.u8(s.m0x);
	c.u8(s.m0y);
	c.u8(s.m1x);
	c.u8(s.m1y);
	c.u8(s.m2x);
	c.u8(s.m2y);
	c.u8(s.m3x);
	c.u8(s.m3y);
	c.u8(s.m4x);
	c.u8(s.m4y);
	c.u8(s.m5x);
	c.u8(s.m5y);
	c.u8(s.m6x);
	c.u8(s.m6y);
	c.u8(s.m7x);
	c.u8(s.m7y);
	c.u8(s.mx8);
	c.u8(s.ctrl1);
	c.u8(s.raster);
	c.u8(s.lpx);
	c.u8(s.lpy);
	c.u8(s.me);
	c.u8(s.ctrl2);
	c.u8(s.mye);
	c.u8(s.vbase);
	c.u8(s.irq_flag);
	c.u8(s.irq_mask);
	c.u8(s.mdp);
	c.u8(s.mmc);
	c.u8(s.mxe);
	c.u8(s.mm);
	c.u8(s.md);
	c.u8(s.ec);
	c.u8(s.b0c);
	c.u8(s.b1c);
	c.u8(s.b2c);
	c.u8(s.b3c);
	c.u8(s.mm0);
	c.u8(s.mm1);
	c.u8(s.m0c);
	c.u8(s.m1c);
	c.u8(s.m2c);
	c.u8(s.m3c);
	c.u8(s.m4c);
	c.u8(s.m5c);
	c.u8(s.m6c);
	c.u8(s.m7c);
	c.skip(1);
	c.u16(s.irq_raster);
	c.u16(s.vc);
	c.u16(s.vc_base);
	c.u8(s.rc);
	c.u8(s.spr_dma);
	c.u8(s.spr_disp);
	c.bytes(s.mc, 8);
	c.bytes(s.mc_base, 8);
	c.flag(s.display_state);
	c.flag(s.bad_line);
	c.flag(s.bad_line_enable);
	c.flag(s.lp_triggered);
	c.flag(s.border_on);
	c.u16(s.bank_base);
	c.u16(s.matrix_base);
	c.u16(s.char_base);
	c.u16(s.bitmap_base);
	for (int i = 0; i < 8; i++)
		c.u16(s.sprite_base[i]);
	c.skip(2);
	c.u32(s.cycle);
	c.u16(s.raster_x);
	c.skip(2);
	c.u32(s.ml_index);
	c.u8(s.ref_cnt);
	c.u8(s.last_vic_byte);
	c.u8(s.ud_border_on);
}

void MOS6569State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	vic_record(w, *this);
}

void MOS6569State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	memset(this, 0, sizeof(*this));
	vic_record(r, *this);
}
