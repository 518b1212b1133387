// File browser on the text console, and the one-line user messages.
#ifndef FILE_H
#define FILE_H

char *dotextmenu();
long ShowRequester(const char *a, const char *b, const char *c = nullptr);

#endif
