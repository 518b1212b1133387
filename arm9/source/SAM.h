// The machine-code monitor on the standard input and output streams.
#ifndef SAM_H
#define SAM_H

class C64;

// Runs the monitor on the machine, which stands still meanwhile, until "x" or the end of the input
void SAM(C64 *the_c64);

#endif
