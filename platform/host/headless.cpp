/*
 * Runs the console without a window, steered by frame numbers: a script presses keys, moves the
 * pen and types, and pictures are saved at chosen frames. Prepare reads the script, opens the
 * sound file and registers the object as the console's frame listener; from then on Frame drives
 * everything. Started sets the time that the benchmark counts from, so it has to come before the
 * run. Finish reports what went wrong or was measured and ends the process. Failures on the way
 * are only noted in a shared flag, which Finish turns into the exit status.
 */
#include "host/headless.h"

#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "host/autostart.h"
#include "host/png_writer.h"
#include "host/shutdown.h"

namespace host {

bool ParseScreenshot(const std::string &option, Screenshot *shot, std::string *error)
{
    size_t colon = option.find(':');
    std::string frame = option.substr(0, colon);
    // Only digits pass, so atoll sees no sign or blank, and ten of them at most can't overflow it.
    // Without a colon the whole option would count as the frame, hence that test first.
    if (colon == std::string::npos || frame.empty() || frame.size() > 10 ||
        frame.find_first_not_of("0123456789") != std::string::npos || atoll(frame.c_str()) < 1) {
        *error = "--screenshot needs FRAME:FILE or FRAME:VIEW:FILE with FRAME >= 1, not \"" + option + "\"";
        return false;
    }
    shot->frame = (u64)atoll(frame.c_str());
    std::string rest = option.substr(colon + 1);
    static const struct { const char *name; Screenshot::View view; } VIEWS[] = {
        {"both:", Screenshot::Both}, {"top:", Screenshot::Top},
        {"bottom:", Screenshot::Bottom}, {"bitmap:", Screenshot::Bitmap}};
    shot->view = Screenshot::Both;
    // The names include their colon, so "50:top:a.png" gives the top screen, while "50:top.png" is
    // a file name with the default view. Only one prefix is taken off: "50:both:top:x" writes both
    // screens to "top:x".
    for (const auto &v : VIEWS) {
        if (rest.compare(0, strlen(v.name), v.name) == 0) {
            shot->view = v.view;
            rest = rest.substr(strlen(v.name));
            break;
        }
    }
    if (rest.empty()) {
        *error = "--screenshot \"" + option + "\" names no file";
        return false;
    }
    shot->path = rest;
    return true;
}

bool SaveScreenshot(const Console &console, Screenshot::View view, const std::string &path)
{
    const int w = VideoEngines::WIDTH, h = VideoEngines::HEIGHT;
    std::vector<u32> pixels;
    switch (view) {
    case Screenshot::Both:
        pixels.resize((size_t)w * h * 2);
        console.RenderScreen(Screen::Top, pixels.data());
        // The lower screen goes into the second half of the buffer, which puts it right below the
        // upper one in the picture.
        console.RenderScreen(Screen::Bottom, pixels.data() + w * h);
        return WritePng(path, pixels.data(), w, 2 * h);
    case Screenshot::Top:
    case Screenshot::Bottom:
        pixels.resize((size_t)w * h);
        console.RenderScreen(view == Screenshot::Top ? Screen::Top : Screen::Bottom, pixels.data());
        return WritePng(path, pixels.data(), w, h);
    case Screenshot::Bitmap:
        pixels.resize((size_t)VideoEngines::BITMAP_WIDTH * VideoEngines::BITMAP_HEIGHT);
        console.RenderBitmap(pixels.data());
        return WritePng(path, pixels.data(), VideoEngines::BITMAP_WIDTH, VideoEngines::BITMAP_HEIGHT);
    }
    return false;
}

// A monotonic clock, so that setting the host's time doesn't disturb the measurement.
static u64 host_ns()
{
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HeadlessFrontEnd::Prepare(const HeadlessOptions &o, FILE *r, std::string *error)
{
    options = o;
    report = r;
    if (!options.script.empty()) {
        std::ifstream in(options.script, std::ios::binary);
        if (!in) {
            *error = "cannot read the script " + options.script;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!ParseScript(text.str(), &events, &why)) {
            *error = options.script + ": " + why;
            return false;
        }
    }
    if (!options.wav.empty()) {
        if (!wav.Open(options.wav)) {
            *error = "cannot write " + options.wav;
            return false;
        }
        TheConsole.SetAudioSink(&wav);
    }
    TheConsole.SetFrameListener(this);
    // Frame counts from 1, so events for frame 0 are applied here, before the first frame ends.
    while (next_event < events.size() && events[next_event].frame == 0)
        apply(events[next_event++]);
    return true;
}

void HeadlessFrontEnd::Started()
{
    start_ns = host_ns();
}

void HeadlessFrontEnd::apply(const ScriptEvent &e)
{
    switch (e.kind) {
    case ScriptEvent::Press:
        // Held keys add up over events: pressing one key and then another holds both, and a
        // release clears only the keys it names.
        buttons |= e.keys;
        TheConsole.SetButtons(buttons);
        break;
    case ScriptEvent::Release:
        buttons &= ~e.keys;
        TheConsole.SetButtons(buttons);
        break;
    case ScriptEvent::Tap:
        TheTypist.Tap(e.x, e.y);
        break;
    case ScriptEvent::Pen:
        TheConsole.SetPen(true, e.x, e.y);
        break;
    case ScriptEvent::PenUp:
        TheConsole.SetPen(false, 0, 0);
        break;
    case ScriptEvent::Type:
        TheTypist.Type(e.text);
        break;
    }
}

// The order matters: events first, then the typist, then the pictures, so a screenshot of a frame
// is taken after that frame's input was handed over. The end of the run comes last, so the final
// frame can still be saved.
void HeadlessFrontEnd::Frame(u64 frame)
{
    frames_done = frame;
    // Stops at the first event that is still ahead, so the events have to be in frame order.
    while (next_event < events.size() && events[next_event].frame <= frame)
        apply(events[next_event++]);
    TheTypist.Frame(TheConsole);
    for (const Screenshot &shot : options.screenshots) {
        if (shot.frame != frame)
            continue;
        if (!SaveScreenshot(TheConsole, shot.view, shot.path)) {
            fprintf(stderr, "tevro: cannot write %s\n", shot.path.c_str());
            // The run goes on; only the exit status tells of it later.
            failed = true;
        }
    }
    // A limit of 0 means none. With a hook installed the end is requested through it, otherwise
    // the process ends right here, since Finish doesn't return.
    if (options.frames && frame >= options.frames) {
        if (TheShutdown.HasHook())
            TheShutdown.Request(0);
        else
            Finish(0);
    }
}

void HeadlessFrontEnd::Finish(int status)
{
    for (const Screenshot &shot : options.screenshots) {
        // A picture asked for beyond the last frame counts as a failure, so a run that ended too
        // early doesn't pass for a good one.
        if (shot.frame > frames_done) {
            fprintf(stderr, "tevro: no screenshot %s: the run ended at frame %llu\n", shot.path.c_str(),
                    (unsigned long long)frames_done);
            failed = true;
        }
    }
    if (!wav.Close()) {
        fprintf(stderr, "tevro: cannot write %s\n", options.wav.c_str());
        failed = true;
    }
    if (options.bench) {
        double seconds = (double)(host_ns() - start_ns) / 1e9;
        double fps = seconds > 0 ? (double)frames_done / seconds : 0;
        struct rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        // The speed is the frame rate times the length of a C64 frame: 100.25 frames/s times
        // 0.01995 s is 2, shown as 200%.
        fprintf(report, "%llu frames in %.3f s: %.1f frames/s, %.0f%% of a PAL C64, peak memory %ld KB\n",
                (unsigned long long)frames_done, seconds, fps, fps * 100 * Console::FRAME_NS / 1e9,
                usage.ru_maxrss);
    }
    TheAutostart.Cleanup();
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, so the report and
    // messages have to be flushed here and the cleanup called before.
    fflush(nullptr);
    // A status other than 0 is passed on as it is; a noted failure only turns 0 into 1.
    _exit(failed && status == 0 ? 1 : status);
}

}  // namespace host
