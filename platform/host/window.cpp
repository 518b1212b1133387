// The window front end: layout, pictures, status line, input and sound of the window.
#include "host/window.h"

#include <SDL.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/font8x8.h"
#include "host/autostart.h"
#include "host/c64_keyboard.h"
#include "host/console.h"
#include "host/desktop_settings.h"
#include "host/file_chooser.h"
#include "host/machine_tasks.h"
#include "host/memory_card.h"
#include "host/png_writer.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"
#include "host/user_folders.h"
#include "host/window_keys.h"
#include "host/window_menu.h"
#include "nds/input.h"

namespace host {

namespace {

// Runs the SDL window around the emulated console. The machine's side renders changed pictures
// into ScreenCopy, which wakes the window's loop; Run copies them into textures and presents them
// with the status line and any open menu. Input goes the other way: keys, mouse and controller
// become C64 keys, console buttons, pen positions or window commands. Whatever acts on the machine
// itself is posted to TheMachineTasks, to run between two raster lines. Open has to succeed before
// Attach connects the listeners and starts the sound, and Run then loops until the program ends.
constexpr int SW = VideoEngines::WIDTH, SH = VideoEngines::HEIGHT;
constexpr int BW = VideoEngines::BITMAP_WIDTH, BH = VideoEngines::BITMAP_HEIGHT;
constexpr int STATUS_H = 10;          // status line, in unscaled pixels
constexpr Uint32 PULSE_MS = 150;      // how long a window key holds console buttons

// Sound produced by the console, waiting for the sound card.
class AudioRing : public AudioSink {
public:
    // 8192 frames, a quarter of a second at the mixer's default rate and less at a higher one. It
    // bounds how far the sound can lag behind the picture.
    static constexpr size_t LIMIT = SoundMixer::OUTPUT_RATE / 4;   // frames

    std::atomic<int> volume{100};    // percent
    std::atomic<bool> muted{false};
    std::atomic<bool> silent{false};   // while warping

    // Called by the mixer, while Pull runs in SDL's audio callback; the mutex keeps head and count
    // consistent. When the ring is full the newest frames are dropped, so the machine never waits
    // for the sound card.
    void Samples(const s16 *stereo, u32 frames) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (u32 i = 0; i < frames && count < LIMIT; i++) {
            data[(head + count) % CAPACITY] = {stereo[2 * i], stereo[2 * i + 1]};
            count++;
        }
    }
    // After running dry, waits for a few device buffers before playing again.
    void Pull(s16 *out, int frames)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Gain 0 still takes frames out of the ring, so no old sound is left over to be heard when
        // muting or warping ends.
        int gain = silent.load() || muted.load() ? 0 : volume.load();
        if (count >= PRIME)
            primed = true;
        for (int i = 0; i < frames; i++) {
            // Running dry in the middle of a buffer fills the rest with zeros, and primed stays
            // false until a later call finds PRIME frames waiting.
            if (!count)
                primed = false;
            if (primed) {
                // The product is computed as int, so a 16-bit sample times 100 cannot overflow.
                out[2 * i] = (s16)(data[head].left * gain / 100);
                out[2 * i + 1] = (s16)(data[head].right * gain / 100);
                head = (head + 1) % CAPACITY;
                count--;
            } else {
                out[2 * i] = out[2 * i + 1] = 0;
            }
        }
    }

private:
    struct Frame {
        s16 left, right;
    };
    // One more than LIMIT, so the slot written at head + count is never the one at head.
    static constexpr size_t CAPACITY = LIMIT + 1;
    // Two device buffers of the 1024 frames that Open asks for.
    static constexpr size_t PRIME = 2048;

    std::mutex mutex;
    Frame data[CAPACITY];
    size_t head = 0, count = 0;
    bool primed = false;
};

// Both numbers are assigned in Open, once SDL's event system runs.
Uint32 program_ended_event = (Uint32)-1;
Uint32 screens_event = (Uint32)-1;

// The pictures the window shows, rendered on the ARM9's side only when they change: the C64
// picture when the main program shows a frame that differs from the last, the screens when
// their fingerprint changes at a vertical blank.
class ScreenCopy : public ScreenListener {
public:
    std::atomic<bool> console_view{false};
    std::atomic<u64> shown{0};   // frames the main program has shown

    void BitmapShown() override
    {
        // Counted before the comparison, so a still picture also counts towards the frames per
        // second.
        shown++;
        if (TheConsole.video.SameBitmap(&bitmap_source))
            return;
        // Rendering goes to a scratch picture that the window thread never touches, so the lock is
        // needed only for the copy in publish.
        TheConsole.RenderBitmap(scratch_bitmap.data());
        publish(scratch_bitmap, bitmap, bitmap_fresh);
    }
    void VBlank() override
    {
        update(Screen::Bottom, bottom_source, scratch_screen, bottom, bottom_fresh);
        if (console_view.load())
            update(Screen::Top, top_source, scratch_screen, top, top_fresh);
    }
    // Window thread: copies what changed since the last call; false when nothing did.
    bool Take(std::vector<u32> *b, std::vector<u32> *t, std::vector<u32> *bottom_out, bool *took_bitmap,
              bool *took_top, bool *took_bottom)
    {
        // Flags and pictures change under one lock, so a picture published during the call is
        // either taken now or stays marked for the next one. Vectors whose flag is false keep
        // their contents.
        std::lock_guard<std::mutex> lock(mutex);
        *took_bitmap = bitmap_fresh;
        *took_top = top_fresh;
        *took_bottom = bottom_fresh;
        if (bitmap_fresh)
            *b = bitmap;
        if (top_fresh)
            *t = top;
        if (bottom_fresh)
            *bottom_out = bottom;
        bitmap_fresh = top_fresh = bottom_fresh = false;
        return *took_bitmap || *took_top || *took_bottom;
    }
    // Window thread: the last C64 picture.
    std::vector<u32> Bitmap()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bitmap;
    }
    // ARM9's side: the next vertical blank renders both screens afresh.
    void ForgetScreens()
    {
        // Only sets a flag, because the fingerprints belong to the ARM9's side and are cleared
        // there by update.
        forget.store(true);
    }

