// Sleep of the console while its lid is closed.
#ifndef SLEEP7_H
#define SLEEP7_H

// Once the lid is closed and the main processor has stopped for it, switches the backlights
// and the sound off and sleeps until the hinge opens; then switches them on again. Returns at
// once while the lid is open or the main processor still runs.
void SleepWhileLidClosed();

#endif
