// One-line user messages on the text console.
#include "file.h"

#include <cstdio>

long ShowRequester(const char *a, const char *b, const char *)
{
	printf("%s: %s\n", a, b);
	return 1;
}

// Stand-in until the browser lands: no file is chosen
char *dotextmenu()
{
	static char path[] = "/rd/";
	return path;
}
