// The archive drive: T64 tape images, LYNX archives and P00 files, read-only.
//
// Every offset and length read from an archive is checked against the file size; entries
// whose data do not lie inside the file are left out of the list.
#include "1541t64.h"

#include <fat.h>

// Recognises an archive by its first 64 bytes, turns its directory into a list of c64_dir_entry
// and serves the files through the drive interface. The entries hold offsets rather than data, so
// ArchDrive keeps the archive open, while ReadArchDirectory builds the list and closes the file
// again. Opening a channel copies a whole file, or a generated listing, into ram_file; Read hands
// that out byte by byte until Close frees it. The list ends at its first null slot, on which the
// parsers, the search and the listing all rely.
const int MAX_ENTRIES = ARCH_DIR_SLOTS - 1;
const int T64_SLOT_SIZE = 32;
// Data bytes in a 256-byte disk block, whose other two bytes link to the next block.
const int LYNX_BLOCK = 254;

// File type letters of a LYNX directory; any other letter is a PRG
static const struct {
	int letter;
	int type;
} lynx_types[] = {{'S', FTYPE_SEQ}, {'U', FTYPE_USR}, {'R', FTYPE_REL}};

// "C64" and one of the endings that the tape tools write
static bool is_t64_header(const uint8 *header)
{
	static const char *const endings[] = {"S tape file", "S tape image file", " tape image file"};
	if (memcmp(header, "C64", 3) != 0)
		return false;
	for (const char *ending : endings)
		if (memcmp(header + 3, ending, strlen(ending)) == 0)
			return true;
	return false;
}

static bool is_lynx_header(const uint8 *header)
{
	// The text fills bytes 56 to 63, so the caller must supply a full 64 bytes.
	return memcmp(header + 56, "USE LYNX", 8) == 0;
}

static bool is_p00_header(const uint8 *header)
{
	return memcmp(header, "C64File", 7) == 0;
}

// The name buffer needs 17 bytes; it stays untouched when the header does not match.
bool ParseP00Header(const uint8 *header, uint8 *name)
{
	if (!is_p00_header(header))
		return false;
	// Converters pad the name with $A0 or $00
	memcpy(name, header + 8, 16);
	int name_len = 16;
	while (name_len > 0 && (name[name_len - 1] == 0xa0 || name[name_len - 1] == 0x00))
		name_len--;
	name[name_len] = 0;
	return true;
}

bool IsArchFile(const char *, const uint8 *header, long)
{
	return is_t64_header(header) || is_lynx_header(header) || is_p00_header(header);
}

// A failed seek gives -1, which the minimum-size checks of the parsers reject. On success the file
// is left at its start.
static long file_size(FILE *f)
{
	if (fseek(f, 0, SEEK_END) != 0)
		return -1;
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	return size;
}

static bool read_at(FILE *f, long offset, uint8 *buf, size_t len)
{
	return fseek(f, offset, SEEK_SET) == 0 && fread(buf, 1, len, f) == len;
}

// The parsers append behind entries already present, so unused slots must be null beforehand. A
// full list gives MAX_ENTRIES, and nothing more is added.
static int first_free_slot(c64_dir_entry **dir_entries)
{
	int i = 0;
	while (i < MAX_ENTRIES && dir_entries[i] != nullptr)
		i++;
	return i;
}

// Appends an entry if there is room (the list stays ended by an empty slot)
static void add_entry(c64_dir_entry **dir_entries, int &num, c64_dir_entry *entry)
{
	// The list takes ownership of the entry, so one without room is deleted here. Stopping at
	// MAX_ENTRIES leaves the last of the ARCH_DIR_SLOTS slots for the closing null.
	if (num >= MAX_ENTRIES) {
		delete entry;
		return;
	}
	dir_entries[num++] = entry;
	dir_entries[num] = nullptr;
}

