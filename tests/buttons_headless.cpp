// The whole console, headless, with the real ROM images and a scripted button sequence: the
// file browser mounts a disk image made here, the typed directory listing shows it, the
// cursor keys and R+A load and run a program from it, SELECT swaps the joystick port, and
// START resets the machine and drops what was still to be typed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "1541d64.h"
#include "buttons_screen.h"
#include "harness.h"

namespace {

// 10 PRINT PEEK(56320)AND31;PEEK(56321)AND31:GOTO10 -- the two joystick ports, over and over
std::vector<uint8> joystick_program()
{
	const std::string line = "\x99\xc2(56320)\xaf" "31;\xc2(56321)\xaf" "31:\x89" "10";
	std::vector<uint8> prg = { 0x01, 0x08 };
	unsigned next = 0x0801 + 4 + unsigned(line.size()) + 1;
	prg.insert(prg.end(), { uint8(next & 0xff), uint8(next >> 8), 10, 0 });
	prg.insert(prg.end(), line.begin(), line.end());
	prg.insert(prg.end(), { 0, 0, 0 });
	return prg;
}

class HeadlessButtons : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(CopySharedRoms(card.host_dir()));
		std::string char_rom = card.ReadFile("Char ROM");
		ASSERT_EQ(char_rom.size(), 4096u);
		chars.assign(char_rom.begin(), char_rom.end());
	}

	// Runs the console for `frames` with the script; screenshots of the C64 picture at the
	// given frames land in the card directory as shot<frame>.png
	void run(const std::string &script, int frames, const std::vector<int> &shots, const std::string &extra = "")
	{
		card.WriteFile("script.txt", script);
		std::string command = std::string(TEVRO_EXE) + " --headless --rd " + card.host_dir() + " --script "
			+ card.host_dir() + "/script.txt --frames " + std::to_string(frames) + " " + extra;
		for (int f : shots)
			command += " --screenshot " + std::to_string(f) + ":bitmap:" + card.host_dir() + "/shot"
				+ std::to_string(f) + ".png";
		command += " 2>&1";
		FILE *p = popen(command.c_str(), "r");
		ASSERT_NE(p, nullptr);
		char buf[4096];
		size_t n;
		output.clear();
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
			output.append(buf, n);
		int status = pclose(p);
		ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
	}

	C64Picture shot(int frame)
	{
		C64Picture pic;
		std::string error;
		EXPECT_TRUE(pic.Load(card.host_dir() + "/shot" + std::to_string(frame) + ".png", &error)) << error;
		return pic;
	}

	std::vector<std::string> text(int frame) { return shot(frame).Text(chars.data()); }

	static std::string joined(const std::vector<std::string> &rows)
	{
		std::string s;
		for (const std::string &r : rows)
			s += r + "\n";
		return s;
	}

	TestCard card;
	std::vector<uint8> chars;
	std::string output;
};

// The five rows that show two numbers before the last one, as "a b" (the program prints a row
// every few frames; the last may be half printed when the picture is taken)
std::vector<std::string> last_pairs(const std::vector<std::string> &rows)
{
	std::vector<std::string> pairs;
	for (const std::string &r : rows) {
		int a = -1, b = -1;
		char rest;
		int got = sscanf(r.c_str(), " %d %d %c", &a, &b, &rest);
		if (got == 1 || got == 2)
			pairs.push_back(std::to_string(a) + " " + std::to_string(b));
	}
	if (!pairs.empty())
		pairs.pop_back();
	if (pairs.size() > 5)
		pairs.erase(pairs.begin(), pairs.end() - 5);
	return pairs;
}

