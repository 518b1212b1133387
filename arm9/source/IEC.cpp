// The serial bus controller: LISTEN/TALK and secondary addresses turned into drive operations,
// and the drive set made from the preferences.
#include "IEC.h"

#include <sys/stat.h>

#include "1541d64.h"
#include "1541fs.h"
#include "1541t64.h"
#include "MachineEvents.h"
#include "Prefs.h"

#include <fat.h>

// Bus commands: under ATN the top three bits with a device number 0-30 (31 = UNLISTEN or
// UNTALK); a secondary address is a high nibble with a channel number
enum {
	CMD_LISTEN = 0x20,
	CMD_TALK = 0x40,
	CMD_DATA = 0x60,
	CMD_CLOSE = 0xe0,
	CMD_OPEN = 0xf0
};

const uint8 ATN_COMMAND_MASK = 0xe0;
const uint8 ATN_DEVICE_MASK = 0x1f;
const int DEVICE_UNADDRESS = 31;

// name_buf holds one byte more, so the closing zero written by open_out fits behind a name of full
// length.
const int MAX_NAME_LEN = 256;


/*
 *  Bus controller
 */

IEC::IEC(MachineEvents *events)
	: the_events(events), proc_drive(true), on_lines(false), name_ptr(name_buf), name_len(0), listener(nullptr),
	  talker(nullptr), listener_active(false), talker_active(false), listening(false), received_cmd(0), sec_addr(0)
{
	for (int i = 0; i < NUM_DRIVES; i++) {
		drive_path[i][0] = 0;
		drive[i] = nullptr;
		bus_slot[i] = false;
	}
}

IEC::~IEC()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		delete drive[i];
}

void IEC::Reset()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		if (drive[i] != nullptr && drive[i]->Ready)
			drive[i]->Reset();
	UpdateLEDs();
}

// With the processor-level drive on, device 8 is the drive processor's unless its file is an
// archive, which the DOS cannot read; devices 9-11 are always this bus's
static bool bus_serves(const Prefs *prefs, int slot)
{
	int type;
	return !prefs->Emul1541Proc || slot > 0 || (IsMountableFile(prefs->DrivePath[0], type) && type == 1);
}

void IEC::NewPrefs(const Prefs *prefs)
{
	bool archive_news = false;
	for (int i = 0; i < NUM_DRIVES; i++) {
		bool bus = bus_serves(prefs, i);
		if (strcmp(drive_path[i], prefs->DrivePath[i]) == 0 && bus == bus_slot[i])
			continue;

		// A transfer in progress must not reach the deleted drive
		if (listener == drive[i]) {
			listener = nullptr;
			listener_active = false;
		}
		if (talker == drive[i]) {
			talker = nullptr;
			talker_active = false;
		}
		delete drive[i];
		drive[i] = nullptr;
		snprintf(drive_path[i], sizeof(drive_path[i]), "%s", prefs->DrivePath[i]);
		bus_slot[i] = bus;
		if (bus)
			drive[i] = create_drive(prefs->DrivePath[i], i);
		archive_news |= i == 0 && bus && prefs->Emul1541Proc;
	}
	// Said once, when the archive comes to device 8 or the drive processor is switched on
	archive_news |= prefs->Emul1541Proc && !proc_drive && bus_slot[0];
	if (archive_news && drive[0] != nullptr && drive[0]->Ready) {
		char message[300];
		snprintf(message, sizeof(message),
		         "Drive 8: %.200s is an archive, which the 1541 processor cannot read; it is served at file level",
		         prefs->DrivePath[0]);
		the_events->Problem(message);
	}
	proc_drive = prefs->Emul1541Proc;
	on_lines = proc_drive && !bus_slot[0];
	UpdateLEDs();
}

