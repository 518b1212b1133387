// The desktop settings: the preferences file's lines and the menu's rows.
#include "host/desktop_settings.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace host {

namespace {

// The index is what the reu field holds, so "256K" in the file means 2. SettingRows has its own
// texts in the same order, and the two lists have to stay in step.
const char *const REU_NAMES[] = {"NONE", "128K", "256K", "512K"};
// The order in which the menu steps through the limits. The first entry is also the fallback for a
// value that isn't listed, and 0 stands for no limit.
const int SPEEDS[] = {100, 200, 50, 0};
const int SKIPS[] = {1, 2, 3, 4};

int clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

// A value that isn't in the list gives 0, the first entry, so the result can index the table
// without a check. A file with "WindowSpeed = 75" therefore loads as 100.
int index_of(const int *values, int count, int v)
{
    for (int i = 0; i < count; i++)
        if (values[i] == v)
            return i;
    return 0;
}

// The file's value texts of each key, as the machine's preferences write them
struct Key {
    const char *name;
    std::string (*write)(const DesktopSettings &);
    void (*read)(DesktopSettings *, const std::string &);
};

// The readers below compare with exactly "TRUE", so any other spelling, "true" included, loads as
// false.
std::string yes_no(bool b)
{
    return b ? "TRUE" : "FALSE";
}

// Loading and saving both run over this table, so a new setting needs one entry here to be kept in
// the file. Each reader turns whatever text it gets into a value the rest of the code can use: a
// volume of 57 becomes 57 / 10 * 10 = 50, and a scale of 9 becomes 4. The order matters only for
// keys that the file lacks, which are appended in it.
const Key KEYS[] = {
    {"Emul1541Proc", [](const DesktopSettings &s) { return yes_no(s.drive_processor); },
     [](DesktopSettings *s, const std::string &v) { s->drive_processor = v == "TRUE"; }},
    {"SIDModel", [](const DesktopSettings &s) { return std::to_string(s.sid_model); },
     [](DesktopSettings *s, const std::string &v) { s->sid_model = v == "8580" ? 8580 : 6581; }},
    {"REUSize", [](const DesktopSettings &s) { return std::string(REU_NAMES[s.reu]); },
     [](DesktopSettings *s, const std::string &v) {
         // Set first, so that "NONE" and any unknown text both end as no expansion.
         s->reu = 0;
         for (int i = 1; i < 4; i++)
             if (v == REU_NAMES[i])
                 s->reu = i;
     }},
    {"SkipFrames", [](const DesktopSettings &s) { return std::to_string(s.skip_frames); },
     [](DesktopSettings *s, const std::string &v) { s->skip_frames = clamp(atoi(v.c_str()), 1, 4); }},
    {"WindowJoystickPort", [](const DesktopSettings &s) { return std::to_string(s.joystick_port); },
     [](DesktopSettings *s, const std::string &v) { s->joystick_port = atoi(v.c_str()) == 1 ? 1 : 2; }},
    {"WindowKeypadJoystick", [](const DesktopSettings &s) { return yes_no(s.keypad_joystick); },
     [](DesktopSettings *s, const std::string &v) { s->keypad_joystick = v == "TRUE"; }},
    {"WindowCursorJoystick", [](const DesktopSettings &s) { return yes_no(s.cursor_joystick); },
     [](DesktopSettings *s, const std::string &v) { s->cursor_joystick = v == "TRUE"; }},
    {"WindowSpeed", [](const DesktopSettings &s) { return std::to_string(s.speed); },
     [](DesktopSettings *s, const std::string &v) { s->speed = SPEEDS[index_of(SPEEDS, 4, atoi(v.c_str()))]; }},
    {"WindowScale", [](const DesktopSettings &s) { return std::to_string(s.scale); },
     [](DesktopSettings *s, const std::string &v) { s->scale = clamp(atoi(v.c_str()), 1, 4); }},
    {"WindowVolume", [](const DesktopSettings &s) { return std::to_string(s.volume); },
     [](DesktopSettings *s, const std::string &v) { s->volume = clamp(atoi(v.c_str()) / 10 * 10, 0, 100); }},
};

// "Key = Value": the key and the value, as the machine's preferences read them
bool split_line(const std::string &line, std::string *key, std::string *value)
{
    // The parts are split at white space, so "SIDModel = 8580" is accepted while "SIDModel=8580"
    // is a single word and fails. Anything after the third word is ignored. On failure *key and
    // *value may already be changed, so callers use them only when this returns true.
    std::istringstream in(line);
    std::string equals;
    return (bool)(in >> *key >> equals >> *value) && equals == "=";
}

}  // namespace

// Compares field by field; a new setting has to be added here too, or a change to it goes
// unnoticed by the comparison.
bool DesktopSettings::operator==(const DesktopSettings &o) const
{
    return drive_processor == o.drive_processor && sid_model == o.sid_model && reu == o.reu && joystick_port == o.joystick_port &&
           keypad_joystick == o.keypad_joystick && cursor_joystick == o.cursor_joystick && speed == o.speed &&
           skip_frames == o.skip_frames && scale == o.scale && volume == o.volume;
}

// Settings whose key doesn't appear keep the value they had in *s, so the caller fills in the
// defaults first. When a key appears twice, the later line wins.
void LoadDesktopSettings(const std::string &path, DesktopSettings *s)
{
    std::ifstream in(path);
    std::string line, key, value;
    while (std::getline(in, line)) {
        if (!split_line(line, &key, &value))
            continue;
        for (const Key &k : KEYS)
            if (key == k.name)
                k.read(s, value);
    }
}