private:
    void update(Screen screen, std::vector<u8> &source, std::vector<u32> &scratch, std::vector<u32> &target,
                bool &fresh)
    {
        // The exchange uses the request up on the first call, which is the bottom screen's. Both
        // fingerprints are therefore cleared here, or the top screen would miss it.
        if (forget.exchange(false)) {
            top_source.clear();
            bottom_source.clear();
        }
        if (TheConsole.SameScreen(screen, &source))
            return;
        TheConsole.RenderScreen(screen, scratch.data());
        publish(scratch, target, fresh);
    }
    void publish(const std::vector<u32> &from, std::vector<u32> &to, bool &fresh)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Different video memory can still give the same pixels; then neither a copy nor an
            // event is needed.
            if (from == to)
                return;
            to = from;
            fresh = true;
        }
        // The event only wakes the loop in Run, and is pushed after the mutex is released. The
        // fresh flag carries the news, so Take finds the picture even if the event is lost.
        SDL_Event e = {};
        e.type = screens_event;
        SDL_PushEvent(&e);
    }

    std::mutex mutex;
    std::vector<u32> scratch_bitmap = std::vector<u32>((size_t)BW * BH);
    std::vector<u32> scratch_screen = std::vector<u32>((size_t)SW * SH);
    std::vector<u32> bitmap = std::vector<u32>((size_t)BW * BH);
    std::vector<u32> top = std::vector<u32>((size_t)SW * SH);
    std::vector<u32> bottom = std::vector<u32>((size_t)SW * SH);
    bool bitmap_fresh = false, top_fresh = false, bottom_fresh = false;
    // What the pictures were last rendered from (ARM9's side only)
    std::vector<u8> bitmap_source, top_source, bottom_source;
    std::atomic<bool> forget{false};
};

// Drives the typist from the console's frame boundaries.
class Typing : public FrameListener {
public:
    void Frame(u64) override { TheTypist.Frame(TheConsole); }
};

// Where the parts go, in window pixels at the chosen scale (the renderer's logical size).
struct Layout {
    SDL_Rect picture, touch, status;
    int width, height;
};

Layout make_layout(const WindowOptions &o, bool console_view)
{
    int s = o.scale;
    int pw = (console_view ? SW : BW) * s, ph = (console_view ? SH : BH) * s;
    int tw = SW * s, th = SH * s;
    Layout l;
    l.picture = {0, 0, pw, ph};
    int content;
    if (o.below) {
        l.width = pw > tw ? pw : tw;
        l.picture.x = (l.width - pw) / 2;
        l.touch = {(l.width - tw) / 2, ph, tw, th};
        content = ph + th;
    } else {
        l.width = pw + tw;
        l.touch = {pw, 0, tw, th};
        content = ph > th ? ph : th;
    }
    l.status = {0, content, l.width, STATUS_H * s};
    l.height = content + STATUS_H * s;
    return l;
}

enum class Overlay { None, Settings, Files };

// There is one instance, win. Several threads reach it: the audio callback uses ring, the ARM9's
// side uses screens, typing, snapshots_on_card and, through say, the message under its mutex. Work
// posted to the machine's tasks takes copies of what else it needs instead of reading it here.
struct Window {
    WindowOptions options;
    ProgramProbes probes;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *picture = nullptr, *console_top = nullptr, *touch = nullptr, *status = nullptr,
                *overlay_texture = nullptr;
    SDL_AudioDeviceID audio = 0;
    u32 audio_rate = 0;
    SDL_GameController *controller = nullptr;
    AudioRing ring;
    ScreenCopy screens;
    Typing typing;
    Layout layout;

    // Console buttons: held by keys while the machine waits for them, by the game controller,
    // by the keyboard joysticks, and for a moment by window commands
    u32 held = 0, pad = 0, joystick = 0, pulse = 0;
    Uint32 pulse_until = 0;
    // What each host key holds, so that its release lets go of the same
    u32 waiting_of[SDL_NUM_SCANCODES] = {};
    u32 joystick_of[SDL_NUM_SCANCODES] = {};
    bool c64_of[SDL_NUM_SCANCODES] = {};

    bool pen_down = false, warp_toggled = false, warp_held = false, autostart_warp = false;
    std::mutex message_mutex;   // say() is also called on the ARM9's side
    std::string message;
    Uint32 message_until = 0;
    std::string status_text;
    DriveLed status_led = DriveLed::Off;
    bool led_lit = false;
    u64 shown_at_second = 0;
    Uint32 second_start = 0;
    int fps = 0;

    DesktopSettings settings;
    Overlay overlay = Overlay::None;
    WindowMenu menu;
    std::string folder;   // of the file browser
    std::vector<ChooserEntry> entries;
    RecentFiles recent;
    bool snapshots_on_card = false;   // the data folder is seen on the card (ARM9's side)
};

Window win;

void audio_callback(void *, Uint8 *stream, int bytes)
{
    // A frame is two 16-bit samples, 4 bytes: 4096 bytes are 1024 frames.
    win.ring.Pull((s16 *)stream, bytes / 4);
}

void push_buttons()
{
    // The four sources are joined, so a button that one of them lets go stays down while another
    // still holds it.
    TheConsole.SetButtons(win.held | win.pad | win.joystick | win.pulse);
}

