// The window's key map as tables.
#include "host/window_keys.h"

#include "host/c64_keyboard.h"

namespace host {

namespace {

using namespace c64key;

// Constant tables translate SDL key and controller codes into window commands, C64 keys and
// console buttons, and four linear searches read the key tables. Commands and waiting buttons go
// by keycode, so they follow the host's layout; C64 keys and joysticks go by scancode, so they
// follow the place of the key. No state is kept between calls. The same host key can stand in
// several tables: cursor up is a C64 key, a joystick direction, a waiting button and, with Ctrl, a
// volume command. The caller therefore decides which lookup comes first.
struct CommandKey {
    SDL_Keycode key;
    Uint16 mod;   // 0, KMOD_CTRL or KMOD_ALT: either side
    WindowCommand command;
};

// No key has two rows here, so the order of rows does not matter; it would if two rows could match
// the same key and modifiers, as the first one wins. F1 to F8 are left out because POSITION_KEYS
// gives them to the C64.
const CommandKey COMMAND_KEYS[] = {
    {SDLK_F9, 0, WindowCommand::Pause},
    {SDLK_PAUSE, 0, WindowCommand::Pause},
    {SDLK_F10, 0, WindowCommand::Warp},
    {SDLK_w, KMOD_CTRL, WindowCommand::WarpHeld},
    {SDLK_F11, 0, WindowCommand::Fullscreen},
    {SDLK_RETURN, KMOD_ALT, WindowCommand::Fullscreen},
    {SDLK_F12, 0, WindowCommand::Settings},
    {SDLK_o, KMOD_CTRL, WindowCommand::Files},
    {SDLK_r, KMOD_CTRL, WindowCommand::Reset},
    {SDLK_s, KMOD_CTRL, WindowCommand::Snapshot},
    {SDLK_p, KMOD_CTRL, WindowCommand::Screenshot},
    {SDLK_PRINTSCREEN, 0, WindowCommand::Screenshot},
    {SDLK_UP, KMOD_CTRL, WindowCommand::VolumeUp},
    {SDLK_DOWN, KMOD_CTRL, WindowCommand::VolumeDown},
    {SDLK_m, KMOD_CTRL, WindowCommand::Mute},
    {SDLK_j, KMOD_CTRL, WindowCommand::SwapJoystick},
    {SDLK_d, KMOD_CTRL, WindowCommand::ConsoleBrowser},
    {SDLK_b, KMOD_CTRL, WindowCommand::BuiltinProgram},
    {SDLK_l, KMOD_CTRL, WindowCommand::LoadListed},
    {SDLK_t, KMOD_CTRL, WindowCommand::View},
};

// A value from 0 up in second counts as a key to hold, so a row without one must say -1 and not
// leave the field out, which would make it 0.
struct PositionKey {
    SDL_Scancode key;
    int first, second;   // second: -1, or a key held with it (SHIFT for the shifted keys)
};

// Where the C64's keys sit on a PC keyboard: row by row as on the C64, the keys a PC lacks
// (pound, up-arrow, =, RESTORE, C=) on keys near their place that the C64 has no use for.
const PositionKey POSITION_KEYS[] = {
    {SDL_SCANCODE_GRAVE, 57, -1},          // left-arrow
    {SDL_SCANCODE_1, 56, -1}, {SDL_SCANCODE_2, 59, -1}, {SDL_SCANCODE_3, 8, -1}, {SDL_SCANCODE_4, 11, -1},
    {SDL_SCANCODE_5, 16, -1}, {SDL_SCANCODE_6, 19, -1}, {SDL_SCANCODE_7, 24, -1}, {SDL_SCANCODE_8, 27, -1},
    {SDL_SCANCODE_9, 32, -1}, {SDL_SCANCODE_0, 35, -1},
    {SDL_SCANCODE_MINUS, 40, -1},          // +
    {SDL_SCANCODE_EQUALS, 43, -1},         // -
    {SDL_SCANCODE_INSERT, 48, -1},         // pound
    {SDL_SCANCODE_HOME, CLR_HOME, -1},
    {SDL_SCANCODE_BACKSPACE, INST_DEL, -1},
    {SDL_SCANCODE_TAB, CTRL, -1},
    {SDL_SCANCODE_Q, 62, -1}, {SDL_SCANCODE_W, 9, -1}, {SDL_SCANCODE_E, 14, -1}, {SDL_SCANCODE_R, 17, -1},
    {SDL_SCANCODE_T, 22, -1}, {SDL_SCANCODE_Y, 25, -1}, {SDL_SCANCODE_U, 30, -1}, {SDL_SCANCODE_I, 33, -1},
    {SDL_SCANCODE_O, 38, -1}, {SDL_SCANCODE_P, 41, -1},
    {SDL_SCANCODE_LEFTBRACKET, 46, -1},    // @
    {SDL_SCANCODE_RIGHTBRACKET, 49, -1},   // *
    {SDL_SCANCODE_DELETE, 54, -1},         // up-arrow
    {SDL_SCANCODE_PAGEUP, RESTORE, -1},
    {SDL_SCANCODE_ESCAPE, RUN_STOP, -1},
    {SDL_SCANCODE_A, 10, -1}, {SDL_SCANCODE_S, 13, -1}, {SDL_SCANCODE_D, 18, -1}, {SDL_SCANCODE_F, 21, -1},
    {SDL_SCANCODE_G, 26, -1}, {SDL_SCANCODE_H, 29, -1}, {SDL_SCANCODE_J, 34, -1}, {SDL_SCANCODE_K, 37, -1},
    {SDL_SCANCODE_L, 42, -1},
    {SDL_SCANCODE_SEMICOLON, 45, -1},      // :
    {SDL_SCANCODE_APOSTROPHE, 50, -1},     // ;
    {SDL_SCANCODE_BACKSLASH, 53, -1},      // =
    {SDL_SCANCODE_NONUSHASH, 53, -1},      // = (the key beside Return on ISO keyboards)
    {SDL_SCANCODE_RETURN, RETURN, -1},
    {SDL_SCANCODE_KP_ENTER, RETURN, -1},
    {SDL_SCANCODE_LALT, COMMODORE, -1},
    {SDL_SCANCODE_RALT, COMMODORE, -1},
    {SDL_SCANCODE_LSHIFT, LEFT_SHIFT, -1},
    {SDL_SCANCODE_RSHIFT, RIGHT_SHIFT, -1},
    {SDL_SCANCODE_Z, 12, -1}, {SDL_SCANCODE_X, 23, -1}, {SDL_SCANCODE_C, 20, -1}, {SDL_SCANCODE_V, 31, -1},
    {SDL_SCANCODE_B, 28, -1}, {SDL_SCANCODE_N, 39, -1}, {SDL_SCANCODE_M, 36, -1},
    {SDL_SCANCODE_COMMA, 47, -1}, {SDL_SCANCODE_PERIOD, 44, -1}, {SDL_SCANCODE_SLASH, 55, -1},
    {SDL_SCANCODE_SPACE, SPACE, -1},
    {SDL_SCANCODE_DOWN, CRSR_DOWN, -1},
    {SDL_SCANCODE_RIGHT, CRSR_RIGHT, -1},
    {SDL_SCANCODE_UP, CRSR_DOWN, RIGHT_SHIFT},
    {SDL_SCANCODE_LEFT, CRSR_RIGHT, RIGHT_SHIFT},
    {SDL_SCANCODE_F1, F1, -1}, {SDL_SCANCODE_F2, F1, RIGHT_SHIFT},
    {SDL_SCANCODE_F3, F3, -1}, {SDL_SCANCODE_F4, F3, RIGHT_SHIFT},
    {SDL_SCANCODE_F5, F5, -1}, {SDL_SCANCODE_F6, F5, RIGHT_SHIFT},
    {SDL_SCANCODE_F7, F7, -1}, {SDL_SCANCODE_F8, F7, RIGHT_SHIFT},
};

// One host key of one joystick; buttons is a mask, so a single key can hold two directions.
struct JoystickKey {
    KeyJoystick joystick;
    SDL_Scancode key;
    u32 buttons;
};

// The keypad's corner keys set two bits: KP_7 gives KEY_UP | KEY_LEFT, 0x40 | 0x20 = 0x60, the
// same as KP_8 and KP_4 together. Apart from Enter, the keypad is absent from POSITION_KEYS,
// whereas the cursor keys are C64 keys there too.
const JoystickKey JOYSTICK_KEYS[] = {
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_8, KEY_UP},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_2, KEY_DOWN},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_4, KEY_LEFT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_6, KEY_RIGHT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_7, KEY_UP | KEY_LEFT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_9, KEY_UP | KEY_RIGHT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_1, KEY_DOWN | KEY_LEFT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_3, KEY_DOWN | KEY_RIGHT},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_0, KEY_A},
    {KeyJoystick::Keypad, SDL_SCANCODE_KP_5, KEY_A},
    {KeyJoystick::CursorKeys, SDL_SCANCODE_UP, KEY_UP},
    {KeyJoystick::CursorKeys, SDL_SCANCODE_DOWN, KEY_DOWN},
    {KeyJoystick::CursorKeys, SDL_SCANCODE_LEFT, KEY_LEFT},
    {KeyJoystick::CursorKeys, SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {KeyJoystick::CursorKeys, SDL_SCANCODE_RCTRL, KEY_A},
};

