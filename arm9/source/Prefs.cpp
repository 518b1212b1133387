// User settings and the preferences file.
#include "Prefs.h"

#include <fat.h>

// Settings pass between a Prefs object and a text file of "key = value" lines through one table,
// prefs_keys, which gives each key its conversion kind and the place of its field. Load turns each
// recognised line into a field through set_field, and Save writes the table's fields back through
// write_field. Both run Check on the object and then copy it to ThePrefsOnDisk. Check has to come
// before writing, because write_field uses some values as indexes into name tables.
Prefs ThePrefs;
Prefs ThePrefsOnDisk;

// These values stay in force for a key that the file lacks, since Load changes only the fields it
// finds a line for.
Prefs::Prefs()
{
	NormalCycles = 63;
	BadLineCycles = 23;
	CIACycles = 63;
	FloppyCycles = 64;
	SkipFrames = 2;

	for (int i = 0; i < 4; i++)
		strcpy(DrivePath[i], "/rd/64prgs");
	CartridgePath[0] = 0;
	strcpy(ViewPort, "Default");
	strcpy(DisplayMode, "Default");

	SIDType = SIDTYPE_DIGITAL;
	SIDModel = SIDMODEL_6581;
	SIDRate = 0;
	REUSize = REU_NONE;
	DisplayType = DISPTYPE_WINDOW;
	Joystick1Port = 1;
	Joystick2Port = 1;
	LatencyMin = 80;
	LatencyMax = 120;
	LatencyAvg = 280;
	ScalingNumerator = 2;
	ScalingDenominator = 2;

	SpritesOn = true;
	SpriteCollisions = true;
	JoystickSwap = true;
	LimitSpeed = true;
	FastReset = true;
	CIAIRQHack = false;
	MapSlash = false;
	Emul1541Proc = false;
	SIDFilters = false;
	DoubleScan = false;
	HideCursor = false;
	DirectSound = false;
	ExclusiveSound = false;
	AutoPause = false;
	PrefsAtStartup = false;
	SystemMemory = false;
	AlwaysCopy = false;
	SystemKeys = true;
	ShowLEDs = true;
	CartridgeSave = false;
}

// Strings are compared up to their terminator, so leftover bytes behind it do not make two records
// differ.
bool Prefs::operator==(const Prefs &rhs) const
{
	return NormalCycles == rhs.NormalCycles
		&& BadLineCycles == rhs.BadLineCycles
		&& CIACycles == rhs.CIACycles
		&& FloppyCycles == rhs.FloppyCycles
		&& SkipFrames == rhs.SkipFrames
		&& strcmp(DrivePath[0], rhs.DrivePath[0]) == 0
		&& strcmp(DrivePath[1], rhs.DrivePath[1]) == 0
		&& strcmp(DrivePath[2], rhs.DrivePath[2]) == 0
		&& strcmp(DrivePath[3], rhs.DrivePath[3]) == 0
		&& strcmp(CartridgePath, rhs.CartridgePath) == 0
		&& strcmp(ViewPort, rhs.ViewPort) == 0
		&& strcmp(DisplayMode, rhs.DisplayMode) == 0
		&& SIDType == rhs.SIDType
		&& SIDModel == rhs.SIDModel
		&& SIDRate == rhs.SIDRate
		&& REUSize == rhs.REUSize
		&& DisplayType == rhs.DisplayType
		&& Joystick1Port == rhs.Joystick1Port
		&& Joystick2Port == rhs.Joystick2Port
		&& LatencyMin == rhs.LatencyMin
		&& LatencyMax == rhs.LatencyMax
		&& LatencyAvg == rhs.LatencyAvg
		&& ScalingNumerator == rhs.ScalingNumerator
		&& ScalingDenominator == rhs.ScalingDenominator
		&& SpritesOn == rhs.SpritesOn
		&& SpriteCollisions == rhs.SpriteCollisions
		&& JoystickSwap == rhs.JoystickSwap
		&& LimitSpeed == rhs.LimitSpeed
		&& FastReset == rhs.FastReset
		&& CIAIRQHack == rhs.CIAIRQHack
		&& MapSlash == rhs.MapSlash
		&& Emul1541Proc == rhs.Emul1541Proc
		&& SIDFilters == rhs.SIDFilters
		&& DoubleScan == rhs.DoubleScan
		&& HideCursor == rhs.HideCursor
		&& DirectSound == rhs.DirectSound
		&& ExclusiveSound == rhs.ExclusiveSound
		&& AutoPause == rhs.AutoPause
		&& PrefsAtStartup == rhs.PrefsAtStartup
		&& SystemMemory == rhs.SystemMemory
		&& AlwaysCopy == rhs.AlwaysCopy
		&& SystemKeys == rhs.SystemKeys
		&& ShowLEDs == rhs.ShowLEDs
		&& CartridgeSave == rhs.CartridgeSave;
}

bool Prefs::operator!=(const Prefs &rhs) const
{
	return !(*this == rhs);
}