bool parse_t64_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title)
{
	long size = file_size(f);
	uint8 header[64];
	if (size < 64 || !read_at(f, 0, header, sizeof(header)))
		return false;

	int num_slots = header[34] | (header[35] << 8);
	// A count of zero is taken as one, so the first slot is still examined.
	if (num_slots == 0)
		num_slots = 1;
	// The title is 16 bytes without a terminator; listing_header stops by itself after 16.
	memcpy(dir_title, header + 40, 16);

	int num = first_free_slot(dir_entries);
	int found = 0;
	for (int k = 0; k < num_slots && num < MAX_ENTRIES; k++) {
		long slot_pos = 64 + static_cast<long>(T64_SLOT_SIZE) * k;
		uint8 slot[T64_SLOT_SIZE];
		// A directory cut short by the file end keeps the entries found so far.
		if (slot_pos + T64_SLOT_SIZE > size || !read_at(f, slot_pos, slot, sizeof(slot)))
			break;
		if (slot[0] != 1)
			continue;

		int start = slot[2] | (slot[3] << 8);
		int end = slot[4] | (slot[5] << 8);
		// The top byte is widened before the shift, so offsets from 2 GB up stay positive and the
		// range check below sees their true value.
		int64 offset = slot[8] | (slot[9] << 8) | (slot[10] << 16) | (static_cast<int64>(slot[11]) << 24);
		// The end address is exclusive: $0801 to $0900 is 255 bytes. Equal addresses give an empty
		// file, which is accepted.
		if (end < start || offset + (end - start) > size)
			continue;

		uint8 name[17];
		memcpy(name, slot + 16, 16);
		int name_len = 16;
		while (name_len > 0 && name[name_len - 1] == ' ')
			name_len--;
		name[name_len] = 0;

		add_entry(dir_entries, num, new c64_dir_entry(name, FTYPE_PRG, false, false, end - start,
		                                              static_cast<off_t>(offset), slot[2], slot[3]));
		found++;
	}
	// A matching header without one usable entry counts as failure.
	return found > 0;
}

// Reads the decimal text numbers of a LYNX directory
class LynxReader {
public:
	LynxReader(FILE *file) : f(file) {}

	int get()
	{
		return fgetc(f);
	}

	void skip_spaces()
	{
		int c;
		while ((c = fgetc(f)) == ' ')
			;
		if (c != EOF)
			ungetc(c, f);
	}

	// Skips blanks and line ends, then reads an optionally signed decimal number (saturating)
	bool number(int64 &value)
	{
		int c;
		while ((c = fgetc(f)) == ' ' || c == '\r')
			;
		bool negative = false;
		if (c == '-' || c == '+') {
			negative = c == '-';
			c = fgetc(f);
		}
		// On failure value is left alone, and the character that is no digit goes back to the
		// stream for the next read.
		if (c < '0' || c > '9') {
			if (c != EOF)
				ungetc(c, f);
			return false;
		}
		value = 0;
		while (c >= '0' && c <= '9') {
			// Further digits are consumed but dropped once the value reaches 100000000. The result
			// stays below 1000000000, so multiplying it by the block size cannot overflow 64 bits.
			if (value < 100000000)
				value = value * 10 + (c - '0');
			c = fgetc(f);
		}
		if (c != EOF)
			ungetc(c, f);
		if (negative)
			value = -value;
		return true;
	}

	// Skips everything up to and including the next carriage return; false at the file end
	bool skip_line()
	{
		int c;
		while ((c = fgetc(f)) != '\r')
			if (c == EOF)
				return false;
		return true;
	}

private:
	FILE *f;
};

