// The window's key map as tables.
#include "host/window_keys.h"

#include "host/touch_typist.h"

namespace host {

namespace {

// Looks up SDL keys in fixed tables for three uses: window commands, console buttons and typed
// control codes. Each lookup scans from the top and returns the first match, or else None, 0 or
// nullptr. Only CommandForKey looks at modifiers, so Ctrl+S is Snapshot there but still KEY_Y to
// ButtonForKey; a caller that wants commands to win has to ask for them first.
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

// F9 to F12 are absent because COMMAND_KEYS takes them unmodified.
const struct {
    SDL_Keycode key;
    char typed;
} TYPED_KEYS[] = {
    {SDLK_RETURN, TYPE_RETURN}, {SDLK_KP_ENTER, TYPE_RETURN}, {SDLK_BACKSPACE, TYPE_DEL},
    {SDLK_F1, TYPE_F1}, {SDLK_F2, TYPE_F2}, {SDLK_F3, TYPE_F3}, {SDLK_F4, TYPE_F4},
    {SDLK_F5, TYPE_F5}, {SDLK_F6, TYPE_F6}, {SDLK_F7, TYPE_F7}, {SDLK_F8, TYPE_F8},
    {SDLK_ESCAPE, TYPE_RUN_STOP}, {SDLK_HOME, TYPE_HOME}, {SDLK_PAGEUP, TYPE_RESTORE},
    {SDLK_DOWN, TYPE_CRSR_DOWN}, {SDLK_UP, TYPE_CRSR_UP}, {SDLK_RIGHT, TYPE_CRSR_RIGHT},
    {SDLK_LEFT, TYPE_CRSR_LEFT},
};

}  // namespace

// The size is repeated in the header's extern declaration, so a new row means changing both.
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
        // KMOD_CTRL and KMOD_ALT each cover the left and right key, so one shared bit is enough. A
        // row with mod 0 needs Ctrl and Alt both up; Shift doesn't matter. Return with left Alt
        // gives Fullscreen, while plain Return fails this test and ends as None.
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

// The result points into the static table, so it stays valid and is not the caller's to free.
const char *TypedKeyFor(SDL_Keycode key)
{
    for (const auto &t : TYPED_KEYS)
        if (t.key == key)
            return &t.typed;
    return nullptr;
}

}  // namespace host
