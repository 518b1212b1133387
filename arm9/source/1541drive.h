// The drive base: what every drive on the bus shares (status messages, the command channel,
// file names) and the DOS commands as the virtual operations each drive implements.
#ifndef C1541DRIVE_H
#define C1541DRIVE_H

#include "sysdeps.h"

#include "1541names.h"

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

// Longest command text taken from channel 15 or an OPEN name
const int MAX_CMD_LENGTH = 256;

struct DosCommandText;

// An emulated drive on the bus (device 8..11)
class Drive {
public:
	// The command channel takes commands of up to max_cmd_len bytes; with long_cmd_error a longer
	// one is reported as "32, SYNTAX ERROR"
	Drive(IEC *iec, int max_cmd_len, bool long_cmd_error);
	virtual ~Drive() {}

	// An OPEN: on channel 15 a command; on a data channel a name "#..." opens a direct-access
	// buffer, "$..." the directory, any other name a file. How it went is in the status message.
	virtual uint8 Open(int channel, const uint8 *name, int name_len);
	virtual uint8 Close(int channel) = 0;
	virtual uint8 Read(int channel, uint8 &byte) = 0;
	virtual uint8 Write(int channel, uint8 byte, bool eoi) = 0;
	virtual void Reset() = 0;

	int LED;
	bool Ready;

protected:
	// The DOS commands, each called by execute_cmd (1541cmd.cpp) with its parsed arguments; a drive
	// overrides those it carries out, the others answer "03, UNIMPLEMENTED" (1541drive.cpp)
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

	// The parts of an OPEN on a data channel that each drive carries out. free_channel ends what
	// the channel still holds and says whether the OPEN goes on; a drive without direct-access
	// buffers answers "#" with "70, NO CHANNEL".
	virtual bool free_channel(int channel);
	virtual void open_direct(int channel, const uint8 *name, int name_len);
	virtual void open_directory(int channel, const uint8 *pattern, int pattern_len) = 0;
	virtual void open_file(int channel, const uint8 *name, int name_len) = 0;

	// Closes the data channels 0-14 and drops a command being sent
	virtual void close_all_channels();
	// Puts what the last operation changed on the card (a drive that keeps an image open)
	virtual void commit_changes() {}
	void set_error(int error, int track = 0, int sector = 0);

	// Channel 15, the same on every drive: a name opened there and a text written there are
	// commands; reads deliver the status message, whose last byte comes with EOF
	uint8 open_command(const uint8 *name, int name_len);
	uint8 read_command(uint8 &byte);
	uint8 write_command(uint8 byte, bool eoi);

	// dest needs room for src_len + 1 bytes; mode, type and rec_len change only when the name says so
	void parse_file_name(const uint8 *src, int src_len, uint8 *dest, int &dest_len, int &mode, int &type,
	                     int &rec_len, bool convert_charset = false);
	// The file an OPEN on a data channel names (dest needs name_len + 1 bytes), with the mode the
	// name asks for and its type, where type keeps its value if the name has none. Secondary
	// address 0 always reads and 1 always writes, and there a deleted-file type is a program.
	void parse_open_name(int channel, const uint8 *name, int name_len, uint8 *dest, int &dest_len, int &mode,
	                     int &type);
	void execute_cmd(const uint8 *cmd, int cmd_len);

	char error_buf[256];
	char *error_ptr;
	int error_len;
	int current_error;

	uint8 cmd_buf[64];
	int cmd_len;
	const int max_cmd_len;
	const bool long_cmd_error;

	IEC *the_iec;

private:
	void run_cmd(const uint8 *cmd, int cmd_len);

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

#endif
