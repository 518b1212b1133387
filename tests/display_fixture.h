// A console with the display set up as at start-up, and a memory card in a fresh host directory.
#ifndef DISPLAY_FIXTURE_H
#define DISPLAY_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "host/console.h"
#include "host/memory_card.h"

class DisplayTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Host path of a file or directory on the card
	std::string card_path(const std::string &name) const;
	void make_file(const std::string &name, size_t bytes = 1) const;
	void make_dir(const std::string &name) const;

	std::string root;
};

#endif
