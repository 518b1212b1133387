// The test memory card with byte-level helpers for drive fixtures.
#ifndef BUS_CARD_DIR_H
#define BUS_CARD_DIR_H

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "harness.h"

class CardDir {
public:
	// Path on the host, for the test's own file access
	std::string host_path(const std::string &name) const { return card.host_dir() + "/" + name; }
	// Path as the drives see it, on the mounted memory card
	std::string card_path(const std::string &name) const { return "/rd/" + name; }

	void write(const std::string &name, const std::vector<uint8_t> &data) const
	{
		card.WriteFile(name, std::string(data.begin(), data.end()));
	}
	std::vector<uint8_t> read(const std::string &name) const
	{
		std::string s = card.ReadFile(name);
		return std::vector<uint8_t>(s.begin(), s.end());
	}
	bool exists(const std::string &name) const
	{
		struct ::stat st;
		return (::stat)(host_path(name).c_str(), &st) == 0;
	}
	void mkdir(const std::string &name) const { (::mkdir)(host_path(name).c_str(), 0755); }

private:
	TestCard card;
};

#endif
