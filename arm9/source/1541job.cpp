// The GCR disk layer (stand-in until the processor-level drive lands: no disk).
#include "1541job.h"

Job1541::Job1541(uint8 *ram1541) : ram(ram1541) {}

Job1541::~Job1541() {}

void Job1541::NewPrefs(Prefs *) {}

void Job1541::GetState(Job1541State *state)
{
	memset(state, 0, sizeof(*state));
}

void Job1541::SetState(Job1541State *) {}

void Job1541::MoveHeadIn() {}

void Job1541::MoveHeadOut() {}

bool Job1541::SyncFound()
{
	return false;
}

uint8 Job1541::ReadGCRByte()
{
	return 0x55;
}

uint8 Job1541::WPState()
{
	return 0x10;
}

void Job1541::WriteSector() {}

void Job1541::FormatTrack() {}
