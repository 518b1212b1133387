// WAV file of the console's sound output: 16-bit stereo PCM at the mixer's rate.
#pragma once

#include <stdio.h>

#include <string>

#include "host/sound_mixer.h"

namespace host {

class WavWriter : public AudioSink {
public:
    ~WavWriter() override { Close(); }
    bool Open(const std::string &path);
    void Samples(const s16 *stereo, u32 frames) override;
    // Writes the sizes into the header; false if any write failed.
    bool Close();

private:
    FILE *file = nullptr;
    u64 frames_written = 0;
    bool ok = true;
};

}  // namespace host
