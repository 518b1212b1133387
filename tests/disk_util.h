// Helpers of the disk image tests: a scratch directory, raw sector access to an image
// file, and an image drive driven the way the bus drives it.
#ifndef DISK_UTIL_H
#define DISK_UTIL_H

#include "1541d64.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef std::vector<uint8> Bytes;

// A fresh memory card for the image files of one test; removed with its files at the end
class ScratchDir {
public:
	ScratchDir();
	~ScratchDir();

	// Path of a file on the card, as the drive opens it
	std::string Path(const std::string &name) const;

	// The same file as the test reaches it on the host
	static std::string HostPath(const std::string &path);

private:
	TestCard card;
	static const ScratchDir *current;
};

// Raw access to an image file (paths as the drive opens them)
FILE *OpenHostFile(const std::string &path, const char *mode);
Bytes ReadFile(const std::string &path);
void WriteFile(const std::string &path, const Bytes &data);
long SectorOffset(int track, int sector, int header_size = 0);
Bytes ReadBlock(const std::string &path, int track, int sector, int header_size = 0);
void WriteBlock(const std::string &path, int track, int sector, const Bytes &block, int header_size = 0);

// PETSCII text as bytes (letters are upper case in both)
Bytes B(const std::string &s);
std::string S(const Bytes &b);

// Drives an image drive the way the bus does
class DriveClient {
public:
	// Channel 15: runs a command and returns the message that follows
	std::string Cmd(const std::string &cmd);
	std::string Cmd(const Bytes &cmd);
	std::string Status();

	// Whole files through channels (0 = load, 1 = save, others as named)
	void Save(const std::string &name, const Bytes &data, int channel = 1);
	Bytes Load(const std::string &name, int channel = 0, uint8 *last_status = nullptr);

	// Reads up to max bytes from an open channel until a status other than 0
	Bytes ReadChannel(int channel, size_t max, uint8 *last_status = nullptr);

	ImageDrive *drive = nullptr;
};

// An image drive on a new empty D64
class DiskTest : public ::testing::Test, public DriveClient {
protected:
	void SetUp() override;
	void TearDown() override;

	void Mount(const std::string &path);
	void Unmount();
	void Fresh();    // a new empty image in place of the old one

	ScratchDir dir;
	std::string image;
};

#endif
