// Temporary memory card interface (replaced by the console layer).
#ifndef FAT_H
#define FAT_H

#include <cstdio>
#include <unistd.h>

bool fatInitDefault();

#endif