TEST_F(HeadlessButtons, BrowserDiskDirectoryCursorLoadJoystickSwapAndReset)
{
	ASSERT_TRUE(CreateImageFile("/rd/disk.d64"));
	{
		ImageDrive drive(nullptr, "/rd/disk.d64");
		const std::string name = "JOYTEST";
		drive.Open(1, reinterpret_cast<const uint8 *>(name.data()), int(name.size()));
		std::vector<uint8> prg = joystick_program();
		for (size_t i = 0; i < prg.size(); i++)
			drive.Write(1, prg[i], i + 1 == prg.size());
		drive.Close(1);
	}

	// The browser lists ".", ".." and then the files in name order; the ROM files are not listed
	const std::string script =
		"200 press L\n"
		"202 release L\n"
		"206 press DOWN\n"
		"208 release DOWN\n"
		"212 press DOWN\n"
		"214 release DOWN\n"
		"218 press A\n"
		"220 release A\n"
		// four lines up from below READY. to the disk name, one down to the file
		"330 press R UP\n"
		"332 release UP\n"
		"334 release R\n"
		"340 press R UP\n"
		"342 release UP\n"
		"344 release R\n"
		"350 press R UP\n"
		"352 release UP\n"
		"354 release R\n"
		"360 press R UP\n"
		"362 release UP\n"
		"364 release R\n"
		"370 press R DOWN\n"
		"372 release DOWN\n"
		"374 release R\n"
		"410 press R A\n"
		"412 release A\n"
		"413 release R\n"
		// the program shows both ports: UP on port 2, then after SELECT on port 1
		"540 press UP\n"
		"600 release UP\n"
		"610 press SELECT\n"
		"612 release SELECT\n"
		"620 press UP\n"
		"680 release UP\n"
		// a LOAD line waits to be typed while the program runs; START drops it
		"700 press R A\n"
		"702 release A\n"
		"703 release R\n"
		"720 press START\n"
		"722 release START\n";
	run(script, 980, { 320, 380, 389, 398, 530, 595, 675, 970 });

	std::string listing = joined(text(320));
	EXPECT_NE(listing.find("LOAD\"$\",8"), std::string::npos) << listing;
	EXPECT_NE(listing.find("0 \"D64 FILE        \""), std::string::npos) << listing;
	EXPECT_NE(listing.find("1    \"JOYTEST\"          PRG"), std::string::npos) << listing;
	EXPECT_NE(listing.find("BLOCKS FREE."), std::string::npos) << listing;

	// The cursor stands on the file line: its cell is reversed in at least one of three
	// pictures that together span more than one blink phase
	int reversed = 0;
	for (int frame : { 380, 389, 398 }) {
		C64Picture pic = shot(frame);
		std::vector<std::string> rows = pic.Text(chars.data());
		int file_row = -1;
		for (int r = 0; r < 25; r++)
			if (rows[r].find("1    \"JOYTEST\"") == 0)
				file_row = r;
		ASSERT_GE(file_row, 0) << joined(rows);
		int y = C64Picture::TEXT_Y + file_row * 8;
		if (pic.Count(14, C64Picture::TEXT_X, y, C64Picture::TEXT_X + 8, y + 8) > 32)
			reversed++;
	}
	EXPECT_GT(reversed, 0) << "no cursor at the start of the file line";

	const std::vector<std::string> idle(5, "31 31"), port2(5, "30 31"), port1(5, "31 30");
	EXPECT_EQ(last_pairs(text(530)), idle) << "the program does not run\n" << joined(text(530));
	EXPECT_EQ(last_pairs(text(595)), port2) << "UP on port 2 before SELECT";
	EXPECT_EQ(last_pairs(text(675)), port1) << "UP on port 1 after SELECT";

	std::string after_reset = joined(text(970));
	EXPECT_NE(after_reset.find("**** COMMODORE 64 BASIC V2 ****"), std::string::npos) << after_reset;
	EXPECT_NE(after_reset.find("READY."), std::string::npos) << after_reset;
	EXPECT_EQ(after_reset.find("OAD"), std::string::npos) << "the dropped LOAD line was typed\n" << after_reset;
	EXPECT_EQ(after_reset.find("RUN"), std::string::npos) << after_reset;
}

