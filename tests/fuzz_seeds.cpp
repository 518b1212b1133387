// Writes seed inputs for the bus fuzz targets: small archives of each format and some commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "bus_archives.h"

static void write(const std::string &path, const Bytes &b)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return;
	fwrite(b.data(), 1, b.size(), f);
	fclose(f);
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s ARCHIVE_DIR COMMAND_DIR\n", argv[0]);
		return 1;
	}
	std::string arch = argv[1], cmd = argv[2];
	std::vector<ArchFile> files = {{"PROG", 0x0801, program_bytes(300, 1)}, {"DATA", 0x1000, program_bytes(20, 2), 'S'}};
	write(arch + "/seed.t64", make_t64("FUZZ TAPE", files));
	write(arch + "/seed.lnx", make_lynx(files));
	write(arch + "/seed.p00", make_p00("PROG", with_load_address(files[0])));

	// The first byte of each command stands apart from its text. A literal is split where the text
	// would go on with a hex digit, because \x takes every hex digit that follows: "\x0fC0" would
	// be read as a single escape.
	const char *commands[] = {"\x0fI", "\x0fV", "\x0fR0:NEW=PROG", "\x0f" "C0:X=A,B", "\x0fS0:PROG", "\x0f" "B-R 2 0 18 0",
	                          "\x0fU1:2 0 18 0", "\x0fUJ", "\x0fM-R\x01\x02\x03", "\x0fM-W\x01\x02\x03" "ABC", "\x0fN0:D,ID",
	                          "\x00PROG", "\x02GAME,S,W", "\x00$0:P*", "\x03#", "\x02LOG,L,\x40"};
	int n = 0;
	for (const char *c : commands) {
		// With a zero first byte strlen(c) would be 0, so the length is counted from the second
		// byte on: "\x00PROG" gives 1 + 4 = 5 bytes, "\x0fI" gives 2.
		std::string s(c, c[0] == 0 ? 1 + strlen(c + 1) : strlen(c));
		write(cmd + "/seed" + std::to_string(n++), Bytes(s.begin(), s.end()));
	}
	return 0;
}
