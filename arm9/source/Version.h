// Program name and version, also shown to C64 programs in the identification area.
#ifndef VERSION_H
#define VERSION_H

#define TEVRO_NAME "Tevro"
#define TEVRO_VERSION_MAJOR 4
#define TEVRO_VERSION_MINOR 2
#define TEVRO_VERSION_STRING "4.2"

#endif