// Both bounds are inclusive and the value is changed in place: with 1 to 100, 0 becomes 1 and 250
// becomes 100.
static void clamp(int &value, int low, int high)
{
	if (value < low)
		value = low;
	else if (value > high)
		value = high;
}

// Every number is brought into a range the machine handles: a raster line of more than 255
// cycles for either processor would stall the line loop, and SkipFrames enters the frame time in
// microseconds. The values without a user (ports, latencies, scaling) get ranges that keep any
// later arithmetic on them far from overflow.
void Prefs::Check()
{
	clamp(SkipFrames, 1, 100);
	clamp(NormalCycles, 0, 255);
	clamp(BadLineCycles, 0, 255);
	clamp(CIACycles, 0, 255);
	clamp(FloppyCycles, 0, 255);
	clamp(Joystick1Port, 0, 2);
	clamp(Joystick2Port, 0, 2);
	clamp(LatencyMin, 0, 10000);
	clamp(LatencyMax, 0, 10000);
	clamp(LatencyAvg, 0, 10000);
	clamp(ScalingNumerator, 1, 16);
	clamp(ScalingDenominator, 1, 16);
	// A value outside the enumeration has no sensible nearest neighbour, so it falls back to NONE.
	// The result is also a valid index into sid_type_names.
	if (SIDType < SIDTYPE_NONE || SIDType > SIDTYPE_SIDCARD)
		SIDType = SIDTYPE_NONE;
	if (SIDModel != SIDMODEL_8580)
		SIDModel = SIDMODEL_6581;
	// Zero has a meaning of its own and must survive; any other rate is clamped, so 4000 becomes
	// 8000 and 96000 becomes 48000.
	if (SIDRate != 0)
		clamp(SIDRate, SID_RATE_MIN, SID_RATE_MAX);
	if (REUSize < REU_NONE || REUSize > REU_512K)
		REUSize = REU_NONE;
	if (DisplayType < DISPTYPE_WINDOW || DisplayType > DISPTYPE_SCREEN)
		DisplayType = DISPTYPE_WINDOW;
}

