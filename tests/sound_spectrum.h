// The spectrum of a stretch of sound samples: a radix-2 FFT of the samples weighted by the
// four-term Blackman-Harris window, whose sidelobes lie 92 dB down.
#ifndef SOUND_SPECTRUM_H
#define SOUND_SPECTRUM_H

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The window's mean value: a sine of amplitude A shows in its bin as A * WINDOW_GAIN * n / 2
const double WINDOW_GAIN = 0.35875;

// Bins 0 ... n/2 of the first n samples (n a power of two), windowed
inline std::vector<std::complex<double>> windowed_spectrum(const int16_t *samples, size_t n)
{
	std::vector<std::complex<double>> a(n);
	for (size_t i = 0; i < n; i++) {
		double x = 2 * M_PI * i / n;
		double w = WINDOW_GAIN - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
		a[i] = samples[i] * w;
	}
	// In place: the samples in bit-reversed order, then butterflies of growing length
	for (size_t i = 1, j = 0; i < n; i++) {
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j |= bit;
		if (i < j)
			std::swap(a[i], a[j]);
	}
	for (size_t len = 2; len <= n; len <<= 1) {
		std::complex<double> step = std::polar(1.0, -2 * M_PI / len);
		for (size_t start = 0; start < n; start += len) {
			std::complex<double> w = 1;
			for (size_t k = 0; k < len / 2; k++, w *= step) {
				std::complex<double> u = a[start + k], v = a[start + k + len / 2] * w;
				a[start + k] = u + v;
				a[start + k + len / 2] = u - v;
			}
		}
	}
	a.resize(n / 2 + 1);
	return a;
}

#endif
