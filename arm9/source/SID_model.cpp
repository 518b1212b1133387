// The analogue side of the two SID models as tables: DACs, DC levels, combined waveforms, the
// filter's cutoff curve and resonance.
#include "SID_model.h"

#include <math.h>

#include "Prefs.h"

namespace {

// 6581 waveform DAC: an R-2R ladder with 2R/R about 2.2 and no termination resistor. Bit
// weights scaled to 4095 full scale; the low bits are heavy, the top bit light, so 0x7FF lies
// above 0x800.
const double LADDER_6581[12] = { 2.1, 3.0, 5.3, 10, 19, 37, 72, 140, 272, 528, 1023, 1983 };

// 6581 cutoff against the 11-bit FC value (the natural frequency in Hz)
struct CurvePoint {
	int fc;
	double hz;
};
const CurvePoint CUTOFF_6581[] = {
	{ 0, 282 }, { 192, 282 }, { 256, 290 }, { 384, 1050 }, { 512, 2250 }, { 640, 4050 }, { 768, 6050 },
	{ 896, 8140 }, { 1024, 9280 }, { 1152, 11110 }, { 1280, 12720 }, { 1408, 14260 }, { 1536, 15400 },
	{ 1664, 16710 }, { 1792, 17810 }, { 1920, 18840 }, { 2047, 19820 },
};

// 6581 Q of the even resonance values and of 15: the NMOS amplifiers keep it low
const double Q_6581[9] = { 0.83, 0.88, 0.93, 1.0, 1.10, 1.22, 1.40, 1.65, 1.82 };

// Combined waveforms: the selected outputs share the DAC lines, so a line is high only where
// every selected waveform has a 1, and each low line also pulls the high ones near it down
// (by pull^distance; a pulse output adds a pull of its own). A line whose pull reaches the
// threshold reads 0.
struct CombinedModel {
	double pull, threshold, pulse_pull;
};
const CombinedModel COMBINED_6581 = { 0.7, 1.6, 0.5 };
const CombinedModel COMBINED_8580 = { 0.4, 0.5, 0.0 };

// A silent 6581 voice sits at waveform level 0x380 and adds a fixed DC at the mixer: three of
// them at volume 15 step the output by 0.92 of a full voice's swing, the level of volume
// register digis. The 8580 is nearly free of both.
const int32 WAVE_ZERO_6581 = 0x380;
const int32 VOICE_DC_6581 = 319220;
const int32 WAVE_ZERO_8580 = 0x800;
const int32 VOICE_DC_8580 = 4088;

int triangle_code(int x)
{
	int t = (x << 1) & 0xffe;
	return x & 0x800 ? t ^ 0xffe : t;
}

// weight[d] = pull^d: how much a low line pulls a high one d lines away; the pulls and the
// threshold in integers (16 fraction bits), so the tables build fast without a floating-point unit
uint16 combined_value(int combination, int x, int32 threshold, int32 pulse_pull, const int32 *weight)
{
	// combination: bit 0 triangle, bit 1 sawtooth, bit 2 pulse (pulse lines all high here; the
	// renderer gates the result with the pulse comparison)
	int lines = 0xfff;
	if (combination & 1)
		lines &= triangle_code(x);
	if (combination & 2)
		lines &= x;
	int out = 0;
	for (int b = 0; b < 12; b++) {
		if (!(lines >> b & 1))
			continue;
		int32 pull = combination & 4 ? pulse_pull : 0;
		for (int j = 0; j < 12; j++)
			if (!(lines >> j & 1))
				pull += weight[b > j ? b - j : j - b];
		if (pull < threshold)
			out |= 1 << b;
	}
	return static_cast<uint16>(out);
}

void build(SIDModelTables &t, int model)
{
	bool mos6581 = model == SIDMODEL_6581;
	for (int code = 0; code < 4096; code++) {
		double level = code;
		if (mos6581) {
			level = 0;
			for (int b = 0; b < 12; b++)
				if (code >> b & 1)
					level += LADDER_6581[b];
		}
		t.wave_dac[code] = static_cast<int16>(lround(level));
	}
	// The envelope DAC has the ladder of the waveform DAC's top eight bits
	double top = 0;
	for (int b = 4; b < 12; b++)
		top += LADDER_6581[b];
	for (int code = 0; code < 256; code++) {
		double level = code;
		if (mos6581) {
			level = 0;
			for (int b = 0; b < 8; b++)
				if (code >> b & 1)
					level += LADDER_6581[b + 4] * 255 / top;
		}
		t.env_dac[code] = static_cast<uint16>(lround(level));
	}
	t.saw_steps = mos6581;
	t.wave_zero = mos6581 ? WAVE_ZERO_6581 : WAVE_ZERO_8580;
	t.voice_dc = mos6581 ? VOICE_DC_6581 : VOICE_DC_8580;

	const CombinedModel &cm = mos6581 ? COMBINED_6581 : COMBINED_8580;
	int32 weight[12];
	for (int d = 0; d < 12; d++)
		weight[d] = static_cast<int32>(lround(pow(cm.pull, d) * 65536));
	int32 threshold = static_cast<int32>(lround(cm.threshold * 65536));
	int32 pulse_pull = static_cast<int32>(lround(cm.pulse_pull * 65536));
	const int combinations[4] = { 3, 5, 6, 7 };
	for (int c = 0; c < 4; c++)
		for (int x = 0; x < 4096; x++)
			t.combined[c][x] = combined_value(combinations[c], x, threshold, pulse_pull, weight);

	for (int res = 0; res < 16; res++) {
		double q = mos6581 ? (res == 15 ? Q_6581[8] : res % 2 ? (Q_6581[res / 2] + Q_6581[res / 2 + 1]) / 2 : Q_6581[res / 2])
		                   : pow(2.0, (res - 4) / 8.0);
		t.resonance_k[res] = static_cast<uint16>(lround(4096 / q));
	}
}

} // namespace

const SIDModelTables &SIDModelTablesOf(int model)
{
	static SIDModelTables tables[2];
	static bool built[2];
	int m = model == SIDMODEL_8580 ? 1 : 0;
	if (!built[m]) {
		build(tables[m], model);
		built[m] = true;
	}
	return tables[m];
}

double SIDCutoffHz(int model, int fc)
{
	if (model == SIDMODEL_8580) {
		double hz = 12500.0 * (fc + 1) / 2048;
		return hz < 30 ? 30 : hz;
	}
	const int n = sizeof(CUTOFF_6581) / sizeof(CUTOFF_6581[0]);
	for (int i = 1; i < n; i++) {
		const CurvePoint &a = CUTOFF_6581[i - 1], &b = CUTOFF_6581[i];
		if (fc <= b.fc)
			return a.hz + (b.hz - a.hz) * (fc - a.fc) / (b.fc - a.fc);
	}
	return CUTOFF_6581[n - 1].hz;
}
