// The serial bus controller (stand-in until the drives land: no device answers).
#include "IEC.h"

IEC::IEC(C64Display *display) : the_display(display) {}

IEC::~IEC() {}

void IEC::Reset() {}

void IEC::NewPrefs(Prefs *) {}

void IEC::UpdateLEDs() {}

uint8 IEC::Out(uint8, bool)
{
	return ST_NOTPRESENT;
}

uint8 IEC::OutATN(uint8)
{
	return ST_NOTPRESENT;
}

uint8 IEC::OutSec(uint8)
{
	return ST_NOTPRESENT;
}

uint8 IEC::In(uint8 &byte)
{
	byte = 0;
	return ST_NOTPRESENT;
}

void IEC::SetATN() {}

void IEC::RelATN() {}

void IEC::Turnaround() {}

void IEC::Release() {}