// Run lets the buttons go once the time has passed. A second command within that time adds its
// buttons and starts the time again for all of them.
void press_for_a_moment(u32 buttons)
{
    win.pulse |= buttons;
    win.pulse_until = SDL_GetTicks() + PULSE_MS;
    push_buttons();
}

// Any thread.
void say(const std::string &text)
{
    std::lock_guard<std::mutex> lock(win.message_mutex);
    win.message = text;
    // Four seconds; refresh_status stops showing the text after that, and a newer message replaces
    // it at once.
    win.message_until = SDL_GetTicks() + 4000;
}

// Works out warp afresh from every reason for it, so ending one does not end another: letting go
// of the held key keeps a toggled warp. Call it after changing any of these flags or the speed.
void set_warp()
{
    bool on = win.warp_toggled || win.warp_held || win.autostart_warp || win.settings.speed == 0;
    TheConsole.SetWarp(on);
    // Sound is heard only at exactly 100% speed.
    win.ring.silent.store(on || win.settings.speed != 100);
}

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The largest scale up to the one wanted at which the window fits the screen's usable area.
int fitting_scale(int wanted)
{
    // Open calls this before there is a window; display 0 is measured then.
    int display = win.window ? SDL_GetWindowDisplayIndex(win.window) : 0;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0)
        return wanted;
    WindowOptions o = win.options;
    // Stops at 1 even if that does not fit, so the result is never below 1 for a wanted scale of 1
    // or more.
    for (o.scale = wanted; o.scale > 1; o.scale--) {
        Layout l = make_layout(o, win.screens.console_view.load());
        if (l.width <= usable.w && l.height <= usable.h)
            break;
    }
    return o.scale;
}

// Call it after the scale or the view changes. It needs the window and the renderer, and replaces
// the two textures whose size depends on the layout.
void relayout()
{
    win.layout = make_layout(win.options, win.screens.console_view.load());
    // SDL now maps drawing and mouse positions to layout pixels, whatever size the window really
    // has. The hit tests for menus and touch screen rely on that.
    SDL_RenderSetLogicalSize(win.renderer, win.layout.width, win.layout.height);
    for (SDL_Texture **t : {&win.status, &win.overlay_texture})
        if (*t)
            SDL_DestroyTexture(*t);
    int w = win.layout.width / win.options.scale, h = win.layout.height / win.options.scale;
    win.status = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, STATUS_H);
    win.overlay_texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w,
                                            h - STATUS_H);
    // The new status texture is empty; with the old text forgotten, refresh_status draws it again.
    win.status_text.clear();
    // In full screen the size is left alone, and toggle_fullscreen applies it on the way back.
    if (!(SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP))
        SDL_SetWindowSize(win.window, win.layout.width, win.layout.height);
}

// Unscaled size of the menus: the window above the status line
int menu_width()
{
    return win.layout.width / win.options.scale;
}
int menu_height()
{
    return win.layout.height / win.options.scale - STATUS_H;
}

void save_screenshot()
{
    // The C64 picture at its own 384 x 256 pixels, whatever the scale and also while the console's
    // screens are in view.
    std::vector<u32> rgb = win.screens.Bitmap();
    std::string folder = PicturesFolder(), error;
    if (!MakeFolder(folder, &error)) {
        fprintf(stderr, "tevro: %s\n", error.c_str());
        say(error);
        return;
    }
    std::string name = FreeName(folder, "tevro", ".png");
    if (WritePng(name.c_str(), rgb.data(), BW, BH)) {
        say("picture " + name);
    } else {
        fprintf(stderr, "tevro: cannot write %s\n", name.c_str());
        say("cannot write " + name);
    }
}

// The whole machine into the data folder, which the card shows as /rd/.snapshots; the name is
// chosen here, the snapshot written between two raster lines
void save_snapshot()
{
    // Without the hook the command does nothing.
    if (!win.probes.save_snapshot)
        return;
    std::string folder = DataFolder() + "/snapshots", error;
    if (!MakeFolder(folder, &error)) {
        say(error);
        return;
    }
    std::string path = FreeName(folder, "snapshot", ".fss");
    win.recent.Add(path);
    // Copied for the lambda, which runs later on the ARM9's thread.
    ProgramProbes probes = win.probes;
    TheMachineTasks.Post([probes, folder, path] {
        // The overlay is added once, by the first snapshot. The flag is read and set only inside
        // these tasks, so it needs no lock.
        if (!win.snapshots_on_card) {
            TheMemoryCard.AddOverlay("/rd/.snapshots", folder);
            win.snapshots_on_card = true;
        }
        // The program sees the card's path, not the host's: snapshot-001.fss in the folder becomes
        // /rd/.snapshots/snapshot-001.fss.
        bool saved = probes.save_snapshot(("/rd/.snapshots/" + base_name(path)).c_str());
        say((saved ? "snapshot " : "cannot write ") + path);
    });
}

// A host file as drive 8 (a snapshot is loaded); with start, the machine is reset and the
// file's program loaded and run.
void attach_file(const std::string &path, bool start)
{
    if (!win.probes.mount || !win.probes.reset)
        return;
    win.recent.Add(path);
    ProgramProbes probes = win.probes;
    TheMachineTasks.Post([probes, path, start] {
        std::string card, error;
        // Serve gives the path under which the card shows the host file; mount is handed that
        // path.
        if (!TheAutostart.Serve(8, path, &card, &error)) {
            say(error);
            return;
        }
        // A non-null result is the reason for the failure, and nothing is reset or started then.
        if (const char *problem = probes.mount(card.c_str())) {
            say(base_name(path) + " " + problem);
            return;
        }
        // Decided by the ending alone, in either case. A snapshot is never followed by a reset,
        // which would discard the state just loaded.
        bool snapshot = card.size() >= 4 && strcasecmp(card.c_str() + card.size() - 4, ".fss") == 0;
        if (start && !snapshot) {
            probes.reset();
            TheAutostart.Start(path);
            say("autostart " + base_name(path));
        } else {
            say((snapshot ? "snapshot " : "drive 8: ") + base_name(path));
        }
    });
}

