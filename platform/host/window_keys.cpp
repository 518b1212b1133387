// The window's key map as tables.
#include "host/window_keys.h"

#include "host/touch_typist.h"

namespace host {

namespace {

struct CommandKey {
    SDL_Keycode key;
    Uint16 mod;   // 0, KMOD_CTRL or KMOD_ALT: either side
    WindowCommand command;
};

const CommandKey COMMAND_KEYS[] = {
    {SDLK_F9, 0, WindowCommand::Pause},
    {SDLK_PAUSE, 0, WindowCommand::Pause},
    {SDLK_F10, 0, WindowCommand::Warp},
    {SDLK_F11, 0, WindowCommand::Fullscreen},
    {SDLK_RETURN, KMOD_ALT, WindowCommand::Fullscreen},
    {SDLK_F12, 0, WindowCommand::Typing},
    {SDLK_r, KMOD_CTRL, WindowCommand::Reset},
    {SDLK_s, KMOD_CTRL, WindowCommand::Snapshot},
    {SDLK_p, KMOD_CTRL, WindowCommand::Screenshot},
    {SDLK_PRINTSCREEN, 0, WindowCommand::Screenshot},
    {SDLK_UP, KMOD_CTRL, WindowCommand::VolumeUp},
    {SDLK_DOWN, KMOD_CTRL, WindowCommand::VolumeDown},
    {SDLK_m, KMOD_CTRL, WindowCommand::Mute},
    {SDLK_j, KMOD_CTRL, WindowCommand::SwapJoystick},
    {SDLK_d, KMOD_CTRL, WindowCommand::AttachDisk},
    {SDLK_t, KMOD_CTRL, WindowCommand::View},
};

const struct {
    SDL_Keycode key;
    u32 button;
} BUTTON_KEYS[] = {
    {SDLK_UP, KEY_UP}, {SDLK_DOWN, KEY_DOWN}, {SDLK_LEFT, KEY_LEFT}, {SDLK_RIGHT, KEY_RIGHT},
    {SDLK_z, KEY_A}, {SDLK_x, KEY_B}, {SDLK_a, KEY_X}, {SDLK_s, KEY_Y},
    {SDLK_q, KEY_L}, {SDLK_w, KEY_R}, {SDLK_RETURN, KEY_START}, {SDLK_RSHIFT, KEY_SELECT},
};

const struct {
    SDL_Keycode key;
    TypedKey typed;
} TYPED_KEYS[] = {
    {SDLK_RETURN, {"\n", 0, false}},
    {SDLK_KP_ENTER, {"\n", 0, false}},
    {SDLK_BACKSPACE, {"\b", 0, false}},
    {SDLK_F1, {nullptr, TOUCH_F1, false}},
    {SDLK_F2, {nullptr, TOUCH_F1, true}},
    {SDLK_F3, {nullptr, TOUCH_F3, false}},
    {SDLK_F4, {nullptr, TOUCH_F3, true}},
    {SDLK_F5, {nullptr, TOUCH_F5, false}},
    {SDLK_F6, {nullptr, TOUCH_F5, true}},
    {SDLK_F7, {nullptr, TOUCH_F7, false}},
    {SDLK_F8, {nullptr, TOUCH_F7, true}},
    {SDLK_ESCAPE, {nullptr, TOUCH_RUN_STOP, false}},
    {SDLK_DOWN, {nullptr, TOUCH_CURSOR_DOWN, false}},
    {SDLK_UP, {nullptr, TOUCH_CURSOR_DOWN, true}},
    {SDLK_RIGHT, {nullptr, TOUCH_CURSOR_RIGHT, false}},
    {SDLK_LEFT, {nullptr, TOUCH_CURSOR_RIGHT, true}},
};

}  // namespace

const PadButton PAD_BUTTONS[7] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
    {SDL_CONTROLLER_BUTTON_A, KEY_A},      // fire
    {SDL_CONTROLLER_BUTTON_B, KEY_B},      // SPACE
    {SDL_CONTROLLER_BUTTON_Y, KEY_Y},      // up, as the console's Y
};

WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod)
{
    for (const CommandKey &c : COMMAND_KEYS) {
        if (c.key != key)
            continue;
        bool wanted = c.mod ? (mod & c.mod) != 0 : (mod & (KMOD_CTRL | KMOD_ALT)) == 0;
        if (wanted)
            return c.command;
    }
    return WindowCommand::None;
}

u32 ButtonForKey(SDL_Keycode key)
{
    for (const auto &b : BUTTON_KEYS)
        if (b.key == key)
            return b.button;
    return 0;
}

bool TypedKeyFor(SDL_Keycode key, TypedKey *typed)
{
    for (const auto &t : TYPED_KEYS)
        if (t.key == key) {
            *typed = t.typed;
            return true;
        }
    return false;
}

}  // namespace host
