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
				put_in_cartridge(cart);
			} else {
				char msg[CART_PATH_SIZE + 100];
				snprintf(msg, sizeof(msg), "%s %s", prefs->CartridgePath, problem);
				ShowRequester(msg, "OK");
				prefs->CartridgePath[0] = 0;
			}
		}
	}
	keep_reu_off_beside_cartridge(prefs);
	return !same;
}

void C64::put_in_cartridge(Cartridge *cart)
{
	cart->SetClock(&frame_count, TheVIC->RasterLine());
	TheCartridge = TheCPU->TheCartridge = cart;
	TheCPU->ExpansionChanged();
}

void C64::keep_reu_off_beside_cartridge(Prefs *prefs)
{
	if (TheCartridge && prefs->REUSize != REU_NONE) {
		ShowRequester("The cartridge and the RAM expansion unit both use I/O2: the RAM expansion unit stays off",
			"OK");
		prefs->REUSize = REU_NONE;
	}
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

// The part (when the flags say it is there) and the cartridge it names, opened but not put in;
// false with the problem when the part is short or its cartridge cannot be used
bool C64::read_cartridge_part(FILE *f, bool present, StagedCartridge *staged, const char **problem)
{
	staged->present = present;
	if (!present)
		return true;
	char path[CART_PATH_SIZE];
	if (fread(path, 1, sizeof(path), f) != sizeof(path) ||
	    fread(staged->state, 1, sizeof(staged->state), f) != sizeof(staged->state)) {
		*problem = "cut short";
		return false;
	}
	path[sizeof(path) - 1] = 0;
	snprintf(staged->part, sizeof(staged->part), "cartridge %s", path);
	staged->cartridge = Cartridge::Load(path, problem);
	if (!staged->cartridge)
		return false;
	if (staged->cartridge->Type() != (staged->state[8] | (staged->state[9] << 8))) {
		*problem = "not the cartridge the snapshot was taken with";
		return false;
	}
	return true;
}

// The staged cartridge goes in with its state; the one in the port stays when it is the same
// file, so that what a program wrote to its flash is kept. A snapshot without the part takes the
// cartridge out. Neither resets.
void C64::apply_cartridge_part(StagedCartridge *staged)
{
	Prefs *prefs = new Prefs(ThePrefs);
	prefs->CartridgePath[0] = 0;
	if (staged->present) {
		if (!TheCartridge || strcmp(TheCartridge->Path(), staged->cartridge->Path()) != 0) {
			unplug_cartridge();
			put_in_cartridge(staged->cartridge);
			staged->cartridge = nullptr;
		}
		strcpy(prefs->CartridgePath, TheCartridge->Path());
		TheCartridge->SetState(staged->state);
		TheCPU->ExpansionChanged();
	} else {
		unplug_cartridge();
	}
	keep_reu_off_beside_cartridge(prefs);
	TheREU->NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
}