bool IEC::LinesCarryATN(uint8 byte)
{
	int device = byte & ATN_DEVICE_MASK;
	uint8 command = byte & ATN_COMMAND_MASK;
	if ((command == CMD_LISTEN || command == CMD_TALK) && device != DEVICE_UNADDRESS)
		on_lines = proc_drive && !bus_slot[0] && device == FIRST_DEVICE;
	return on_lines;
}

void IEC::UpdateLEDs()
{
	for (int i = 0; i < NUM_DRIVES; i++)
		if (drive[i] == nullptr)
			return;
	the_events->DriveLEDsChanged(drive[0]->LED, drive[1]->LED, drive[2]->LED, drive[3]->LED);
}

// The drive that serves path: a directory, a disk image or an archive; nullptr for anything else
static Drive *new_drive(IEC *iec, const char *path)
{
	if (IsDirectory(path))
		return new FSDrive(iec, path);
	int type;
	// type is set only when the test succeeds, so it must not be read before this check.
	if (!IsMountableFile(path, type))
		return nullptr;
	if (type == 0)
		return new ImageDrive(iec, path);
	return new ArchDrive(iec, path);
}

// A file that exists but cannot be served is reported with the reason (a missing path or
// directory leaves the drive absent without a word, as a drive without a disk)
Drive *IEC::create_drive(const char *path, int slot)
{
	Drive *d = new_drive(this, path);
	struct stat st;
	bool file = stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
	const char *problem = file && (d == nullptr || !d->Ready) ? DriveProblem(path) : nullptr;
	if (problem != nullptr) {
		char message[300];
		snprintf(message, sizeof(message), "Drive %d: %.200s %s", 8 + slot, path, problem);
		the_events->Problem(message);
	}
	return d;
}

const char *DriveProblem(const char *path)
{
	if (IsDirectory(path))
		return nullptr;
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return "cannot be read";
	bool empty = fseek(f, 0, SEEK_END) == 0 && ftell(f) == 0;
	fclose(f);
	if (empty)
		return "is empty";
	// A trial drive without a bus: set_error skips the LED update when the_iec is null. It is
	// deleted again as soon as Ready has been read.
	Drive *d = new_drive(nullptr, path);
	if (d == nullptr)
		return "is neither a disk image (D64, X64) nor an archive (T64, P00, LYNX)";
	bool ready = d->Ready;
	delete d;
	return ready ? nullptr : "is a damaged disk image or archive";
}

uint8 IEC::OutATN(uint8 byte)
{
	// Until OutSec stores a new command, Out and In find 0 in received_cmd and answer ST_TIMEOUT.
	sec_addr = 0;
	received_cmd = 0;
	// 0x28 splits into LISTEN and device 8, which is drive[0]; 0x3f gives LISTEN with 31, the
	// UNLISTEN case.
	int device = byte & ATN_DEVICE_MASK;
	switch (byte & ATN_COMMAND_MASK) {
		case CMD_LISTEN:
			return device == DEVICE_UNADDRESS ? unlisten() : listen(device);
		case CMD_TALK:
			return device == DEVICE_UNADDRESS ? untalk() : talk(device);
		default:
			return ST_TIMEOUT;
	}
}

uint8 IEC::OutSec(uint8 byte)
{
	if (listening) {
		if (!listener_active)
			return ST_TIMEOUT;
		sec_addr = byte & 0x0f;
		received_cmd = byte & 0xf0;
		return sec_listen();
	}
	// A talker's secondary address only selects what the next reads deliver
	if (!talker_active)
		return ST_TIMEOUT;
	sec_addr = byte & 0x0f;
	received_cmd = byte & 0xf0;
	return ST_OK;
}

uint8 IEC::Out(uint8 byte, bool eoi)
{
	if (!listener_active)
		return ST_TIMEOUT;
	// The same call carries name bytes after OPEN and file bytes after DATA; after CLOSE there is
	// nothing to receive, so the byte is refused.
	switch (received_cmd) {
		case CMD_OPEN:
			return open_out(byte, eoi);
		case CMD_DATA:
			return data_out(byte, eoi);
		default:
			return ST_TIMEOUT;
	}
}

