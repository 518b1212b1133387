// The band-limited step correction of the SID renderer's oscillators (table in SID_blep.cpp).
#ifndef SID_BLEP_H
#define SID_BLEP_H

#include "sysdeps.h"

// Output samples a correction lasts, and positions of a step between two samples
const int SID_BLEP_TAPS = 24;
const int SID_BLEP_PHASES = 128;

// For a step of 32768 at position p / SID_BLEP_PHASES of a sample before sample 0: what to add
// to samples 0 ... TAPS - 1 so the step comes out band-limited
extern const int16 SIDStepCorrection[SID_BLEP_PHASES][SID_BLEP_TAPS];

#endif
