// Helpers of the disk image tests.
#include "disk_util.h"

#include <cstdio>

// Gives the disk image tests two ways into one image: raw bytes through host files, and channel
// calls on an ImageDrive. Paths under /rd/ are mapped to the host directory of the current
// ScratchDir, kept in this static pointer, so one must exist before raw access to such a path.
// DiskTest creates and mounts the image, and the DriveClient calls need the drive that Mount sets.
const ScratchDir *ScratchDir::current = nullptr;

ScratchDir::ScratchDir()
{
	current = this;
}

ScratchDir::~ScratchDir()
{
	current = nullptr;
}

std::string ScratchDir::Path(const std::string &name) const
{
	return "/rd/" + name;
}

std::string ScratchDir::HostPath(const std::string &path)
{
	// Other paths pass unchanged; "/rd/test.d64" becomes the host directory plus "/test.d64".
	if (current == nullptr || path.compare(0, 4, "/rd/") != 0)
		return path;
	return current->card.host_dir() + "/" + path.substr(4);
}

FILE *OpenHostFile(const std::string &path, const char *mode)
{
	return ::fopen(ScratchDir::HostPath(path).c_str(), mode);
}

Bytes ReadFile(const std::string &path)
{
	Bytes data;
	FILE *f = OpenHostFile(path, "rb");
	if (f == nullptr) {
		ADD_FAILURE() << "cannot read " << path;
		return data;
	}
	uint8 buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		data.insert(data.end(), buf, buf + n);
	fclose(f);
	return data;
}

void WriteFile(const std::string &path, const Bytes &data)
{
	FILE *f = OpenHostFile(path, "wb");
	ASSERT_NE(f, nullptr) << "cannot write " << path;
	if (!data.empty()) {
		ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
	}
	fclose(f);
}

long SectorOffset(int track, int sector, int header_size)
{
	// A table entry of 21 with sector 3 and no header gives 24 * 256 = 6144.
	return header_size + long(accum_num_sectors[track] + sector) * 256;
}

Bytes ReadBlock(const std::string &path, int track, int sector, int header_size)
{
	Bytes data = ReadFile(path);
	long ofs = SectorOffset(track, sector, header_size);
	if (long(data.size()) < ofs + 256) {
		ADD_FAILURE() << "image too short for block " << track << "/" << sector;
		return Bytes(256, 0);
	}
	return Bytes(data.begin() + ofs, data.begin() + ofs + 256);
}

void WriteBlock(const std::string &path, int track, int sector, const Bytes &block, int header_size)
{
	ASSERT_EQ(block.size(), 256u);
	// "rb+" keeps the rest of the image, where "wb" would empty it.
	FILE *f = OpenHostFile(path, "rb+");
	ASSERT_NE(f, nullptr) << "cannot open " << path;
	fseek(f, SectorOffset(track, sector, header_size), SEEK_SET);
	ASSERT_EQ(fwrite(block.data(), 1, 256, f), 256u);
	fclose(f);
}

Bytes B(const std::string &s)
{
	return Bytes(s.begin(), s.end());
}

std::string S(const Bytes &b)
{
	return std::string(b.begin(), b.end());
}

void DiskTest::SetUp()
{
	image = dir.Path("test.d64");
	ASSERT_TRUE(CreateImageFile(image.c_str()));
	Mount(image);
}

void DiskTest::TearDown()
{
	Unmount();
}

void DiskTest::Mount(const std::string &path)
{
	Unmount();
	drive = new ImageDrive(nullptr, path.c_str());
}

void DiskTest::Fresh()
{
	// The old drive goes before its image file is replaced.
	Unmount();
	ASSERT_TRUE(CreateImageFile(image.c_str()));
	Mount(image);
}

void DiskTest::Unmount()
{
	delete drive;
	// Clearing the pointer lets Unmount run again, as Mount calls it even when nothing is mounted.
	drive = nullptr;
}

std::string DriveClient::Status()
{
	std::string msg;
	for (int i = 0; i < 300; i++) {
		uint8 b = 0;
		uint8 st = drive->Read(15, b);
		// The byte that comes with the ending status still counts; only carriage returns are
		// dropped. The loop bound ends a message that never finishes.
		if (b != '\r')
			msg += char(b);
		if (st != ST_OK)
			break;
	}
	return msg;
}

std::string DriveClient::Cmd(const Bytes &cmd)
{
	drive->Open(15, cmd.data(), int(cmd.size()));
	return Status();
}

std::string DriveClient::Cmd(const std::string &cmd)
{
	return Cmd(B(cmd));
}

void DriveClient::Save(const std::string &name, const Bytes &data, int channel)
{
	Bytes n = B(name);
	drive->Open(channel, n.data(), int(n.size()));
	// The last byte carries the end flag; empty data just opens and closes the channel.
	for (size_t i = 0; i < data.size(); i++)
		drive->Write(channel, data[i], i + 1 == data.size());
	drive->Close(channel);
}

Bytes DriveClient::ReadChannel(int channel, size_t max, uint8 *last_status)
{
	Bytes data;
	uint8 st = ST_OK;
	while (data.size() < max) {
		uint8 b = 0;
		st = drive->Read(channel, b);
		// ST_EOF comes with a valid last byte, so it is kept before the loop ends. Stopping at max
		// leaves ST_OK as the last status.
		if (st == ST_OK || st == ST_EOF)
			data.push_back(b);
		if (st != ST_OK)
			break;
	}
	if (last_status)
		*last_status = st;
	return data;
}

Bytes DriveClient::Load(const std::string &name, int channel, uint8 *last_status)
{
	Bytes n = B(name);
	drive->Open(channel, n.data(), int(n.size()));
	Bytes data = ReadChannel(channel, 200000, last_status);
	drive->Close(channel);
	return data;
}