void toggle_fullscreen()
{
    // The state before the change: when it was full screen, the window takes the current layout's
    // size, which may have changed meanwhile.
    bool full = SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full)
        SDL_SetWindowSize(win.window, win.layout.width, win.layout.height);
}

// Every key the host holds lets go: C64 keys, joysticks, buttons
void release_everything()
{
    TheC64Keyboard.ReleaseAll();
    for (int i = 0; i < SDL_NUM_SCANCODES; i++) {
        win.c64_of[i] = false;
        win.joystick_of[i] = win.waiting_of[i] = 0;
    }
    win.held = win.joystick = 0;
    push_buttons();
}

// ---- settings ----

// What of the settings the window itself does, at once
void apply_window_settings()
{
    win.ring.volume.store(win.settings.volume);
    TheConsole.SetSpeed(win.settings.speed);
    set_warp();
    if (win.probes.set_joystick_port) {
        ProgramProbes probes = win.probes;
        int port = win.settings.joystick_port;
        TheMachineTasks.Post([probes, port] { probes.set_joystick_port(port); });
    }
}

// Hands over all machine settings together. The values are in the order of MachineSettings'
// fields; the last one allows the machine's own speed limit only at 100%.
void apply_machine_settings()
{
    if (!win.probes.apply_settings)
        return;
    MachineSettings m = {win.settings.drive_processor, win.settings.sid_model == 8580, win.settings.reu,
                         win.settings.skip_frames, win.settings.speed == 100};
    ProgramProbes probes = win.probes;
    TheMachineTasks.Post([probes, m] { probes.apply_settings(m); });
}

// Rebuilds every row from win.settings, so call it after each change and each move: the last help
// line belongs to the chosen row. menu.chosen must be a valid row.
void show_settings()
{
    std::vector<SettingRow> rows = SettingRows(win.settings);
    win.menu.title = "Settings (saved to " + base_name(win.options.settings) + ")";
    win.menu.rows.clear();
    for (const SettingRow &r : rows)
        win.menu.rows.push_back(WindowMenu::Row{r.label, r.value});
    const char *when = rows[(size_t)win.menu.chosen].when;
    win.menu.help = {"Up/Down choose, Left/Right or Return or a click change", "Esc or F12 closes",
                     std::string("Takes effect ") + (when ? when : "at once")};
}

void change_setting(int row, int step)
{
    // Kept to find out what the step changed, as one step may also be limited or wrap inside
    // ChangeSetting.
    DesktopSettings before = win.settings;
    ChangeSetting(&win.settings, row, step);
    if (win.settings.scale != before.scale) {
        // A scale too large for the screen is brought back here, so the fitted value is the one
        // shown and saved.
        win.settings.scale = fitting_scale(win.settings.scale);
        win.options.scale = win.settings.scale;
        relayout();
    }
    apply_window_settings();
    // The machine is bothered only when one of its own settings changed; volume or scale alone
    // posts nothing to apply_settings.
    if (win.settings.drive_processor != before.drive_processor || win.settings.sid_model != before.sid_model ||
        win.settings.reu != before.reu ||
        win.settings.skip_frames != before.skip_frames || win.settings.speed != before.speed)
        apply_machine_settings();
    std::string error;
    // Saved after each change; an empty path means there is no settings file.
    if (!win.options.settings.empty() && !SaveDesktopSettings(win.options.settings, win.settings, &error))
        say(error);
    show_settings();
}

// ---- the file browser ----

void show_folder(const std::string &folder)
{
    win.folder = folder;
    win.entries = ListFolder(folder, win.recent.Paths());
    win.menu.title = folder;
    win.menu.rows.clear();
    for (const ChooserEntry &e : win.entries)
        win.menu.rows.push_back(WindowMenu::Row{e.label, ""});
    // Row numbers of the old folder mean nothing in the new list.
    win.menu.chosen = win.menu.first = 0;
    win.menu.help = {"Return or a click: drive 8;  Shift: reset and run it",
                     "Backspace: the folder above;  Esc or Ctrl+O closes"};
}

void choose_file(int row, bool start)
{
    // An empty folder list or a stale row ends here.
    if (row < 0 || row >= (int)win.entries.size())
        return;
    // A copy, because show_folder replaces win.entries while the entry is still needed.
    ChooserEntry e = win.entries[(size_t)row];
    if (e.folder) {
        show_folder(e.path);
        return;
    }
    // Only a file closes the browser; choosing a folder goes on browsing.
    win.overlay = Overlay::None;
    attach_file(e.path, start);
}

void open_overlay(Overlay o)
{
    // Key presses go to the menu from now on, so nothing may stay held in the machine.
    release_everything();
    win.overlay = o;
    win.menu.chosen = win.menu.first = 0;
    if (o == Overlay::Settings) {
        // The console's SELECT may have swapped the port since
        if (win.probes.joystick_port)
            win.settings.joystick_port = win.probes.joystick_port();
        show_settings();
    } else {
        std::string folder = win.folder;
        // The browser returns to the folder it showed last; the first time it starts in the
        // current directory, or in "/" if that cannot be read.
        if (folder.empty()) {
            char cwd[4096];
            folder = getcwd(cwd, sizeof cwd) ? cwd : "/";
        }
        show_folder(folder);
    }
}