// Mono samples (left channel) of the 16-bit PCM WAV file the console writes, and its rate
bool read_wav(const std::string &path, std::vector<int> *samples, int *rate)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	const std::string w = ss.str();
	auto le = [&](size_t at, int n) {
		unsigned v = 0;
		for (int i = n - 1; i >= 0; i--)
			v = v << 8 | uint8(w[at + i]);
		return v;
	};
	if (w.size() < 44 || w.compare(0, 4, "RIFF") != 0 || w.compare(8, 4, "WAVE") != 0)
		return false;
	int channels = 0;
	for (size_t at = 12; at + 8 <= w.size();) {
		unsigned len = le(at + 4, 4);
		if (w.compare(at, 4, "fmt ") == 0) {
			channels = int(le(at + 10, 2));
			*rate = int(le(at + 12, 4));
			if (le(at + 22, 2) != 16)
				return false;
		} else if (w.compare(at, 4, "data") == 0 && channels > 0) {
			for (size_t i = at + 8; i + 2 * channels <= at + 8 + len && i + 2 * channels <= w.size(); i += 2 * channels)
				samples->push_back(int16_t(le(i, 2)));
			return true;
		}
		at += 8 + len + (len & 1);
	}
	return false;
}

// The strongest frequency (2 Hz steps from 100 to 1200 Hz) of 0.2 s of samples from `start`
// seconds on, and the signal's spread around its mean
int strongest_frequency(const std::vector<int> &s, int rate, double start, double *spread)
{
	size_t first = size_t(start * rate), n = size_t(0.2 * rate);
	if (first + n > s.size())
		return 0;
	double mean = 0;
	for (size_t i = 0; i < n; i++)
		mean += s[first + i];
	mean /= n;
	double sq = 0;
	for (size_t i = 0; i < n; i++)
		sq += (s[first + i] - mean) * (s[first + i] - mean);
	*spread = std::sqrt(sq / n);
	int best = 0;
	double best_power = 0;
	for (int f = 100; f <= 1200; f += 2) {
		double c = 0, d = 0;
		for (size_t i = 0; i < n; i += 2) {
			double v = s[first + i] - mean, phase = 2 * M_PI * f * double(i) / rate;
			c += v * std::cos(phase);
			d += v * std::sin(phase);
		}
		if (c * c + d * d > best_power) {
			best_power = c * c + d * d;
			best = f;
		}
	}
	return best;
}

// X starts the built-in program: its titles and colours, the moving ball, and its tune
TEST_F(HeadlessButtons, XRunsTheBuiltInProgram)
{
	run("200 press X\n202 release X\n", 520, { 190, 300, 340 }, "--wav " + card.host_dir() + "/out.wav");

	std::string before = joined(text(190));
	EXPECT_NE(before.find("READY."), std::string::npos) << before;
	C64Picture a = shot(300), b = shot(340);
	std::string titles = joined(a.Text(chars.data())) + joined(b.Text(chars.data()));
	for (const char *title : { "TEVRO PRESENTS", "A COMMODORE 64 ON TWO", "SCREENS, IN COLOUR" })
		EXPECT_NE(titles.find(title), std::string::npos) << title << "\n" << titles;

	// White first title, light blue third title on black, border colours changing
	const int x0 = C64Picture::TEXT_X, y0 = C64Picture::TEXT_Y;
	EXPECT_GT(a.Count(1, x0 + 10 * 8, y0 + 8 * 8, x0 + 24 * 8, y0 + 9 * 8), 50);
	EXPECT_GT(a.Count(14, x0 + 8 * 8, y0 + 14 * 8, x0 + 26 * 8, y0 + 15 * 8), 50);
	EXPECT_EQ(a.At(x0 + 4, y0 + 4), 0);
	EXPECT_NE(a.At(4, 4), b.At(4, 4)) << "border colour";
	std::set<int> second_line;
	for (int x = x0 + 6 * 8; x < x0 + 27 * 8; x++)
		for (int y = y0 + 11 * 8; y < y0 + 12 * 8; y++)
			second_line.insert(a.At(x, y));
	EXPECT_GE(second_line.size(), 6u) << "colours of the second title line";

	double ax, ay, bx, by;
	EXPECT_GT(a.Count(10, 0, 0, C64Picture::WIDTH, C64Picture::HEIGHT, &ax, &ay), 200);
	EXPECT_GT(b.Count(10, 0, 0, C64Picture::WIDTH, C64Picture::HEIGHT, &bx, &by), 200);
	EXPECT_GT(std::abs(bx - ax) + std::abs(by - ay), 20.0) << "the ball stays at " << ax << ", " << ay;

	// Silence before X; then the notes of C major from middle C up, one every 12 frames
	std::vector<int> samples;
	int rate = 0;
	ASSERT_TRUE(read_wav(card.host_dir() + "/out.wav", &samples, &rate));
	double spread;
	strongest_frequency(samples, rate, 3.0, &spread);
	EXPECT_LT(spread, 50.0) << "sound before the program runs";
	std::set<int> notes;
	for (double t = 4.5; t < 9.0; t += 0.24) {
		int f = strongest_frequency(samples, rate, t, &spread);
		EXPECT_GT(spread, 500.0) << "at " << t << " s";
		EXPECT_GE(f, 250) << "at " << t << " s";
		EXPECT_LE(f, 540) << "at " << t << " s";
		notes.insert(f / 10);
	}
	EXPECT_GE(notes.size(), 6u) << "different notes";
}

} // namespace

