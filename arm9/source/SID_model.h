// The analogue side of the 6581 and 8580 as tables: DACs, DC levels, combined waveforms,
// the filter's cutoff curve and resonance.
#ifndef SID_MODEL_H
#define SID_MODEL_H

#include "sysdeps.h"

struct SIDModelTables {
	int16 wave_dac[4096];       // waveform code -> output level, 4095 full scale
	uint16 env_dac[256];        // envelope counter -> gain, 255 full scale
	int32 wave_zero;            // waveform DAC level of a silent voice
	int32 voice_dc;             // each voice's DC at the mixer, in (level x gain) units
	uint16 combined[4][4096];   // triangle+saw, triangle+pulse, saw+pulse, all three
	uint16 resonance_k[16];     // 1/Q per resonance value, 12 fraction bits
	bool saw_steps;             // the DAC's level jumps where the top two bits change
};

// The tables of SIDMODEL_6581 or SIDMODEL_8580, built on first use
const SIDModelTables &SIDModelTablesOf(int model);

// The filter's natural frequency in Hz for an 11-bit cutoff value
double SIDCutoffHz(int model, int fc);

#endif
