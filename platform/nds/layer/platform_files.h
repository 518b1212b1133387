// Files on the console itself: the C library's own stdio, stat, chdir, getcwd and mkdir reach
// the RAM disk through the layer's system calls, so nothing is redirected.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