// A BASIC program of `blocks` disk blocks at $0801: 10 PRINT"AUTOSTARTED", then REM lines
std::vector<uint8> long_program(int blocks)
{
	std::vector<uint8> prg = { 0x01, 0x08 };
	auto add_line = [&](int number, const std::string &text) {
		unsigned next = 0x0801 + unsigned(prg.size() - 2) + 4 + unsigned(text.size()) + 1;
		prg.insert(prg.end(), { uint8(next & 0xff), uint8(next >> 8), uint8(number & 0xff), uint8(number >> 8) });
		prg.insert(prg.end(), text.begin(), text.end());
		prg.push_back(0);
	};
	add_line(10, "\x99\"AUTOSTARTED\"");
	for (int n = 20; prg.size() < size_t(blocks) * 254 - 80; n += 10)
		add_line(n, "\x8f" + std::string(60, 'X'));
	prg.insert(prg.end(), { 0, 0 });
	return prg;
}

// Writes `prg` as the file GAME of an empty image, its blocks alternating between tracks 1 and
// 35, so that the drive moves its head across the disk for every block
void write_scattered_file(const std::string &image, const std::vector<uint8> &prg)
{
	std::vector<uint8> d64(D64_SIZE_35, 0);
	FILE *f = fopen(image.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(fread(d64.data(), 1, d64.size(), f), d64.size());
	fclose(f);
	auto block = [&](int track, int sector) { return d64.data() + (accum_num_sectors[track] + sector) * 256; };
	int blocks = int(prg.size() + 253) / 254;
	for (int b = 0; b < blocks; b++) {
		uint8 *p = block(b % 2 ? 35 : 1, b / 2);
		size_t from = size_t(b) * 254, n = std::min<size_t>(254, prg.size() - from);
		p[0] = b + 1 < blocks ? ((b + 1) % 2 ? 35 : 1) : 0;
		p[1] = b + 1 < blocks ? (b + 1) / 2 : uint8(n + 1);
		memcpy(p + 2, prg.data() + from, n);
	}
	uint8 *entry = block(18, 1) + 2;
	entry[0] = 0x82;
	entry[1] = 1;
	entry[2] = 0;
	memset(entry + 3, 0xa0, 16);
	memcpy(entry + 3, "GAME", 4);
	entry[28] = blocks;
	f = fopen(image.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(fwrite(d64.data(), 1, d64.size(), f), d64.size());
	fclose(f);
}

// A disk image on the command line: RUN is typed once the load has ended, not into the slow
// load of the processor-level drive, which takes keys only between its bytes
TEST_F(HeadlessButtons, AutostartTypesRunWhenTheLoadHasEnded)
{
	ASSERT_TRUE(CreateImageFile("/rd/game.d64"));
	write_scattered_file(card.host_dir() + "/game.d64", long_program(10));
	for (const char *processor_level : { "FALSE", "TRUE" }) {
		SCOPED_TRACE(std::string("processor-level drive ") + processor_level);
		card.WriteFile("Tevro.fpr", std::string("Emul1541Proc = ") + processor_level + "\n");
		run("", 1500, { 1500 }, card.host_dir() + "/game.d64");
		std::string screen = joined(text(1500));
		EXPECT_NE(screen.find("\nAUTOSTARTED\n"), std::string::npos) << screen;
		EXPECT_EQ(screen.find("ERROR"), std::string::npos) << screen;
	}
}
