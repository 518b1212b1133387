// Fuzz target: the image parser and the image drive's channels and command channel.
//
// Input: one byte selects the image (0: a 16-bit length and that many bytes are the whole file;
// 1..5: a formatted D64 of 35 tracks, with error bytes, of 40 tracks, with its ID
// at the end, or an X64), then for 1..5 a patch count and patches (sector index,
// offset, length, bytes) applied to that image, then a script of drive operations.
#include "1541d64.h"
#include "host/memory_card.h"

#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8> Bytes;

class Input {
public:
	Input(const uint8 *d, size_t n) : data(d), size(n), pos(0) {}

	bool empty() const { return pos >= size; }
	uint8 byte() { return pos < size ? data[pos++] : 0; }
	Bytes bytes(size_t n)
	{
		if (n > size - pos)
			n = size - pos;
		Bytes b(data + pos, data + pos + n);
		pos += n;
		return b;
	}
	Bytes rest() { return bytes(size - pos); }

private:
	const uint8 *data;
	size_t size, pos;
};

// The image lies on a memory card mounted from a scratch directory: the drive opens it
// through the card, the target writes and reads it on the host
struct Card {
	Card()
	{
		char templ[] = "/tmp/tevro-fuzz-XXXXXX";
		const char *d = mkdtemp(templ);
		if (d == nullptr)
			abort();
		host_dir = d;
		host::TheMemoryCard.Configure(host_dir);
		if (!host::TheMemoryCard.Mount())
			abort();
	}

	~Card()
	{
		host::TheMemoryCard.Unmount();
		std::remove((host_dir + "/fuzz.img").c_str());
		rmdir(host_dir.c_str());
	}

	std::string host_dir;
};

const Card &card()
{
	static const Card c;
	return c;
}

const char *const IMAGE = "/rd/fuzz.img";

std::string host_image()
{
	return card().host_dir + "/fuzz.img";
}

void write_file(const Bytes &data)
{
	FILE *f = fopen(host_image().c_str(), "wb");
	if (f == nullptr)
		abort();
	if (!data.empty())
		fwrite(data.data(), 1, data.size(), f);
	fclose(f);
}

Bytes read_file()
{
	Bytes data;
	FILE *f = fopen(host_image().c_str(), "rb");
	if (f == nullptr)
		abort();
	uint8 buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		data.insert(data.end(), buf, buf + n);
	fclose(f);
	return data;
}

// A freshly formatted 35-track D64 with a few files, made once
const Bytes &template_image()
{
	static Bytes image;
	if (image.empty()) {
		card();
		if (!CreateImageFile(IMAGE))
			abort();
		ImageDrive drive(nullptr, IMAGE);
		const char *names[] = {"PROG", "DATA,S,W", "TEXT,U,W"};
		for (int i = 0; i < 3; i++) {
			const uint8 *name = reinterpret_cast<const uint8 *>(names[i]);
			drive.Open(2, name, int(strlen(names[i])));
			for (int j = 0; j < 300 * (i + 1); j++)
				drive.Write(2, uint8(j), false);
			drive.Close(2);
		}
		drive.Close(15);
		image = read_file();
	}
	return image;
}

Bytes make_image(Input &in)
{
	int kind = in.byte() % 6;
	if (kind == 0) {
		int len = in.byte() | (in.byte() << 8);
		return in.bytes(len);
	}

	Bytes image = template_image();
	int header = 0, sectors = NUM_SECTORS_35;
	switch (kind) {
		case 2:
			image.resize(D64_SIZE_35_ERR, 1);
			break;
		case 3:
			image.resize(D64_SIZE_40, 0);
			sectors = NUM_SECTORS_40;
			break;
		case 4:
			image.push_back('X');
			image.push_back('Y');
			break;
		case 5: {
			Bytes h(X64_HEADER_SIZE, 0);
			const uint8 sig[] = {0x43, 0x15, 0x41, 0x64, 0x01, 0x02};
			memcpy(h.data(), sig, sizeof(sig));
			h[7] = NUM_TRACKS_35;
			image.insert(image.begin(), h.begin(), h.end());
			header = X64_HEADER_SIZE;
			break;
		}
	}

	int patches = in.byte() % 16;
	for (int i = 0; i < patches; i++) {
		int sector = (in.byte() | (in.byte() << 8)) % (sectors + 1);
		int offset = in.byte();
		Bytes b = in.bytes(in.byte() % 64);
		size_t at = header + size_t(sector) * SECTOR_SIZE + offset;
		for (size_t j = 0; j < b.size() && at + j < image.size(); j++)
			image[at + j] = b[j];
	}
	return image;
}

void run_script(ImageDrive &drive, Input &in)
{
	for (int ops = 0; ops < 200 && !in.empty(); ops++) {
		uint8 op = in.byte();
		int channel = in.byte() % 18;
		uint8 b;
		switch (op % 8) {
			case 0: {
				Bytes name = in.bytes(in.byte() % 40);
				drive.Open(channel % 16, name.data(), int(name.size()));
				break;
			}
			case 1: {
				int n = in.byte() * 4;
				for (int i = 0; i < n && drive.Read(channel, b) == ST_OK; i++) {
				}
				break;
			}
			case 2: {
				int n = in.byte() * 2;
				uint8 v = in.byte();
				for (int i = 0; i < n; i++)
					drive.Write(channel, uint8(v + i), i + 1 == n);
				break;
			}
			case 3:
				drive.Close(channel);
				break;
			case 4: {
				Bytes cmd = in.bytes(in.byte() % 64);
				drive.Open(15, cmd.data(), int(cmd.size()));
				break;
			}
			case 5: {
				Bytes cmd = in.bytes(in.byte() % 70);
				for (size_t i = 0; i < cmd.size(); i++)
					drive.Write(15, cmd[i], i + 1 == cmd.size());
				break;
			}
			case 6:
				drive.Reset();
				break;
			case 7: {
				std::vector<c64_dir_entry> v;
				ReadImageDirectory(IMAGE, v);
				break;
			}
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8 *data, size_t size)
{
	template_image();
	Input in(data, size);
	Bytes image = make_image(in);
	write_file(image);

	uint8 header[64] = {0};
	if (!image.empty())
		memcpy(header, image.data(), image.size() < 64 ? image.size() : 64);
	IsImageFile(IMAGE, header, long(image.size()));

	ImageDrive drive(nullptr, IMAGE);
	if (drive.Ready) {
		std::vector<c64_dir_entry> v;
		ReadImageDirectory(IMAGE, v);
	}
	run_script(drive, in);
	return 0;
}
