// The headless front end: virtual time, inputs from a script, screenshots,
// sound to a WAV file, a benchmark report; ends the process after the
// requested number of C64 frames (19.95 ms of virtual time each).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "host/script.h"
#include "host/touch_typist.h"
#include "host/wav_writer.h"

namespace host {

struct Screenshot {
    enum View { Both, Top, Bottom, Bitmap } view;
    u64 frame;
    std::string path;
};

// "FRAME:FILE", or "FRAME:VIEW:FILE" with VIEW both, top, bottom or bitmap.
bool ParseScreenshot(const std::string &option, Screenshot *shot, std::string *error);
// Writes one view of the console's screens.
bool SaveScreenshot(const Console &console, Screenshot::View view, const std::string &path);

struct HeadlessOptions {
    u64 frames = 0;          // 0: until the main program ends
    std::string script;
    std::vector<Screenshot> screenshots;
    std::string wav;
    bool bench = false;
};

class HeadlessFrontEnd : public FrameListener {
public:
    // Reads the script and opens the WAV file; report is where the benchmark goes.
    bool Prepare(const HeadlessOptions &options, FILE *report, std::string *error);
    // Called as the programs start.
    void Started();
    void Frame(u64 frame) override;
    // Writes what is pending and ends the process.
    [[noreturn]] void Finish(int status);

private:
    void apply(const ScriptEvent &e);

    HeadlessOptions options;
    FILE *report = stdout;
    std::vector<ScriptEvent> events;
    size_t next_event = 0;
    WavWriter wav;
    u32 buttons = 0;
    bool failed = false;
    u64 start_ns = 0;
    u64 frames_done = 0;
};

}  // namespace host