uint8 IEC::In(uint8 &byte)
{
	if (talker_active && received_cmd == CMD_DATA)
		return data_in(byte);
	byte = 0;
	return ST_TIMEOUT;
}

// The patched KERNAL's routines that set and release ATN, turn the bus around and release it end
// in traps as well; at the level of whole bytes there is nothing for them to do
void IEC::SetATN() {}

void IEC::RelATN() {}

void IEC::Turnaround() {}

void IEC::Release() {}

// Points the listener or talker slot at the drive of a device number; true if a ready drive answers
bool IEC::address_drive(int device, Drive *&slot)
{
	// Outside devices 8 to 11 the slot keeps its old pointer, and for a missing drive it becomes
	// null. Callers must therefore go by the returned flag and not by the pointer.
	if (device < FIRST_DEVICE || device >= FIRST_DEVICE + NUM_DRIVES)
		return false;
	slot = drive[device - FIRST_DEVICE];
	return slot != nullptr && slot->Ready;
}

uint8 IEC::listen(int device)
{
	listening = true;
	listener_active = address_drive(device, listener);
	return listener_active ? ST_OK : ST_NOTPRESENT;
}

uint8 IEC::talk(int device)
{
	listening = false;
	talker_active = address_drive(device, talker);
	return talker_active ? ST_OK : ST_NOTPRESENT;
}

uint8 IEC::unlisten()
{
	listener_active = false;
	listening = false;
	return ST_OK;
}

uint8 IEC::untalk()
{
	talker_active = false;
	listening = false;
	return ST_OK;
}

uint8 IEC::sec_listen()
{
	switch (received_cmd) {
		case CMD_CLOSE:
			// An error light outlasts the close; set_error turns it off with a later OK, scratched
			// or startup status.
			if (listener->LED != DRVLED_ERROR) {
				listener->LED = DRVLED_OFF;
				UpdateLEDs();
			}
			return listener->Close(sec_addr);
		case CMD_OPEN:
			// Each OPEN starts the name afresh, which drops the bytes of one that never got its
			// EOI.
			name_ptr = name_buf;
			name_len = 0;
			return ST_OK;
		default:
			return ST_OK;
	}
}

// Collects the file name; the byte marked EOI opens the file
uint8 IEC::open_out(uint8 byte, bool eoi)
{
	// Bytes beyond 256 are dropped without an error, but the one marked EOI still opens the file
	// under the shortened name.
	if (name_len < MAX_NAME_LEN) {
		*name_ptr++ = byte;
		name_len++;
	}
	if (!eoi)
		return ST_OK;
	*name_ptr = 0;
	// Lit before Open, so that an error raised while opening can replace it with DRVLED_ERROR.
	listener->LED = DRVLED_ON;
	UpdateLEDs();
	return listener->Open(sec_addr, name_buf, name_len);
}

uint8 IEC::data_out(uint8 byte, bool eoi)
{
	return listener->Write(sec_addr, byte, eoi);
}

uint8 IEC::data_in(uint8 &byte)
{
	return talker->Read(sec_addr, byte);
}

bool IsMountableFile(const char *path, int &type)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;

	uint8 header[64];
	// A file shorter than 64 bytes fills only part of the header; the rest must read as zero and
	// not as stack leftovers.
	memset(header, 0, sizeof(header));
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	fseek(f, 0, SEEK_SET);
	fread(header, 1, sizeof(header), f);
	fclose(f);

	// ftell returns -1 when it fails.
	if (size < 0)
		return false;
	// The image test comes first, so a file that both tests accept is mounted as a disk image.
	if (IsImageFile(path, header, size)) {
		type = 0;
		return true;
	}
	if (IsArchFile(path, header, size)) {
		type = 1;
		return true;
	}
	return false;
}


