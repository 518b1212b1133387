// A stand-in for the machine that records what chips and drives report to it.
#ifndef TESTS_EVENTS_LOG_H
#define TESTS_EVENTS_LOG_H

#include <string>
#include <vector>

#include "MachineEvents.h"

struct EventsLog : MachineEvents {
	struct Halt {
		Processor which;
		uint8 opcode;
		uint16 address;
	};
	std::vector<Halt> halts;
	int led_state[4] = {};
	std::vector<std::string> problems;

	void ProcessorHalted(Processor which, uint8 opcode, uint16 address) override
	{
		halts.push_back({ which, opcode, address });
	}
	void DriveLEDsChanged(int led8, int led9, int led10, int led11) override
	{
		led_state[0] = led8;
		led_state[1] = led9;
		led_state[2] = led10;
		led_state[3] = led11;
	}
	void Problem(const char *message) override { problems.push_back(message); }
};

#endif
