// The window's key map: host keys that work the window (pause, warp, menus ...), host keys by
// their position as the C64's keys, the two keyboard joysticks, the console buttons on a few
// keys and while the machine waits for them (the file browser), and the game controller.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include "nds/input.h"

namespace host {

enum class WindowCommand {
    None, Pause, Warp, WarpHeld, Fullscreen, Settings, Files, Reset, Snapshot, Screenshot, VolumeUp,
    VolumeDown, Mute, SwapJoystick, ConsoleBrowser, BuiltinProgram, LoadListed, View,
};

// The buttons that make the main program load the directory line under the cursor.
constexpr u32 LOAD_LISTED_BUTTONS = KEY_R | KEY_A;

// The window command of a key with its modifiers (None for every other key).
WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod);

// The C64 keys (matrix numbers, or c64key::RESTORE) that a host key holds, by its position on
// the keyboard; fills keys[0..1] and answers how many (0 for a key the C64 lacks).
int C64KeysFor(SDL_Scancode key, int keys[2]);

// The keyboard joysticks: the numeric keypad, and the cursor keys with Right Ctrl as fire.
enum class KeyJoystick { Keypad, CursorKeys };
// The joystick's buttons (D-pad bits and KEY_A for fire) that a host key holds; 0 for none.
u32 JoystickKeyFor(KeyJoystick joystick, SDL_Scancode key);

// While the machine waits for the buttons (the file browser): arrows = D-pad, Return = A,
// Backspace = B, Page Up / Page Down = L / R, Escape = START; 0 for other keys.
u32 WaitingButtonFor(SDL_Keycode key);

struct PadButton {
    int button;   // SDL_GameControllerButton
    u32 keys;
};
extern const PadButton PAD_BUTTONS[12];

}  // namespace host