// Goes through the old file line by line and builds the new text in memory: lines with a known key
// get the current value in their old place, the others are copied unchanged.
bool SaveDesktopSettings(const std::string &path, const DesktopSettings &s, std::string *error)
{
    std::ifstream in(path);
    std::ostringstream out;
    std::string line, key, value;
    // One flag per entry of KEYS: whether its line is already in the new text.
    bool written[sizeof KEYS / sizeof KEYS[0]] = {};
    while (std::getline(in, line)) {
        bool replaced = false;
        if (split_line(line, &key, &value))
            for (size_t i = 0; i < sizeof KEYS / sizeof KEYS[0]; i++)
                if (key == KEYS[i].name) {
                    if (!written[i])
                        out << key << " = " << KEYS[i].write(s) << "\n";
                    // Set for a repeated key as well, so that its second line is neither written
                    // again nor copied with the old value. The file ends up with one line per
                    // known key.
                    written[i] = replaced = true;
                }
        if (!replaced)
            out << line << "\n";
    }
    in.close();
    // Keys that the old file didn't have go to the end. With no old file at all, this loop writes
    // all ten.
    for (size_t i = 0; i < sizeof KEYS / sizeof KEYS[0]; i++)
        if (!written[i])
            out << KEYS[i].name << " = " << KEYS[i].write(s) << "\n";
    // A new file first, renamed over the old one, so that a failed write leaves the old file
    std::string temporary = path + ".new";
    std::ofstream file(temporary, std::ios::binary);
    file << out.str();
    file.close();
    // The stream's state after close covers a failed open, write or flush, and the rename is tried
    // only when it is good.
    if (!file || rename(temporary.c_str(), path.c_str()) != 0) {
        remove(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {

// The menu's rows in their order
enum Row { DRIVE_PROCESSOR, SID_MODEL, REU, JOYSTICK_PORT, KEYPAD_JOYSTICK, CURSOR_JOYSTICK, SPEED, SKIP, SCALE, VOLUME, ROWS };

}  // namespace

// The position of a row in the result is the number that ChangeSetting takes, since both use the
// Row values.
std::vector<SettingRow> SettingRows(const DesktopSettings &s)
{
    static const char *const REU_TEXT[] = {"none", "128 KB", "256 KB", "512 KB"};
    auto on_off = [](bool b) { return std::string(b ? "on" : "off"); };
    std::vector<SettingRow> rows(ROWS);
    rows[DRIVE_PROCESSOR] = {"Drive processor (1541 DOS)", on_off(s.drive_processor), nullptr};
    rows[SID_MODEL] = {"SID model", std::to_string(s.sid_model), nullptr};
    rows[REU] = {"RAM expansion", REU_TEXT[s.reu], "programs see it after a reset"};
    rows[JOYSTICK_PORT] = {"Joystick port", std::to_string(s.joystick_port), nullptr};
    rows[KEYPAD_JOYSTICK] = {"Keypad joystick (8 4 6 2, 0 fire)", on_off(s.keypad_joystick), nullptr};
    rows[CURSOR_JOYSTICK] = {"Cursor-key joystick (Right Ctrl fire)", on_off(s.cursor_joystick), nullptr};
    rows[SPEED] = {"Speed limit", s.speed ? std::to_string(s.speed) + " %" : std::string("none"), nullptr};
    rows[SKIP] = {"Frame skip",
                  s.skip_frames == 1 ? std::string("every frame drawn") : "1 of " + std::to_string(s.skip_frames) + " drawn",
                  nullptr};
    rows[SCALE] = {"Window scale", std::to_string(s.scale) + "x", nullptr};
    rows[VOLUME] = {"Volume", std::to_string(s.volume) + " %", nullptr};
    return rows;
}

void ChangeSetting(DesktopSettings *s, int row, int step)
{
    // The remainder of a negative number is negative in C++, hence the second step: from 0 with
    // step -1 and count 4, -1 % 4 is -1, plus 4 is 3, the last value.
    auto cycle = [step](int v, int count) { return ((v + step) % count + count) % count; };
    // Settings with two values just flip, whatever the step. A row number outside the list changes
    // nothing.
    switch (row) {
    case DRIVE_PROCESSOR: s->drive_processor = !s->drive_processor; break;
    case SID_MODEL: s->sid_model = s->sid_model == 6581 ? 8580 : 6581; break;
    case REU: s->reu = cycle(s->reu, 4); break;
    case JOYSTICK_PORT: s->joystick_port = s->joystick_port == 1 ? 2 : 1; break;
    case KEYPAD_JOYSTICK: s->keypad_joystick = !s->keypad_joystick; break;
    case CURSOR_JOYSTICK: s->cursor_joystick = !s->cursor_joystick; break;
    // Steps through positions in SPEEDS, not percentages: from 100 (position 0), +1 gives 200 and
    // -1 wraps to position 3, no limit.
    case SPEED: s->speed = SPEEDS[cycle(index_of(SPEEDS, 4, s->speed), 4)]; break;
    case SKIP: s->skip_frames = SKIPS[cycle(index_of(SKIPS, 4, s->skip_frames), 4)]; break;
    // Shifted to 0..3 for the cycle and back: 4 with +1 becomes (3 + 1) % 4 + 1 = 1.
    case SCALE: s->scale = cycle(s->scale - 1, 4) + 1; break;
    // Eleven steps of ten, 0 to 100: from 100, +1 gives 11 % 11 = 0.
    case VOLUME: s->volume = cycle(s->volume / 10, 11) * 10; break;
    }
}

}  // namespace host