// These keys have another meaning while the C64 has the keyboard: Escape is RUN/STOP by position
// but START here.
const struct {
    SDL_Keycode key;
    u32 button;
} WAITING_BUTTONS[] = {
    {SDLK_UP, KEY_UP}, {SDLK_DOWN, KEY_DOWN}, {SDLK_LEFT, KEY_LEFT}, {SDLK_RIGHT, KEY_RIGHT},
    {SDLK_RETURN, KEY_A}, {SDLK_KP_ENTER, KEY_A}, {SDLK_BACKSPACE, KEY_B},
    {SDLK_PAGEUP, KEY_L}, {SDLK_PAGEDOWN, KEY_R}, {SDLK_ESCAPE, KEY_START},
};

}  // namespace

// The header's extern declaration gives this const array external linkage; without it the array
// would be private to this source file. The size must agree with the header, and a missing row
// would be zero-filled, which SDL reads as button A with no keys.
const PadButton PAD_BUTTONS[12] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
    {SDL_CONTROLLER_BUTTON_A, KEY_A},      // fire
    {SDL_CONTROLLER_BUTTON_B, KEY_B},      // SPACE
    {SDL_CONTROLLER_BUTTON_X, KEY_X},      // the built-in program
    {SDL_CONTROLLER_BUTTON_Y, KEY_Y},      // up, as the console's Y
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KEY_L},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KEY_R},
    {SDL_CONTROLLER_BUTTON_START, KEY_START},
    {SDL_CONTROLLER_BUTTON_BACK, KEY_SELECT},
};

