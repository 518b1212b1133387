// The serial bus controller: LISTEN/TALK and secondary addresses turned into drive operations.
#ifndef IEC_H
#define IEC_H

#include "1541drive.h"

class MachineEvents;
class Prefs;

// Devices 8..11
const int FIRST_DEVICE = 8;
const int NUM_DRIVES = 4;

// The bus: decodes LISTEN/TALK/secondary addresses and hands files to the drives
class IEC {
public:
	// No drives until NewPrefs names their paths
	explicit IEC(MachineEvents *events);
	~IEC();

	void Reset();
	// Brings the drive set in line with prefs: only the drives whose path (or the drive emulation
	// mode) changed are made anew
	void NewPrefs(const Prefs *prefs);
	void UpdateLEDs();

	// With the processor-level drive on, the KERNAL's serial routines talk to it on the bus
	// lines while it is the partner: from a LISTEN or TALK of device 8 to one of another device.
	// LinesCarryATN decides it for a byte under ATN, LinesCarry tells it for the other routines.
	bool LinesCarryATN(uint8 byte);
	bool LinesCarry() const { return on_lines; }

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
	uint8 open_out(uint8 byte, bool eoi);
	uint8 data_out(uint8 byte, bool eoi);
	uint8 data_in(uint8 &byte);

	MachineEvents *the_events;

	// What the drives in the slots were made from
	char drive_path[NUM_DRIVES][256];
	bool proc_drive;	// the processor-level drive is on and serves device 8 unless slot 0 is bus_slot
	bool bus_slot[NUM_DRIVES];	// the slot's device is served by this bus (else on the lines)
	bool on_lines;	// the current partner is the processor-level drive

	uint8 name_buf[257];
	uint8 *name_ptr;
	int name_len;

	Drive *drive[NUM_DRIVES];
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


#endif
