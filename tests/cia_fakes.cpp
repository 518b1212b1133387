// Stand-ins for the processor, the VIC, the drive processor and the settings, linked instead of the real ones.
#include "cia_fakes.h"

// Shared by all the fakes, so the counts belong to whichever CIAPair was built last.
CIAPartnerLog ThePartnerLog;

Prefs ThePrefs;

Prefs::Prefs()
{
	CIACycles = 63;
	CIAIRQHack = false;
}

MOS6510::MOS6510(MachineEvents *, uint8 *, uint8 *, uint8 *, uint8 *, uint8 *)
{
	interrupt.intr_any = 0;
	nmi_state = false;
}

void MOS6510::GetState(MOS6510State *s)
{
	// State the fakes don't model reads as zero.
	memset(s, 0, sizeof(*s));
	memcpy(s->intr, interrupt.intr, sizeof(s->intr));
	s->nmi_state = nmi_state;
}

void MOS6510::SetState(MOS6510State *s)
{
	memcpy(interrupt.intr, s->intr, sizeof(s->intr));
	nmi_state = s->nmi_state;
}

bool cia_irq_requested(MOS6510 *cpu)
{
	MOS6510State s;
	cpu->GetState(&s);
	return s.intr[INT_CIAIRQ] != 0;
}

bool nmi_requested(MOS6510 *cpu)
{
	MOS6510State s;
	cpu->GetState(&s);
	return s.intr[INT_NMI] != 0;
}

bool nmi_line_held(MOS6510 *cpu)
{
	MOS6510State s;
	cpu->GetState(&s);
	return s.nmi_state;
}

void clear_nmi_request(MOS6510 *cpu)
{
	// Going through the whole state keeps the other requests and nmi_state as they were, so a held
	// NMI line stays held.
	MOS6510State s;
	cpu->GetState(&s);
	s.intr[INT_NMI] = 0;
	cpu->SetState(&s);
}

MOS6569::MOS6569(C64 *, VICOutput *, MOS6510 *, uint8 *, uint8 *, uint8 *) {}

void MOS6569::ChangedVA(uint16 new_va)
{
	ThePartnerLog.va_calls++;
	ThePartnerLog.last_va = new_va;
}

void MOS6569::TriggerLightpen()
{
	ThePartnerLog.lightpen_calls++;
}

MOS6502_1541::MOS6502_1541(MachineEvents *, Job1541 *, uint8 *, uint8 *)
	: TheCIA2(nullptr), IECLines(0xc0), Idle(true), c64_budget(nullptr)
{
}

int MOS6502_1541::run(int &, int)
{
	return 0;
}

void MOS6502_1541::NewATNState()
{
	ThePartnerLog.atn_calls++;
	// Copied at the moment of the call, so a test can tell whether CIA 2 had updated its lines
	// before reporting the change.
	ThePartnerLog.lines_at_atn = TheCIA2->IECLines;
}

void MOS6502_1541::IECInterrupt()
{
	ThePartnerLog.atn_edges++;
}

// Members are built in the header's order, so the CIAs receive partners that already exist.
CIAPair::CIAPair()
	: cpu(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), vic(nullptr, nullptr, &cpu, nullptr, nullptr, nullptr),
	  drive(nullptr, nullptr, nullptr, nullptr), cia1(&cpu, &vic), cia2(&cpu, &vic, &drive)
{
	// NewATNState dereferences this pointer, so it is set before the CIAs are configured and
	// reset.
	drive.TheCIA2 = &cia2;
	Prefs defaults;
	cia1.NewPrefs(&defaults);
	cia2.NewPrefs(&defaults);
	cia1.Reset();
	cia2.Reset();
	// Cleared last, so calls logged during the setup above don't count in a test.
	ThePartnerLog = CIAPartnerLog();
}
