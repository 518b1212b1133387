// GCR disk layer of the processor-level 1541.
#ifndef JOB1541_H
#define JOB1541_H

#include "sysdeps.h"

class Prefs;

// Disk head state for snapshots
struct Job1541State {
	int32 current_halftrack;
	uint32 gcr_ptr;
	bool write_protected;
	bool disk_changed;
};

class Job1541 {
public:
	Job1541(uint8 *ram1541);
	~Job1541();

	void NewPrefs(Prefs *prefs);
	void GetState(Job1541State *state);
	void SetState(Job1541State *state);
	void MoveHeadIn();
	void MoveHeadOut();
	bool SyncFound();
	uint8 ReadGCRByte();
	uint8 WPState();
	void WriteSector();
	void FormatTrack();

private:
	uint8 *ram;
};

#endif