void overlay_key(const SDL_KeyboardEvent &k)
{
    SDL_Keycode key = k.keysym.sym;
    bool files = win.overlay == Overlay::Files;
    // A page is four lines shorter than the menu's height.
    int page = menu_height() / WindowMenu::LINE - 4;
    switch (key) {
    case SDLK_ESCAPE: win.overlay = Overlay::None; return;
    case SDLK_UP: win.menu.Move(-1, menu_height()); break;
    case SDLK_DOWN: win.menu.Move(1, menu_height()); break;
    case SDLK_PAGEUP: win.menu.Move(-page, menu_height()); break;
    case SDLK_PAGEDOWN: win.menu.Move(page, menu_height()); break;
    case SDLK_BACKSPACE:
        // The folder above is "..", the first entry after the recent files
        for (const ChooserEntry &e : win.entries)
            if (files && e.label == "..") {
                show_folder(e.path);
                break;
            }
        break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
        // Sideways keys change values, so they do nothing in the file browser.
        if (!files)
            change_setting(win.menu.chosen, key == SDLK_LEFT ? -1 : 1);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        if (files)
            choose_file(win.menu.chosen, (k.keysym.mod & KMOD_SHIFT) != 0);
        else
            change_setting(win.menu.chosen, 1);
        break;
    }
    // A move may have reached a row with another "Takes effect" line. Escape returns earlier and
    // does not get here.
    if (!files && win.overlay == Overlay::Settings)
        show_settings();
}

void run_command(WindowCommand c)
{
    switch (c) {
    case WindowCommand::Pause: TheConsole.SetPaused(!TheConsole.Paused()); break;
    case WindowCommand::Warp: win.warp_toggled = !win.warp_toggled; set_warp(); break;
    case WindowCommand::WarpHeld: win.warp_held = true; set_warp(); break;
    case WindowCommand::Fullscreen: toggle_fullscreen(); break;
    case WindowCommand::Settings: open_overlay(Overlay::Settings); break;
    case WindowCommand::Files: open_overlay(Overlay::Files); break;
    // Several commands work by pressing the console's own button for a moment, so the program
    // handles them as it does a real press.
    case WindowCommand::Reset: press_for_a_moment(KEY_START); break;
    case WindowCommand::Snapshot: save_snapshot(); break;
    case WindowCommand::Screenshot: save_screenshot(); break;
    case WindowCommand::VolumeUp:
    case WindowCommand::VolumeDown: {
        // Steps of 10, kept within 0..100: 95 goes up to 100, 5 goes down to 0. Changing the
        // volume also ends muting.
        int v = win.ring.volume.load() + (c == WindowCommand::VolumeUp ? 10 : -10);
        v = v < 0 ? 0 : v > 100 ? 100 : v;
        win.ring.volume.store(v);
        win.ring.muted.store(false);
        say("volume " + std::to_string(v) + "%");
        break;
    }
    case WindowCommand::Mute:
        win.ring.muted.store(!win.ring.muted.load());
        say(win.ring.muted.load() ? "sound off" : "sound on");
        break;
    case WindowCommand::SwapJoystick: press_for_a_moment(KEY_SELECT); break;
    case WindowCommand::ConsoleBrowser: press_for_a_moment(KEY_L); break;
    case WindowCommand::BuiltinProgram: press_for_a_moment(KEY_X); break;
    case WindowCommand::LoadListed: press_for_a_moment(LOAD_LISTED_BUTTONS); break;
    case WindowCommand::View:
        win.screens.console_view.store(!win.screens.console_view.load());
        // The top screen is not rendered while the C64 picture is in view, so both screens are
        // asked for afresh; the layout changes too, as the two pictures differ in size.
        win.screens.ForgetScreens();
        relayout();
        break;
    case WindowCommand::None: break;
    }
}

u32 or_of(const u32 *of)
{
    // Two host keys may stand for the same button, which stays down until both are released.
    u32 bits = 0;
    for (int i = 0; i < SDL_NUM_SCANCODES; i++)
        bits |= of[i];
    return bits;
}

// A host key goes down: a console button while the machine waits for them, else a keyboard
// joystick's, else the C64 key in its place (a shifted one with SHIFT first)
void press_key(SDL_Scancode code, SDL_Keycode key)
{
    // Checked first, so that while the file browser of the console is open the keys work its
    // buttons and none reaches the C64. A key without a button records 0 and presses nothing.
    if (win.probes.machine_waits && win.probes.machine_waits()) {
        win.waiting_of[code] = WaitingButtonFor(key);
        win.held = or_of(win.waiting_of);
        push_buttons();
        return;
    }
    // Each joystick takes its keys only while it is switched on in the settings; otherwise the
    // same keys type on the C64.
    u32 j = (win.settings.keypad_joystick ? JoystickKeyFor(KeyJoystick::Keypad, code) : 0) |
            (win.settings.cursor_joystick ? JoystickKeyFor(KeyJoystick::CursorKeys, code) : 0);
    if (j) {
        win.joystick_of[code] = j;
        win.joystick = or_of(win.joystick_of);
        push_buttons();
        return;
    }
    int keys[2];
    int n = C64KeysFor(code, keys);
    // From the last to the first, which puts SHIFT down before the key it belongs to.
    for (int i = n - 1; i >= 0; i--)
        TheC64Keyboard.Press(keys[i]);
    win.c64_of[code] = n > 0;
}

// Goes by what press_key recorded, not by the present state. If a key chose a file as a console
// button and the machine runs again before it is let go, the button is still released and no C64
// key is touched.
void release_key(SDL_Scancode code)
{
    if (win.waiting_of[code] || win.joystick_of[code]) {
        win.waiting_of[code] = win.joystick_of[code] = 0;
        win.held = or_of(win.waiting_of);
        win.joystick = or_of(win.joystick_of);
        push_buttons();
    }
    if (win.c64_of[code]) {
        int keys[2];
        int n = C64KeysFor(code, keys);
        // The reverse of the pressing order: the key goes up before its SHIFT.
        for (int i = 0; i < n; i++)
            TheC64Keyboard.Release(keys[i]);
        win.c64_of[code] = false;
    }
}

