// The machine's expansion port: putting a cartridge in and taking it out as the settings say,
// saving its flash, and keeping the RAM expansion unit off while a cartridge holds I/O2.
#include "C64.h"

#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "REU.h"
#include "VIC.h"
#include "file.h"

#include <cstdio>
#include <cstring>

// The cartridge of prefs->CartridgePath goes in (the one in the port comes out first); a file that
// cannot be used leaves the port empty and the path cleared. True when the port changed.
bool C64::plug_cartridge(Prefs *prefs)
{
	if (prefs->CartridgePath[0] == 0 && !TheCartridge)
		return false;
	bool same = TheCartridge && strcmp(TheCartridge->Path(), prefs->CartridgePath) == 0;
	if (!same) {
		unplug_cartridge();
		if (prefs->CartridgePath[0]) {
			const char *problem = nullptr;
			Cartridge *cart = Cartridge::Load(prefs->CartridgePath, &problem);
			if (cart) {
				cart->SetClock(&frame_count, TheVIC->RasterLine());
				TheCartridge = TheCPU->TheCartridge = cart;
				TheCPU->ExpansionChanged();
			} else {
				char msg[CART_PATH_SIZE + 100];
				snprintf(msg, sizeof(msg), "%s %s", prefs->CartridgePath, problem);
				ShowRequester(msg, "OK");
				prefs->CartridgePath[0] = 0;
			}
		}
	}
	if (TheCartridge && prefs->REUSize != REU_NONE) {
		ShowRequester("The cartridge and the RAM expansion unit both use I/O2: the RAM expansion unit stays off",
			"OK");
		prefs->REUSize = REU_NONE;
	}
	return !same;
}

// With the setting, what a program wrote to the flash goes back to the file first
void C64::unplug_cartridge()
{
	if (!TheCartridge)
		return;
	if (ThePrefs.CartridgeSave && TheCartridge->FlashModified())
		SaveCartridge();
	Cartridge *cart = TheCartridge;
	TheCartridge = TheCPU->TheCartridge = nullptr;
	TheCPU->ExpansionChanged();
	delete cart;
}

static void change_cartridge(C64 &c64, const char *path)
{
	Prefs *prefs = new Prefs(ThePrefs);
	strncpy(prefs->CartridgePath, path, sizeof(prefs->CartridgePath) - 1);
	prefs->CartridgePath[sizeof(prefs->CartridgePath) - 1] = 0;
	c64.NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
}

bool C64::AttachCartridge(const char *path)
{
	change_cartridge(*this, path);
	return TheCartridge != nullptr;
}

void C64::DetachCartridge()
{
	change_cartridge(*this, "");
}

void C64::SaveCartridge()
{
	if (!TheCartridge) {
		ShowRequester("There is no cartridge to save", "OK");
		return;
	}
	char msg[CART_PATH_SIZE + 100];
	const char *problem = TheCartridge->SaveFlash();
	if (problem)
		snprintf(msg, sizeof(msg), "The cartridge %s", problem);
	else
		snprintf(msg, sizeof(msg), "Cartridge saved to %s", TheCartridge->Path());
	ShowRequester(msg, "OK");
}

// The snapshot part of the cartridge: the path of its file (256 bytes, zero-padded), then its
// state (Cartridge::GetState)
bool C64::save_cartridge_part(FILE *f)
{
	// The path is shorter than the field (Cartridge::Load checks it)
	char path[CART_PATH_SIZE] = {};
	memcpy(path, TheCartridge->Path(), strlen(TheCartridge->Path()));
	uint8 state[Cartridge::STATE_SIZE];
	TheCartridge->GetState(state);
	return fwrite(path, 1, sizeof(path), f) == sizeof(path) && fwrite(state, 1, sizeof(state), f) == sizeof(state);
}

// A snapshot with the part puts its cartridge in (the one in the port stays when it is the same
// file), one without it takes a cartridge out; neither resets. False when the part is short or
// its cartridge cannot be put in.
bool C64::load_cartridge_part(FILE *f, bool present)
{
	uint8 state[Cartridge::STATE_SIZE];
	Prefs *prefs = new Prefs(ThePrefs);
	prefs->CartridgePath[0] = 0;
	bool ok = true;
	if (present) {
		char path[CART_PATH_SIZE];
		ok = fread(path, 1, sizeof(path), f) == sizeof(path) && fread(state, 1, sizeof(state), f) == sizeof(state);
		if (ok) {
			path[sizeof(path) - 1] = 0;
			strcpy(prefs->CartridgePath, path);
		} else {
			printf("LoadCartridgeState\n");
		}
	}
	plug_cartridge(prefs);
	TheREU->NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
	if (!ok || !present)
		return ok;
	if (!TheCartridge || TheCartridge->Type() != (state[8] | (state[9] << 8))) {
		ShowRequester("The snapshot's cartridge is not the one it was taken with", "OK");
		return false;
	}
	TheCartridge->SetState(state);
	TheCPU->ExpansionChanged();
	return true;
}