// Takes the keycode and the modifier state of the key event; a command key with the wrong
// modifiers yields None, so a plain W can still be typed.
WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod)
{
    // A row with the right key but the wrong modifiers does not end the search, so a key may be
    // given a second row with another modifier.
    for (const CommandKey &c : COMMAND_KEYS) {
        if (c.key != key)
            continue;
        // KMOD_CTRL and KMOD_ALT hold the bits of both sides, so one common bit is enough;
        // comparing for equality would demand both Ctrl keys. A row without a modifier refuses
        // Ctrl and Alt but ignores Shift and the lock keys: Shift+F9 pauses, Ctrl+F9 does not.
        bool wanted = c.mod ? (mod & c.mod) != 0 : (mod & (KMOD_CTRL | KMOD_ALT)) == 0;
        if (wanted)
            return c.command;
    }
    return WindowCommand::None;
}

// The count tells how much of keys is valid; when it is 0 the array is left as it was.
int C64KeysFor(SDL_Scancode key, int keys[2])
{
    for (const PositionKey &p : POSITION_KEYS)
        if (p.key == key) {
            // Both entries are written even for a single key, so keys[1] is then -1 and must not
            // be used as a matrix number. Cursor up gives CRSR_DOWN and RIGHT_SHIFT with a count
            // of 2.
            keys[0] = p.first;
            keys[1] = p.second;
            return p.second < 0 ? 1 : 2;
        }
    return 0;
}

// Answers for one key at a time; the masks of several held keys can be joined with OR.
u32 JoystickKeyFor(KeyJoystick joystick, SDL_Scancode key)
{
    // The joystick has to match as well, so a cursor key yields 0 when the keypad is asked for.
    for (const JoystickKey &j : JOYSTICK_KEYS)
        if (j.joystick == joystick && j.key == key)
            return j.buttons;
    return 0;
}

// Modifiers are not looked at, so Ctrl with an arrow matches here as well as in CommandForKey.
u32 WaitingButtonFor(SDL_Keycode key)
{
    for (const auto &w : WAITING_BUTTONS)
        if (w.key == key)
            return w.button;
    return 0;
}

}  // namespace host
