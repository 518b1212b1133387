// Console reset, memory card directory and the display's start-up state for each test.
#include "display_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Display.h"
#include "file.h"
#include "host/stdout_redirect.h"

void DisplayTest::SetUp()
{
	// The programs' output goes to the text console (and a copy to standard error)
	static bool redirected = false;
	if (!redirected) {
		host::RedirectStdout();
		redirected = true;
	}

	char tmpl[] = "/tmp/tevro-display-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	root = tmpl;

	host::TheConsole.Reset(host::ClockMode::Virtual);
	host::TheMemoryCard.Configure(root);

	// Start-up state of the display and browser globals
	memset(keystate, 0, sizeof(keystate));
	ThePen.down = false;
	TheKeyboardPicture = KeyboardPicture::Plain;
	c64_key = -1;
	lastc64key = -1;
	for (int &key : latched_key)
		key = -1;
	freeFileList();
	fileName[0] = 0;
	cursorLine = LIST_FIRST_ROW;
	scrollPos = 0;
	scrollDelay = 0;
	choosingfile = 2;
	menufirsttime = 0;
	free(bufmem);
	bufmem = nullptr;

	ASSERT_TRUE(init_graphics());
}

void DisplayTest::TearDown()
{
	host::TheConsole.SetFrameListener(nullptr);
	freeFileList();
	std::filesystem::remove_all(root);
}

std::string DisplayTest::card_path(const std::string &name) const
{
	return root + "/" + name;
}

void DisplayTest::make_file(const std::string &name, size_t bytes) const
{
	std::string path = card_path(name);
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	for (size_t i = 0; i < bytes; i++)
		fputc(0, f);
	fclose(f);
}

void DisplayTest::make_dir(const std::string &name) const
{
	ASSERT_TRUE(std::filesystem::create_directory(card_path(name)));
}
