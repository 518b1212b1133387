// Compile-time check: a standard header included after fat.h must not take its redirection away.
#include <fat.h>

#include <cstdio>

#ifndef fopen
#error "fat.h: the fopen redirection is lost when <cstdio> follows it"
#endif
