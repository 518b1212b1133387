// The settings of the desktop's settings menu and how they live in the preferences file: the
// machine's own keys (Emul1541Proc, SIDModel, REUSize, SkipFrames) and the window's (Window...), every
// other line of the file kept as it is.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DesktopSettings {
    bool drive_processor = false;   // the 1541's own processor and DOS
    int sid_model = 6581;           // 6581 or 8580
    int reu = 0;                    // 0 none, 1 128 KB, 2 256 KB, 3 512 KB
    int joystick_port = 2;          // the C64 port that the joysticks play
    bool keypad_joystick = true;    // the numeric keypad as a joystick
    bool cursor_joystick = false;   // the cursor keys and Right Ctrl as a joystick
    int speed = 100;                // the speed limit in percent of a C64; 0 for none
    int skip_frames = 1;            // C64 frames per drawn frame
    int scale = 2;                  // the window's scale, 1 to 4
    int volume = 100;               // percent

    bool operator==(const DesktopSettings &o) const;
};

// Reads the keys it knows from the file over *s (a missing file changes nothing); values out of
// range are brought back into it.
void LoadDesktopSettings(const std::string &path, DesktopSettings *s);
// Writes the file again with these settings; false with the reason when it cannot.
bool SaveDesktopSettings(const std::string &path, const DesktopSettings &s, std::string *error);

// One line of the settings menu: what it shows, and when a change takes effect.
struct SettingRow {
    std::string label, value;
    const char *when;   // nullptr: at once
};
std::vector<SettingRow> SettingRows(const DesktopSettings &s);
// Steps the setting of a row to its next (+1) or previous (-1) value, round.
void ChangeSetting(DesktopSettings *s, int row, int step);

}  // namespace host
