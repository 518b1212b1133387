// The window's key map: host keys that work the window (pause, warp, ...), host keys as console
// buttons, host keys typed in typing mode, and the game controller's buttons.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include "nds/input.h"

namespace host {

enum class WindowCommand {
    None, Pause, Warp, Fullscreen, Typing, Reset, Snapshot, Screenshot, VolumeUp, VolumeDown, Mute,
    SwapJoystick, AttachDisk, View,
};

// The buttons that make the main program save a snapshot named after the mounted disk.
constexpr u32 SNAPSHOT_BUTTONS = KEY_R | KEY_SELECT;

// The window command of a key with its modifiers (None for every other key).
WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod);
// The console button a key plays outside typing mode (0 for none).
u32 ButtonForKey(SDL_Keycode key);

// What a key that types no character types in typing mode, as text for the typist (nullptr for
// keys of characters, which come as text input, and for other keys).
const char *TypedKeyFor(SDL_Keycode key);

struct PadButton {
    int button;   // SDL_GameControllerButton
    u32 keys;
};
extern const PadButton PAD_BUTTONS[7];

}  // namespace host