void key_event(const SDL_KeyboardEvent &k)
{
    bool down = k.type == SDL_KEYDOWN;
    SDL_Keycode key = k.keysym.sym;
    SDL_Scancode code = k.keysym.scancode;
    // The scancode indexes the arrays of held keys.
    if (code < 0 || code >= SDL_NUM_SCANCODES)
        return;
    // Tested ahead of everything else and without regard to modifiers, so held warp ends even when
    // the modifier was let go first or a menu has opened.
    if (!down && key == SDLK_w && win.warp_held) {
        win.warp_held = false;
        set_warp();
    }
    // An open menu takes every key press, repeats included, so holding an arrow keeps moving.
    // Releases pass on to release_key.
    if (down && win.overlay != Overlay::None) {
        if ((key == SDLK_F12 && win.overlay == Overlay::Settings) ||
                 (key == SDLK_o && (k.keysym.mod & KMOD_CTRL) && win.overlay == Overlay::Files))
            win.overlay = Overlay::None;
        else
            overlay_key(k);
        return;
    }
    if (down) {
        WindowCommand c = CommandForKey(key, k.keysym.mod);
        if (c != WindowCommand::None) {
            // A repeated command key is swallowed: holding it neither toggles again nor reaches
            // the C64.
            if (!k.repeat)
                run_command(c);
            return;
        }
    }
    // The key is already held in the machine, so the host's repeats add nothing.
    if (k.repeat)
        return;
    if (down)
        press_key(code, key);
    else
        release_key(code);
}

// Reads the whole controller at each event instead of following single changes, so win.pad always
// shows all buttons and the stick together.
void pad_event()
{
    if (!win.controller)
        return;
    u32 bits = 0;
    for (const PadButton &p : PAD_BUTTONS)
        if (SDL_GameControllerGetButton(win.controller, (SDL_GameControllerButton)p.button))
            bits |= p.keys;
    int x = SDL_GameControllerGetAxis(win.controller, SDL_CONTROLLER_AXIS_LEFTX);
    int y = SDL_GameControllerGetAxis(win.controller, SDL_CONTROLLER_AXIS_LEFTY);
    // Axes run from -32768 to 32767, with up negative: x = -15000 presses LEFT, x = 9000 presses
    // nothing. Both axes are tested, so diagonals work.
    constexpr int DEAD = 12000;
    bits |= (x < -DEAD ? KEY_LEFT : 0) | (x > DEAD ? KEY_RIGHT : 0) | (y < -DEAD ? KEY_UP : 0) |
            (y > DEAD ? KEY_DOWN : 0);
    win.pad = bits;
    push_buttons();
}

// A click in a menu: the settings row changes (the right button steps back), the browser's
// entry is chosen (with Shift: run); the wheel scrolls
void overlay_mouse(const SDL_Event &e)
{
    if (e.type == SDL_MOUSEWHEEL) {
        win.menu.Move(e.wheel.y > 0 ? -3 : 3, menu_height());
        return;
    }
    if (e.type != SDL_MOUSEBUTTONDOWN)
        return;
    int row = win.menu.RowAt(e.button.y / win.options.scale, menu_height());
    if (row < 0)
        return;
    win.menu.chosen = row;
    if (win.overlay == Overlay::Settings)
        change_setting(row, e.button.button == SDL_BUTTON_RIGHT ? -1 : 1);
    else
        choose_file(row, (SDL_GetModState() & KMOD_SHIFT) != 0);
}

void mouse_event(const SDL_Event &e)
{
    if (win.overlay != Overlay::None) {
        overlay_mouse(e);
        return;
    }
    // A wheel event has no button fields to read below.
    if (e.type == SDL_MOUSEWHEEL)
        return;
    bool motion = e.type == SDL_MOUSEMOTION;
    int mx = motion ? e.motion.x : e.button.x;
    int my = motion ? e.motion.y : e.button.y;
    const SDL_Rect &t = win.layout.touch;
    bool inside = mx >= t.x && mx < t.x + t.w && my >= t.y && my < t.y + t.h;
    // With the touch screen at x = 768 and scale 2, a click at (868, 50) puts the pen at (50, 25).
    int x = (mx - t.x) / win.options.scale, y = (my - t.y) / win.options.scale;
    // The pen goes down only by a left click inside the touch screen, but comes up wherever the
    // button is released, so a drag that leaves the area cannot leave it down. Motion counts only
    // in between.
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && inside)
        win.pen_down = true;
    else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT)
        win.pen_down = false;
    else if (!motion || !win.pen_down)
        return;
    TheConsole.SetPen(win.pen_down, x, y);
}

