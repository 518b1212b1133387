// Machine events that record what the bus reports: the last LED states and the problems.
#ifndef BUS_RECORDING_EVENTS_H
#define BUS_RECORDING_EVENTS_H

#include <string>
#include <vector>

#include "MachineEvents.h"

class RecordingEvents : public MachineEvents {
public:
	void ProcessorHalted(Processor, uint8, uint16) override {}
	void DriveLEDsChanged(int led8, int led9, int led10, int led11) override
	{
		led_state[0] = led8;
		led_state[1] = led9;
		led_state[2] = led10;
		led_state[3] = led11;
	}
	void Problem(const char *message) override { problems.push_back(message); }

	int led_state[4] = {};
	std::vector<std::string> problems;
};

#endif