bool parse_lynx_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title)
{
	long size = file_size(f);
	if (size < 96 || fseek(f, 96, SEEK_SET) != 0)
		return false;
	memcpy(dir_title, "LYNX ARCHIVE    ", 16);

	LynxReader in(f);
	int64 dir_blocks, num_files;
	// The first line starts with the directory's length in blocks and the second with the number
	// of files; the rest of each line is skipped.
	if (!in.number(dir_blocks) || !in.skip_line() || !in.number(num_files))
		return false;
	in.skip_line();

	int num = first_free_slot(dir_entries);
	// File data start on the block after the directory: 2 directory blocks put the first file at
	// offset 508.
	int64 data_offset = dir_blocks * LYNX_BLOCK;
	for (int64 k = 0; k < num_files && num < MAX_ENTRIES; k++) {
		uint8 name[17];
		int name_len = 0;
		for (; name_len < 16; name_len++) {
			int c = in.get();
			// From here on a damaged or truncated directory ends the parse with true, keeping the
			// entries already added.
			if (c == EOF)
				return true;
			name[name_len] = static_cast<uint8>(c);
		}
		while (name_len > 0 && name[name_len - 1] == 0xa0)
			name_len--;
		name[name_len] = 0;

		int64 num_blocks, last_block;
		if (!in.number(num_blocks))
			return true;
		in.skip_spaces();
		if (in.get() != '\r')
			return true;
		int type_char = in.get();
		if (!in.number(last_block))
			return true;
		in.skip_spaces();
		// Consumes the line end, because the next name is read as raw bytes without skipping
		// anything.
		in.get();
		if (num_blocks < 0 || last_block < 0 || last_block > 255)
			return true;

		int type = FTYPE_PRG;
		for (const auto &letter : lynx_types)
			if (letter.letter == type_char)
				type = letter.type;

		// last_block is the index of the last used byte in a 256-byte block whose data start at
		// index 2. With 3 blocks and 100 this gives 762 + 100 - 255 = 607, that is two full blocks
		// and 99 bytes.
		int64 entry_size = num_blocks * LYNX_BLOCK + last_block - 255;
		int64 offset = data_offset;
		if (offset > size)
			break;	// this entry and all behind it lie past the end
		// Advances by whole blocks before the entry is judged, so a skipped entry does not shift
		// the files behind it.
		data_offset += num_blocks * LYNX_BLOCK;
		if (entry_size < 1 || offset < 0 || entry_size > size - offset)
			continue;

		// Reading the load address moves the file position, which must return to the directory
		// text for the next name. A one-byte file keeps zero as its high byte.
		long pos = ftell(f);
		uint8 sa[2] = {0, 0};
		if (!read_at(f, static_cast<long>(offset), sa, entry_size < 2 ? 1 : 2) || fseek(f, pos, SEEK_SET) != 0)
			return true;
		add_entry(dir_entries, num, new c64_dir_entry(name, type, false, false, static_cast<size_t>(entry_size),
		                                              static_cast<off_t>(offset), sa[0], sa[1]));
	}
	return true;
}

bool parse_p00_file(FILE *f, c64_dir_entry **dir_entries, char *dir_title)
{
	long size = file_size(f);
	// The header and the load address (a one-byte file has only its low byte)
	uint8 header[P00_HEADER_SIZE + 2] = {};
	if (size <= P00_HEADER_SIZE || !read_at(f, 0, header, size < (long)sizeof(header) ? size : sizeof(header)))
		return false;
	memcpy(dir_title, ".P00 FILE       ", 16);

	uint8 name[17];
	ParseP00Header(header, name);

	int num = first_free_slot(dir_entries);
	add_entry(dir_entries, num, new c64_dir_entry(name, FTYPE_PRG, false, false, size - P00_HEADER_SIZE, P00_HEADER_SIZE,
	                                              header[P00_HEADER_SIZE], header[P00_HEADER_SIZE + 1]));
	return true;
}

// Runs the parser that fits the header; sets the archive type
static bool parse_archive(FILE *f, const uint8 *header, c64_dir_entry **dir_entries, char *dir_title, int &type)
{
	if (is_t64_header(header)) {
		type = TYPE_T64;
		return parse_t64_file(f, dir_entries, dir_title);
	}
	if (is_lynx_header(header)) {
		type = TYPE_LYNX;
		return parse_lynx_file(f, dir_entries, dir_title);
	}
	if (is_p00_header(header)) {
		type = TYPE_P00;
		return parse_p00_file(f, dir_entries, dir_title);
	}
	// type is not set on this path, so callers may use it only after success.
	return false;
}

static void read_header(FILE *f, uint8 *header)
{
	// Clearing first gives the signature tests defined bytes when the file is shorter than 64.
	memset(header, 0, 64);
	fseek(f, 0, SEEK_SET);
	fread(header, 1, 64, f);
}