// The status line: drive LED, speed and frames per second, joystick port, modes, a message.
bool refresh_status()
{
    Uint32 now = SDL_GetTicks();
    if (now - win.second_start >= 1000) {
        u64 shown = win.screens.shown.load();
        // Divides by the time really passed: 51 frames in 1020 ms give 50 per second.
        win.fps = (int)((shown - win.shown_at_second) * 1000 / (now - win.second_start));
        win.shown_at_second = shown;
        win.second_start = now;
    }
    DriveLed led = win.probes.drive_led ? win.probes.drive_led() : DriveLed::Off;
    // An error blinks, 250 ms lit and 250 ms dark.
    bool lit = led == DriveLed::On || (led == DriveLed::Error && (now / 250) % 2);
    int skip = win.probes.skip_frames ? win.probes.skip_frames() : 1;
    std::string message;
    {
        std::lock_guard<std::mutex> lock(win.message_mutex);
        if (now < win.message_until)
            message = "  " + win.message;
    }
    char text[400];
    // The percentage takes 50 C64 frames per second as full speed: 25 drawn frames with skip 2
    // give 25 * 2 * 2 = 100. The leading spaces leave room for the LED, and a text that is too
    // long is cut off.
    snprintf(text, sizeof text, "   8 %3d%% %3d fps  joy %d%s%s%s%s", win.fps * skip * 2, win.fps,
             win.probes.joystick_port ? win.probes.joystick_port() : 2, TheConsole.Warp() ? "  WARP" : "",
             TheConsole.Paused() ? "  PAUSED" : "", win.ring.muted.load() ? "  MUTE" : "", message.c_str());
    // The light is compared as well, as a blink changes no text.
    if (text == win.status_text && led == win.status_led && lit == win.led_lit)
        return false;
    win.status_text = text;
    win.status_led = led;
    win.led_lit = lit;

    int w = win.layout.width / win.options.scale;
    std::vector<u32> pixels((size_t)w * STATUS_H, 0x202020);
    for (size_t i = 0; text[i] && (int)(i + 1) * 8 <= w; i++)
        for (int y = 0; y < 8; y++) {
            u8 row = common::FontRow((unsigned char)text[i], y);
            for (int x = 0; x < 8; x++)
                if (row & (0x80 >> x))
                    pixels[(size_t)(y + 1) * w + i * 8 + x] = 0xE0E0E0;
        }
    // The unlit LED keeps a dark red or green, so the error state shows between blinks too.
    u32 colour = led == DriveLed::Error ? (lit ? 0xFF2020 : 0x401010) : lit ? 0x20FF20 : 0x104010;
    for (int y = 2; y < 8; y++)
        for (int x = 4; x < 18; x++)
            pixels[(size_t)y * w + x] = colour;
    SDL_UpdateTexture(win.status, nullptr, pixels.data(), w * 4);
    return true;
}

void present()
{
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.screens.console_view.load() ? win.console_top : win.picture, nullptr,
                   &win.layout.picture);
    SDL_RenderCopy(win.renderer, win.touch, nullptr, &win.layout.touch);
    // The menu is drawn last over both pictures but ends above the status line, so messages remain
    // visible. It is rendered unscaled, and the copy enlarges it.
    if (win.overlay != Overlay::None) {
        int w = menu_width(), h = menu_height();
        std::vector<u32> pixels = win.menu.Render(w, h);
        SDL_UpdateTexture(win.overlay_texture, nullptr, pixels.data(), w * 4);
        SDL_Rect all = {0, 0, win.layout.width, win.layout.status.y};
        SDL_RenderCopy(win.renderer, win.overlay_texture, nullptr, &all);
    }
    SDL_RenderCopy(win.renderer, win.status, nullptr, &win.layout.status);
    SDL_RenderPresent(win.renderer);
}

// SDL can fall back to a driver that shows nothing when there is no display. That counts as a
// failure unless SDL_VIDEODRIVER is set.
bool display_is_real(std::string *error)
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (getenv("SDL_VIDEODRIVER") || !driver)
        return true;
    std::string d = driver;
    if (d != "offscreen" && d != "dummy")
        return true;
    *error = "SDL offers only its " + d + " video driver";
    return false;
}

}  // namespace

WindowFrontEnd::~WindowFrontEnd()
{
    // Sound goes first, as its callback reads win.ring; then textures before the renderer, the
    // renderer before the window. Each is tested, because Open may have failed halfway.
    if (win.audio)
        SDL_CloseAudioDevice(win.audio);
    if (win.controller)
        SDL_GameControllerClose(win.controller);
    for (SDL_Texture *t : {win.picture, win.console_top, win.touch, win.status, win.overlay_texture})
        if (t)
            SDL_DestroyTexture(t);
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    if (win.window)
        SDL_DestroyWindow(win.window);
    SDL_Quit();
}

bool WindowFrontEnd::Open(const WindowOptions &options, const ProgramProbes &probes, std::string *error)
{
    win.options = options;
    win.probes = probes;
    win.screens.console_view.store(options.console_view);
    if (!options.settings.empty() && !options.default_settings)
        LoadDesktopSettings(options.settings, &win.settings);
    // A scale from the command line goes over the one just loaded.
    if (options.scale_given)
        win.settings.scale = options.scale;
    win.recent.Load(DataFolder() + "/recent");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = SDL_GetError();
        return false;
    }
    if (!display_is_real(error))
        return false;
    // Set before the textures are made, since SDL reads the hint when it creates one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    int scale = fitting_scale(win.settings.scale);
    if (scale != win.settings.scale)
        fprintf(stderr, "tevro: the window does not fit the screen at scale %d; scale %d\n", win.settings.scale, scale);
    // The fitted scale is used for this run, while win.settings keeps the one wanted.
    win.options.scale = scale;
    win.layout = make_layout(win.options, options.console_view);
    win.window = SDL_CreateWindow("Tevro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win.layout.width,
                                  win.layout.height, SDL_WINDOW_RESIZABLE);
    if (win.window)
        win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (win.renderer) {
        auto texture = [](int w, int h) {
            return SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        };
        win.picture = texture(BW, BH);
        win.console_top = texture(SW, SH);
        win.touch = texture(SW, SH);
    }
    if (!win.picture || !win.console_top || !win.touch) {
        *error = SDL_GetError();
        return false;
    }
    relayout();
    if (options.fullscreen)
        SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Two numbers in a row; the call returns the first.
    program_ended_event = SDL_RegisterEvents(2);
    screens_event = program_ended_event + 1;
    // Sound is optional: a failure is reported below and the window opens without it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // The mixer resamples to the sound card's own rate, so SDL converts nothing
        SDL_AudioSpec want = {}, have = {}, card = {};
        want.freq = SDL_GetDefaultAudioInfo(nullptr, &card, 0) == 0 && card.freq > 0 ? card.freq : 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = audio_callback;
        // Only the rate may differ from what was asked; the real one is kept for the mixer. The
        // device starts paused and Attach sets it going.
        win.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        win.audio_rate = have.freq;
    }
    if (!win.audio)
        fprintf(stderr, "tevro: no sound (%s)\n", SDL_GetError());
    // Controllers that are already plugged in are announced by an event too, and Run opens them
    // there.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return true;
}

