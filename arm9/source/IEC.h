// The serial bus controller, the drive base class and the DOS command channel.
#ifndef IEC_H
#define IEC_H

#include "sysdeps.h"

#include <sys/types.h>

class MachineEvents;
class Prefs;
class IEC;

// Bus status bytes
enum {
	ST_OK = 0,
	ST_READ_TIMEOUT = 0x02,
	ST_TIMEOUT = 0x03,
	ST_EOF = 0x40,
	ST_NOTPRESENT = 0x80
};

// Drive LED states
enum {
	DRVLED_OFF,
	DRVLED_ON,
	DRVLED_ERROR
};

// Indices into Errors_1541
enum {
	ERR_OK,
	ERR_SCRATCHED,
	ERR_UNIMPLEMENTED,
	ERR_READ20,
	ERR_READ21,
	ERR_READ22,
	ERR_READ23,
	ERR_READ24,
	ERR_WRITE25,
	ERR_WRITEPROTECT,
	ERR_READ27,
	ERR_WRITE28,
	ERR_DISKID,
	ERR_SYNTAX30,
	ERR_SYNTAX31,
	ERR_SYNTAX32,
	ERR_SYNTAX33,
	ERR_SYNTAX34,
	ERR_WRITEFILEOPEN,
	ERR_FILENOTOPEN,
	ERR_FILENOTFOUND,
	ERR_FILEEXISTS,
	ERR_FILETYPE,
	ERR_NOBLOCK,
	ERR_ILLEGALTS,
	ERR_NOCHANNEL,
	ERR_DIRERROR,
	ERR_DISKFULL,
	ERR_STARTUP,
	ERR_NOTREADY,
	NUM_ERRORS
};

// DOS status message formats (track, sector)
extern const char *const Errors_1541[NUM_ERRORS];

// File types
enum {
	FTYPE_DEL,
	FTYPE_SEQ,
	FTYPE_PRG,
	FTYPE_USR,
	FTYPE_REL,
	FTYPE_UNKNOWN
};

// Access modes
enum {
	FMODE_READ,
	FMODE_WRITE,
	FMODE_APPEND,
	FMODE_M
};

// One file of an archive or of a disk image listing
struct c64_dir_entry {
	c64_dir_entry(const uint8 *n, int t, bool o, bool p, size_t s, off_t ofs, uint8 sal, uint8 sah);

	uint8 name[17];
	int type;
	bool is_open;
	bool is_protected;
	size_t size;
	off_t offset;
	uint8 sa_lo, sa_hi;
};

// Directory listings of the host-directory and archive drives: a BASIC program at $0401 of
// 32-byte lines (the first with the load address in front)
const int LISTING_LINE = 32;
// Header line: the title (16 bytes, a zero byte ends it early) and the ID "00 2A"
void listing_header(uint8 *line, const uint8 *title);
// File line: block count, the quoted name (at most 16 bytes, zero-terminated), the type letters
void listing_file(uint8 *line, int blocks, const uint8 *name, int type);
// Last line: "BLOCKS FREE." with no free blocks, and the end of the program
void listing_end(uint8 *line);
// The file pattern of a listing command behind its "$": "0" alone lists all, "0:" is dropped
void listing_pattern(const uint8 *&pattern, int &pattern_len);
// A name (zero-terminated) against a pattern: '*' matches the rest, '?' any one character
bool match_name(const uint8 *pattern, int pattern_len, const uint8 *name);

struct DosCommandText;

// An emulated drive on the bus (device 8..11)
class Drive {
public:
	Drive(IEC *iec);
	virtual ~Drive() {}

	virtual uint8 Open(int channel, const uint8 *name, int name_len) = 0;
	virtual uint8 Close(int channel) = 0;
	virtual uint8 Read(int channel, uint8 &byte) = 0;
	virtual uint8 Write(int channel, uint8 byte, bool eoi) = 0;
	virtual void Reset() = 0;

