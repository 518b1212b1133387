// The serial bus controller and its drives 8 to 11.
#ifndef IEC_H
#define IEC_H

#include "sysdeps.h"

class C64Display;
class Prefs;

// Bus status bytes
enum {
	ST_OK = 0,
	ST_READ_TIMEOUT = 0x02,
	ST_TIMEOUT = 0x03,
	ST_EOF = 0x40,
	ST_NOTPRESENT = 0x80
};

class IEC {
public:
	IEC(C64Display *display);
	~IEC();

	void Reset();
	void NewPrefs(Prefs *prefs);
	void UpdateLEDs();

	uint8 Out(uint8 byte, bool eoi);
	uint8 OutATN(uint8 byte);
	uint8 OutSec(uint8 byte);
	uint8 In(uint8 &byte);
	void SetATN();
	void RelATN();
	void Turnaround();
	void Release();

private:
	C64Display *the_display;
};

#endif