void WindowFrontEnd::Attach()
{
    TheConsole.SetFrameListener(&win.typing);
    // The autostart's LOAD and RUN and -keybuf's text through the machine's keyboard feed: a
    // character per frame instead of taps
    TheTypist.SetFeeder(win.probes.feed_keyboard);
    TheConsole.SetScreenListener(&win.screens);
    TheConsole.SetPacing(true);
    // The flags come before apply_window_settings, which calls set_warp to put them into effect.
    win.warp_toggled = win.options.warp;
    win.autostart_warp = win.options.autostart_warp;
    apply_window_settings();
    // The machine reads its own settings from the same file; only its speed limit follows the
    // window's
    if (win.settings.speed != 100)
        apply_machine_settings();
    // A negative value means the option was not given.
    if (win.options.sound >= 0)
        win.ring.muted.store(win.options.sound == 0);
    if (win.audio) {
        // The sink is set before the device starts, so the ring is being filled when the callback
        // first asks.
        TheConsole.SetAudioSink(&win.ring, win.audio_rate);
        SDL_PauseAudioDevice(win.audio, 0);
    }
}

// The status travels through the event queue, which wakes Run and makes it return that value.
void WindowFrontEnd::ProgramEnded(int status)
{
    SDL_Event e = {};
    e.type = program_ended_event;
    e.user.code = status;
    SDL_PushEvent(&e);
}

int WindowFrontEnd::Run()
{
    std::vector<u32> bitmap, top, bottom;
    win.second_start = SDL_GetTicks();
    bool dirty = true;
    for (;;) {
        SDL_Event e;
        // Wakes for input, for a changed picture, and at least every 50 ms for the status line.
        if (SDL_WaitEventTimeout(&e, 50)) {
            // Handles everything already queued before drawing, so a burst of mouse motion costs
            // one picture.
            do {
                if (e.type == SDL_QUIT) {
                    // With a hook, the loop keeps running after the request, so the program can
                    // finish; it ends by program_ended_event or by the grace period below.
                    if (!TheShutdown.HasHook())
                        return 0;
                    TheShutdown.Request(0);
                }
                if (e.type == program_ended_event)
                    return e.user.code;
                switch (e.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    key_event(e.key);
                    dirty |= e.type == SDL_KEYDOWN;
                    break;
                case SDL_DROPFILE:
                    attach_file(e.drop.file, (SDL_GetModState() & KMOD_SHIFT) != 0);
                    // SDL leaves the dropped name to the receiver to free; attach_file has copied
                    // it.
                    SDL_free(e.drop.file);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                case SDL_MOUSEMOTION:
                case SDL_MOUSEWHEEL:
                    mouse_event(e);
                    // Mere motion outside a menu alters nothing the window draws itself.
                    dirty |= win.overlay != Overlay::None || e.type != SDL_MOUSEMOTION;
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    // The first controller is used, and others are ignored while it is open.
                    if (!win.controller)
                        win.controller = SDL_GameControllerOpen(e.cdevice.which);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    if (win.controller) {
                        SDL_GameControllerClose(win.controller);
                        win.controller = nullptr;
                        // Otherwise a button held when the controller was unplugged would stay
                        // pressed.
                        win.pad = 0;
                        push_buttons();
                    }
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                case SDL_CONTROLLERAXISMOTION:
                    pad_event();
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                        release_everything();
                    dirty = true;
                    break;
                }
            } while (SDL_PollEvent(&e));
        }
        // Looked at once per pass, so a press lasts PULSE_MS plus up to about 50 ms.
        // SDL_TICKS_PASSED copes with the tick counter wrapping round.
        if (win.pulse && SDL_TICKS_PASSED(SDL_GetTicks(), win.pulse_until)) {
            // Held on while paused, so that the machine sees the press when it runs again
            if (TheConsole.Paused()) {
                win.pulse_until = SDL_GetTicks() + PULSE_MS;
            } else {
                win.pulse = 0;
                push_buttons();
            }
        }
        bool took_bitmap, took_top, took_bottom;
        if (win.screens.Take(&bitmap, &top, &bottom, &took_bitmap, &took_top, &took_bottom)) {
            if (took_bitmap)
                SDL_UpdateTexture(win.picture, nullptr, bitmap.data(), BW * 4);
            if (took_top)
                SDL_UpdateTexture(win.console_top, nullptr, top.data(), SW * 4);
            if (took_bottom)
                SDL_UpdateTexture(win.touch, nullptr, bottom.data(), SW * 4);
            dirty = true;
        }
        // Warp for the autostart lasts until its LOAD and RUN have been typed
        if (win.autostart_warp && !TheTypist.Busy()) {
            win.autostart_warp = false;
            set_warp();
        }
        if (refresh_status())
            dirty = true;
        if (dirty)
            present();
        dirty = false;
        if (TheShutdown.Requested())
            TheConsole.SetPaused(false);   // the quit is handed over at the machine's next key scan
        // The program did not return within GRACE_MS after the request, so the run ends with the
        // status that was requested.
        if (TheShutdown.Overdue())
            return TheShutdown.Status();
    }
}

}  // namespace host
