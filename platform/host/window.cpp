#include "host/window.h"

#include <SDL.h>

#include <mutex>
#include <vector>

#include "host/console.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"
#include "nds/input.h"

namespace host {

namespace {

constexpr int SCALE = 2;
constexpr int W = VideoEngines::WIDTH, H = VideoEngines::HEIGHT;

// Sound produced by the console, waiting for the sound card.
class AudioRing : public AudioSink {
public:
    static constexpr size_t LIMIT = SoundMixer::OUTPUT_RATE / 4;   // frames

    void Samples(const s16 *stereo, u32 frames) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (u32 i = 0; i < frames && pending() < LIMIT; i++) {
            data[(head + count) % CAPACITY] = {stereo[2 * i], stereo[2 * i + 1]};
            count++;
        }
    }
    // After running dry, waits for a few device buffers before playing again.
    void Pull(s16 *out, int frames)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (count >= PRIME)
            primed = true;
        for (int i = 0; i < frames; i++) {
            if (!count)
                primed = false;
            if (primed) {
                out[2 * i] = data[head].left;
                out[2 * i + 1] = data[head].right;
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
    static constexpr size_t CAPACITY = LIMIT + 1;
    static constexpr size_t PRIME = 2048;
    size_t pending() const { return count; }

    std::mutex mutex;
    Frame data[CAPACITY];
    size_t head = 0, count = 0;
    bool primed = false;
};

SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *texture;
SDL_AudioDeviceID audio;
u32 audio_rate;
AudioRing ring;
Uint32 program_ended_event = (Uint32)-1;

void audio_callback(void *, Uint8 *stream, int bytes)
{
    ring.Pull((s16 *)stream, bytes / 4);
}

// Drives the typist from the console's frame boundaries.
class Typing : public FrameListener {
public:
    void Frame(u64) override { TheTypist.Frame(TheConsole); }
} typing;

u32 button_for(SDL_Keycode key)
{
    switch (key) {
    case SDLK_UP: return KEY_UP;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_z: return KEY_A;
    case SDLK_x: return KEY_B;
    case SDLK_a: return KEY_X;
    case SDLK_s: return KEY_Y;
    case SDLK_q: return KEY_L;
    case SDLK_w: return KEY_R;
    case SDLK_RETURN: return KEY_START;
    case SDLK_RSHIFT: return KEY_SELECT;
    }
    return 0;
}

}  // namespace

WindowFrontEnd::~WindowFrontEnd()
{
    if (audio)
        SDL_CloseAudioDevice(audio);
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_Quit();
}

bool WindowFrontEnd::Open(std::string *error)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = SDL_GetError();
        return false;
    }
    window = SDL_CreateWindow("Tevro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, W * SCALE, 2 * H * SCALE, 0);
    if (window)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, 2 * H);
    if (!texture) {
        *error = SDL_GetError();
        return false;
    }
    program_ended_event = SDL_RegisterEvents(1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // The mixer resamples to the sound card's own rate, so SDL converts nothing
        SDL_AudioSpec want = {}, have = {}, card = {};
        want.freq = SDL_GetDefaultAudioInfo(nullptr, &card, 0) == 0 && card.freq > 0 ? card.freq : 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = audio_callback;
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        audio_rate = have.freq;
    }
    if (!audio)
        fprintf(stderr, "tevro: no sound (%s)\n", SDL_GetError());
    SDL_StopTextInput();
    return true;
}

void WindowFrontEnd::Attach()
{
    TheConsole.SetRenderEachVBlank(true);
    TheConsole.SetFrameListener(&typing);
    if (audio) {
        TheConsole.SetAudioSink(&ring, audio_rate);
        SDL_PauseAudioDevice(audio, 0);
    }
}

void WindowFrontEnd::ProgramEnded(int status)
{
    SDL_Event e = {};
    e.type = program_ended_event;
    e.user.code = status;
    SDL_PushEvent(&e);
}

int WindowFrontEnd::Run()
{
    std::vector<u32> pixels((size_t)W * H * 2);
    u32 held = 0;
    bool typing_mode = false;
    bool pen_down = false;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                if (!TheShutdown.HasHook())
                    return 0;
                TheShutdown.Request(0);
            }
            if (e.type == program_ended_event)
                return e.user.code;
            switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode key = e.key.keysym.sym;
                bool down = e.type == SDL_KEYDOWN;
                if (down && !e.key.repeat && key == SDLK_F12) {
                    typing_mode = !typing_mode;
                    if (typing_mode)
                        SDL_StartTextInput();
                    else
                        SDL_StopTextInput();
                    SDL_SetWindowTitle(window, typing_mode ? "Tevro (typing: F12 for buttons)" : "Tevro");
                    break;
                }
                u32 button = button_for(key);
                bool arrow = button & (KEY_UP | KEY_DOWN | KEY_LEFT | KEY_RIGHT);
                if (typing_mode && !arrow) {
                    if (down && key == SDLK_RETURN)
                        TheTypist.Type("\n");
                    else if (down && key == SDLK_BACKSPACE)
                        TheTypist.Type("\b");
                    break;
                }
                if (button) {
                    held = down ? held | button : held & ~button;
                    TheConsole.SetButtons(held);
                }
                break;
            }
            case SDL_TEXTINPUT:
                if (typing_mode)
                    TheTypist.Type(e.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                int x = (e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x) / SCALE;
                int y = (e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y) / SCALE - H;
                if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && y >= 0)
                    pen_down = true;
                else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT)
                    pen_down = false;
                else if (e.type != SDL_MOUSEMOTION || !pen_down)
                    break;
                TheConsole.SetPen(pen_down, x, y);
                break;
            }
            }
        }
        if (TheConsole.TakeScreens(pixels.data())) {
            SDL_UpdateTexture(texture, nullptr, pixels.data(), W * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        if (TheShutdown.Overdue())
            return TheShutdown.Status();
        SDL_Delay(4);
    }
}

}  // namespace host
