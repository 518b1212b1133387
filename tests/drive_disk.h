// D64 images built in memory for the drive tests: a formatted disk with files on it.
#ifndef TESTS_DRIVE_DISK_H
#define TESTS_DRIVE_DISK_H

#include <string>
#include <vector>

#include "sysdeps.h"

typedef std::vector<uint8> Bytes;

const int D64_TRACKS = 35;
const long D64_SIZE = 174848;

int SectorsOf(int track);
long SectorOffset(int track, int sector);

class TestDisk {
public:
	// An empty disk: BAM with every block free but the two of the directory, empty directory.
	TestDisk(const std::string &name, const std::string &id);

	// Writes a closed PRG file; its blocks are taken from track 1 upward, sector by sector.
	void AddFile(const std::string &name, const Bytes &contents);

	uint8 *Block(int track, int sector) { return &image[SectorOffset(track, sector)]; }
	std::string Contents() const { return std::string(image.begin(), image.end()); }

	Bytes image;

private:
	void allocate(int track, int sector);
	int next_track = 1, next_sector = 0;
};

// Reads the file `name` of a D64 image by following its directory entry and block chain;
// empty when it is not there.
Bytes ReadFileFromImage(const std::string &image, const std::string &name);

#endif