// The caller supplies the slots, cleared to null, and owns the entries added. When the result is
// false, none were added.
bool ReadArchDirectory(const char *path, c64_dir_entry **dir_entries)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;
	uint8 header[64];
	read_header(f, header);
	char title[16];
	int type;
	bool ok = parse_archive(f, header, dir_entries, title, type);
	fclose(f);
	return ok;
}


// Commands of up to 59 bytes; a longer one is a syntax error
ArchDrive::ArchDrive(IEC *iec, const char *filepath) : Drive(iec, 59, true), the_file(nullptr), archive_type(TYPE_T64)
{
	for (int i = 0; i < 16; i++) {
		ram_file[i] = nullptr;
		ram_file_pos[i] = 0;
		ram_file_size[i] = 0;
		read_char[i] = 0;
	}
	// Must come before change_arch, whose parser looks for the first null slot; the destructor
	// deletes all the slots.
	for (int i = 0; i < ARCH_DIR_SLOTS; i++)
		file_info[i] = nullptr;
	memset(dir_title, ' ', sizeof(dir_title));
	set_error(ERR_STARTUP);
	Ready = change_arch(filepath);
}

ArchDrive::~ArchDrive()
{
	for (int i = 0; i < ARCH_DIR_SLOTS; i++)
		delete file_info[i];
	// Channels get buffers only while an archive is open, since both open functions ask
	// archive_ready first.
	if (the_file != nullptr) {
		close_all_channels();
		fclose(the_file);
	}
	Ready = false;
}

bool ArchDrive::change_arch(const char *path)
{
	FILE *f = fopen(path, "rb");
	if (f != nullptr) {
		uint8 header[64];
		read_header(f, header);
		int type;
		// The current archive is closed only after the new one has been parsed. If opening or
		// parsing fails it is closed as well, leaving the_file null for archive_ready to report.
		if (parse_archive(f, header, file_info, dir_title, type)) {
			if (the_file != nullptr) {
				close_all_channels();
				fclose(the_file);
			}
			the_file = f;
			archive_type = type;
			return true;
		}
		fclose(f);
	}
	if (the_file != nullptr) {
		close_all_channels();
		fclose(the_file);
		the_file = nullptr;
	}
	return false;
}

// An archive that could not be read answers every name with "74, DRIVE NOT READY"
bool ArchDrive::archive_ready()
{
	if (the_file == nullptr)
		set_error(ERR_NOTREADY);
	return the_file != nullptr;
}

void ArchDrive::open_file(int channel, const uint8 *name, int name_len)
{
	if (!archive_ready())
		return;
	uint8 plain_name[MAX_CMD_LENGTH + 1];
	int plain_len, mode, type = FTYPE_DEL;
	parse_open_name(channel, name, name_len, plain_name, plain_len, mode, type);

	if (mode == FMODE_WRITE || mode == FMODE_APPEND) {
		// A name to be written must be exact, so wildcards are reported ahead of the write
		// protection.
		if (memchr(plain_name, '*', plain_len) != nullptr || memchr(plain_name, '?', plain_len) != nullptr)
			set_error(ERR_SYNTAX33);
		else
			set_error(ERR_WRITEPROTECT);
		return;
	}
	if (type == FTYPE_REL) {
		set_error(ERR_UNIMPLEMENTED);
		return;
	}

	int num;
	if (!find_first_file(plain_name, plain_len, num)) {
		set_error(ERR_FILENOTFOUND);
		return;
	}

	const c64_dir_entry *e = file_info[num];
	// T64 keeps the load address in the directory slot, so it is put in front of the data: 255
	// stored bytes become 257. In the other formats the data already begin with it.
	int prefix = archive_type == TYPE_T64 ? 2 : 0;
	int size = static_cast<int>(e->size) + prefix;
	uint8 *copy = new uint8[size];
	if (prefix) {
		copy[0] = e->sa_lo;
		copy[1] = e->sa_hi;
	}
	if (!read_at(the_file, e->offset, copy + prefix, e->size)) {
		delete[] copy;
		set_error(ERR_FILENOTFOUND);
		return;
	}

	ram_file[channel] = copy;
	ram_file_size[channel] = size;
	// Read works one byte ahead: read_char is the next byte to deliver and ram_file_pos the index
	// after it. The first byte exists because T64 adds two and the other parsers accept no empty
	// files.
	read_char[channel] = copy[0];
	ram_file_pos[channel] = 1;
}