// The keys of the file, with the field each one sets
namespace {

// The kind picks the text conversion. All kinds except KIND_BOOL and KIND_STRING stand for int
// fields, which write_field relies on.
enum KeyKind { KIND_INT, KIND_BOOL, KIND_STRING, KIND_SIDTYPE, KIND_SIDMODEL, KIND_REUSIZE, KIND_DISPLAYTYPE };

struct KeyEntry {
	const char *key;
	KeyKind kind;
	// Byte offset within Prefs, so the same table serves whichever object is loaded or saved.
	size_t offset;
};

// The field's name doubles as the key in the file: renaming the field would make existing files
// lose that setting.
#define INT_KEY(f) { #f, KIND_INT, offsetof(Prefs, f) }
#define BOOL_KEY(f) { #f, KIND_BOOL, offsetof(Prefs, f) }
#define STRING_KEY(name, f) { name, KIND_STRING, offsetof(Prefs, f) }

// In the order in which Save writes them
const KeyEntry prefs_keys[] = {
	INT_KEY(NormalCycles), INT_KEY(BadLineCycles), INT_KEY(CIACycles), INT_KEY(FloppyCycles),
	INT_KEY(SkipFrames), INT_KEY(LatencyMin), INT_KEY(LatencyMax), INT_KEY(LatencyAvg),
	INT_KEY(ScalingNumerator), INT_KEY(ScalingDenominator),
	STRING_KEY("DrivePath8", DrivePath[0]), STRING_KEY("DrivePath9", DrivePath[1]),
	STRING_KEY("DrivePath10", DrivePath[2]), STRING_KEY("DrivePath11", DrivePath[3]),
	STRING_KEY("Cartridge", CartridgePath), STRING_KEY("ViewPort", ViewPort), STRING_KEY("DisplayMode", DisplayMode),
	{ "SIDType", KIND_SIDTYPE, offsetof(Prefs, SIDType) },
	{ "SIDModel", KIND_SIDMODEL, offsetof(Prefs, SIDModel) },
	INT_KEY(SIDRate),
	{ "REUSize", KIND_REUSIZE, offsetof(Prefs, REUSize) },
	{ "DisplayType", KIND_DISPLAYTYPE, offsetof(Prefs, DisplayType) },
	INT_KEY(Joystick1Port), INT_KEY(Joystick2Port),
	BOOL_KEY(SpritesOn), BOOL_KEY(SpriteCollisions), BOOL_KEY(JoystickSwap), BOOL_KEY(LimitSpeed),
	BOOL_KEY(FastReset), BOOL_KEY(CIAIRQHack), BOOL_KEY(MapSlash), BOOL_KEY(Emul1541Proc),
	BOOL_KEY(SIDFilters), BOOL_KEY(DoubleScan), BOOL_KEY(HideCursor), BOOL_KEY(DirectSound),
	BOOL_KEY(ExclusiveSound), BOOL_KEY(AutoPause), BOOL_KEY(PrefsAtStartup), BOOL_KEY(SystemMemory),
	BOOL_KEY(AlwaysCopy), BOOL_KEY(SystemKeys), BOOL_KEY(ShowLEDs), BOOL_KEY(CartridgeSave),
};

#undef INT_KEY
#undef BOOL_KEY
#undef STRING_KEY

// The order must match the SIDTYPE values, as the position is the stored number; reu_size_names
// follows the REU values likewise.
const char *const sid_type_names[] = { "NONE", "DIGITAL", "SIDCARD" };
const char *const reu_size_names[] = { "NONE", "128K", "256K", "512K" };

// The search skips entry 0 because that is also the answer for an unknown name: "256K" gives 2,
// while "NONE" and "1M" both give 0.
int find_name(const char *const *names, int count, const char *value)
{
	for (int i = 1; i < count; i++)
		if (strcmp(value, names[i]) == 0)
			return i;
	return 0;
}

// Stores the converted text without a range check, so Check must follow. Text that is no number
// becomes 0, and a switch is on only for the exact text "TRUE".
void set_field(Prefs *prefs, const KeyEntry &k, const char *value)
{
	char *field = reinterpret_cast<char *>(prefs) + k.offset;
	int *int_field = reinterpret_cast<int *>(field);
	switch (k.kind) {
		case KIND_INT:
			*int_field = atoi(value);
			break;
		case KIND_BOOL:
			*reinterpret_cast<bool *>(field) = strcmp(value, "TRUE") == 0;
			break;
		case KIND_STRING:
			{
				// At most 255 characters, the rest of the field zero
				size_t n = 0;
				// The limit leaves room for the terminator in the 256-byte field: a 10-character
				// value is followed by 246 zero bytes. A KIND_STRING field must therefore be 256
				// bytes long.
				while (n < 255 && value[n])
					n++;
				memcpy(field, value, n);
				memset(field + n, 0, 256 - n);
			}
			break;
		case KIND_SIDTYPE:
			*int_field = find_name(sid_type_names, 3, value);
			break;
		case KIND_SIDMODEL:
			*int_field = strcmp(value, "8580") == 0 ? SIDMODEL_8580 : SIDMODEL_6581;
			break;
		case KIND_REUSIZE:
			*int_field = find_name(reu_size_names, 4, value);
			break;
		case KIND_DISPLAYTYPE:
			*int_field = strcmp(value, "SCREEN") == 0 ? DISPTYPE_SCREEN : DISPTYPE_WINDOW;
			break;
	}
}

void write_field(FILE *file, const Prefs *prefs, const KeyEntry &k)
{
	const char *field = reinterpret_cast<const char *>(prefs) + k.offset;
	int value = 0;
	// Only int fields are read as a number here; a bool may be smaller than an int, and a string
	// is printed from its own bytes.
	if (k.kind != KIND_BOOL && k.kind != KIND_STRING)
		memcpy(&value, field, sizeof(value));
	fprintf(file, "%s = ", k.key);
	switch (k.kind) {
		case KIND_INT:
			fprintf(file, "%d\n", value);
			break;
		case KIND_BOOL:
			fprintf(file, "%s\n", *reinterpret_cast<const bool *>(field) ? "TRUE" : "FALSE");
			break;
		case KIND_STRING:
			fprintf(file, "%s\n", field);
			break;
		case KIND_SIDTYPE:
			// The value is used as an index unchecked, which holds because Save calls Check first.
			fprintf(file, "%s\n", sid_type_names[value]);
			break;
		case KIND_SIDMODEL:
			fprintf(file, "%s\n", value == SIDMODEL_8580 ? "8580" : "6581");
			break;
		case KIND_REUSIZE:
			fprintf(file, "%s\n", reu_size_names[value]);
			break;
		case KIND_DISPLAYTYPE:
			fprintf(file, "%s\n", value == DISPTYPE_SCREEN ? "SCREEN" : "WINDOW");
			break;
	}
}

} // namespace

// A file that cannot be opened is no error: the current values are checked and become the
// ThePrefsOnDisk copy all the same.
void Prefs::Load(char *filename)
{
	FILE *file = fopen(filename, "r");
	if (file) {
		char line[256], keyword[256], value[256];
		while (fgets(line, 255, file)) {
			// Both parts must be present, with white space before the equals sign: "SIDRate=8000"
			// is read as a single word and skipped. A key with nothing after the sign is skipped
			// too, leaving its field as it was.
			if (sscanf(line, "%255s = %255s", keyword, value) != 2)
				continue;
			// Unknown keys are ignored, and when a key occurs twice the later line wins.
			for (const KeyEntry &k : prefs_keys) {
				if (strcmp(keyword, k.key) == 0) {
					set_field(this, k, value);
					break;
				}
			}
		}
		fclose(file);
	}
	Check();
	ThePrefsOnDisk = *this;
}

// Check may alter this object, so the values in force and those written agree. If the file cannot
// be opened, the result is false and ThePrefsOnDisk keeps its earlier contents.
bool Prefs::Save(char *filename)
{
	Check();
	FILE *file = fopen(filename, "w");
	if (!file)
		return false;
	for (const KeyEntry &k : prefs_keys)
		write_field(file, this, k);
	fclose(file);
	ThePrefsOnDisk = *this;
	return true;
}
