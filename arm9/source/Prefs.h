// User settings: the record in force, the copy on disk and the preferences file.
#ifndef PREFS_H
#define PREFS_H

#include "sysdeps.h"

// SIDType values
enum { SIDTYPE_NONE, SIDTYPE_DIGITAL, SIDTYPE_SIDCARD };

// SIDModel values
enum { SIDMODEL_6581, SIDMODEL_8580 };

// SIDRate: 0 picks the platform's own output rate; set rates are kept within these bounds (Hz)
const int SID_RATE_MIN = 8000;
const int SID_RATE_MAX = 48000;

// REUSize values
enum { REU_NONE, REU_128K, REU_256K, REU_512K };

// DisplayType values
enum { DISPTYPE_WINDOW, DISPTYPE_SCREEN };

class Prefs {
public:
	Prefs();
	// Forces the numeric settings into range; Load and Save call it themselves.
	void Check();
	void Load(char *filename);
	bool Save(char *filename);

	bool operator==(const Prefs &rhs) const;
	bool operator!=(const Prefs &rhs) const;

	int NormalCycles;
	int BadLineCycles;
	int CIACycles;
	int FloppyCycles;
	int SkipFrames;

	char DrivePath[4][256];
	char CartridgePath[256];	// the .crt file in the expansion port, empty for none
	char ViewPort[256];
	char DisplayMode[256];

	int SIDType;
	int SIDModel;
	int SIDRate;
	int REUSize;
	int DisplayType;
	int Joystick1Port;
	int Joystick2Port;
	int LatencyMin;
	int LatencyMax;
	int LatencyAvg;
	int ScalingNumerator;
	int ScalingDenominator;

	bool SpritesOn;
	bool SpriteCollisions;
	bool JoystickSwap;
	bool LimitSpeed;
	bool FastReset;
	bool CIAIRQHack;
	bool MapSlash;
	bool Emul1541Proc;
	bool SIDFilters;
	bool DoubleScan;
	bool JoystickGeekPort;
	bool HideCursor;
	bool DirectSound;
	bool ExclusiveSound;
	bool AutoPause;
	bool PrefsAtStartup;
	bool SystemMemory;
	bool AlwaysCopy;
	bool SystemKeys;
	bool ShowLEDs;
	bool CartridgeSave;	// what a program wrote to the cartridge's flash goes back to its file when it is taken out
};

extern Prefs ThePrefs;
extern Prefs ThePrefsOnDisk;

#endif