// The archive's contents as a BASIC program, one 32-byte line per file
void ArchDrive::open_directory(int channel, const uint8 *pattern, int pattern_len)
{
	if (!archive_ready())
		return;
	int listed_type;
	listing_pattern(pattern, pattern_len, listed_type);

	int num_lines = 0;
	for (int i = 0; file_info[i] != nullptr; i++)
		num_lines++;
	// Room for all files plus the header and end lines: 3 files need 160 bytes. Filtered files
	// take no line, so the channel's size is set from p afterwards.
	int size = LISTING_LINE * (num_lines + 2);
	uint8 *buf = new uint8[size];
	uint8 *p = buf;

	listing_header(p, reinterpret_cast<const uint8 *>(dir_title));
	p += LISTING_LINE;
	for (int n = 0; file_info[n] != nullptr; n++) {
		const c64_dir_entry *e = file_info[n];
		if ((pattern_len > 0 && !match_name(pattern, pattern_len, e->name)) || !listing_type_matches(listed_type, e->type))
			continue;
		listing_file(p, static_cast<int>((e->size + 254) / 254), e->name, e->type);
		p += LISTING_LINE;
	}
	listing_end(p);
	p += LISTING_LINE;

	ram_file[channel] = buf;
	ram_file_size[channel] = static_cast<int>(p - buf);
	read_char[channel] = buf[0];
	ram_file_pos[channel] = 1;
}

bool ArchDrive::find_first_file(const uint8 *pattern, int pattern_len, int &num)
{
	for (int i = 0; file_info[i] != nullptr; i++)
		if (match_name(pattern, pattern_len, file_info[i]->name)) {
			num = i;
			return true;
		}
	return false;
}

uint8 ArchDrive::Close(int channel)
{
	if (channel == 15)
		close_all_channels();
	else
		release_ram_file(channel);
	return ST_OK;
}

void ArchDrive::release_ram_file(int channel)
{
	delete[] ram_file[channel];
	// The null marks the channel as closed for Read and makes a second release harmless.
	ram_file[channel] = nullptr;
}

uint8 ArchDrive::Read(int channel, uint8 &byte)
{
	if (channel == 15)
		return read_command(byte);

	if (ram_file[channel] == nullptr)
		return ST_READ_TIMEOUT;

	byte = read_char[channel];
	// The last byte is delivered together with ST_EOF. For two bytes, the first call returns ST_OK
	// and the second ST_EOF; later calls repeat that byte and status.
	if (ram_file_pos[channel] >= ram_file_size[channel])
		return ST_EOF;
	read_char[channel] = ram_file[channel][ram_file_pos[channel]++];
	return ST_OK;
}

uint8 ArchDrive::Write(int channel, uint8 byte, bool eoi)
{
	if (channel == 15)
		return write_command(byte, eoi);
	set_error(ERR_FILENOTOPEN);
	return ST_TIMEOUT;
}

void ArchDrive::Reset()
{
	close_all_channels();
	set_error(ERR_STARTUP);
}

void ArchDrive::rename_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_file, int old_file_len)
{
	int num;
	// The new name is checked first, so an existing target is reported before a missing source. A
	// rename that would otherwise succeed ends in the write-protect error.
	if (find_first_file(new_file, new_file_len, num))
		set_error(ERR_FILEEXISTS);
	else if (find_first_file(old_file, old_file_len, num))
		set_error(ERR_WRITEPROTECT);
	else
		set_error(ERR_FILENOTFOUND);
}

void ArchDrive::initialize_cmd()
{
	close_all_channels();
}

// Accepted without effect: open channels and the error status stay as they are.
void ArchDrive::validate_cmd() {}