	int LED;
	bool Ready;

protected:
	virtual void block_read_cmd(int channel, int track, int sector, bool user_cmd);
	virtual void block_write_cmd(int channel, int track, int sector, bool user_cmd);
	virtual void block_execute_cmd(int channel, int track, int sector);
	virtual void block_allocate_cmd(int track, int sector);
	virtual void block_free_cmd(int track, int sector);
	virtual void buffer_pointer_cmd(int channel, int pos);
	virtual void mem_read_cmd(uint16 adr, uint8 len);
	virtual void mem_write_cmd(uint16 adr, uint8 len, uint8 *p);
	virtual void mem_execute_cmd(uint16 adr);
	virtual void copy_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_files, int old_files_len);
	virtual void rename_cmd(const uint8 *new_file, int new_file_len, const uint8 *old_file, int old_file_len);
	virtual void scratch_cmd(const uint8 *files, int files_len);
	virtual void position_cmd(const uint8 *cmd, int cmd_len);
	virtual void initialize_cmd();
	virtual void new_cmd(const uint8 *name, int name_len, const uint8 *comma);
	virtual void validate_cmd();

	// Closes the data channels 0-14 and drops a command being sent
	virtual void close_all_channels();
	void set_error(int error, int track = 0, int sector = 0);
	uint8 read_error(uint8 &byte);
	// dest needs room for src_len + 1 bytes; mode, type and rec_len change only when the name says so
	void parse_file_name(const uint8 *src, int src_len, uint8 *dest, int &dest_len, int &mode, int &type,
	                     int &rec_len, bool convert_charset = false);
	void execute_cmd(const uint8 *cmd, int cmd_len);

	char error_buf[256];
	char *error_ptr;
	int error_len;
	int current_error;

	uint8 cmd_buf[64];
	int cmd_len;

	IEC *the_iec;

private:
	// The DOS commands by their first letter; each handler parses the text and calls its operation above
	struct DosCommand {
		uint8 letter;
		void (Drive::*run)(const DosCommandText &c);
	};
	static const DosCommand dos_commands[];

	void run_block_cmd(const DosCommandText &c);
	void run_copy_cmd(const DosCommandText &c);
	void run_initialize_cmd(const DosCommandText &c);
	void run_memory_cmd(const DosCommandText &c);
	void run_new_cmd(const DosCommandText &c);
	void run_position_cmd(const DosCommandText &c);
	void run_rename_cmd(const DosCommandText &c);
	void run_scratch_cmd(const DosCommandText &c);
	void run_user_cmd(const DosCommandText &c);
	void run_validate_cmd(const DosCommandText &c);
};

// The bus: decodes LISTEN/TALK/secondary addresses and hands files to the drives
class IEC {
public:
	IEC(MachineEvents *events);
	~IEC();

	void Reset();
	void NewPrefs(Prefs *prefs);
	void UpdateLEDs();

	uint8 Out(uint8 byte, bool eoi);
	uint8 OutATN(uint8 byte);
	uint8 OutSec(uint8 byte);
	uint8 In(uint8 &byte);
	void SetATN();
	void RelATN();
	void Turnaround();
	void Release();

private:
	friend class IECTest;	// unit tests put their own drives into the slots

	Drive *create_drive(const char *path, int slot);

	bool address_drive(int device, Drive *&slot);
	uint8 listen(int device);
	uint8 talk(int device);
	uint8 unlisten();
	uint8 untalk();
	uint8 sec_listen();
	uint8 sec_talk();
	uint8 open_out(uint8 byte, bool eoi);
	uint8 data_out(uint8 byte, bool eoi);
	uint8 data_in(uint8 &byte);

	MachineEvents *the_events;

	uint8 name_buf[257];
	uint8 *name_ptr;
	int name_len;

	Drive *drive[4];
	Drive *listener;
	Drive *talker;

	bool listener_active;
	bool talker_active;
	bool listening;

	uint8 received_cmd;
	uint8 sec_addr;
};

// True if the file is a disk image (type 0) or an archive (type 1)
bool IsMountableFile(const char *path, int &type);
// Why no drive can serve path ("is empty", ...), or nullptr if one can
const char *DriveProblem(const char *path);

// PETSCII <-> host character conversion
uint8 ascii2petscii(char c);
void ascii2petscii(uint8 *dest, const char *src, int n);
char petscii2ascii(uint8 c);
void petscii2ascii(char *dest, const uint8 *src, int n);

#endif
