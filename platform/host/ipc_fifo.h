// The inter-processor FIFO: two 16-word queues, one per direction, and the
// control register of each side.
#pragma once

#include "nds/types.h"

namespace host {

class IpcFifo {
public:
    static constexpr int DEPTH = 16;

    void Reset();

    // side: 0 = ARM9, 1 = ARM7. The results say which side's receive
    // interrupt (bit per side) becomes due.
    u16 ReadControl(int side) const;
    u32 WriteControl(int side, u16 value);
    u32 Send(int side, u32 word);
    u32 Receive(int side);

private:
    struct Queue {
        u32 word[DEPTH];
        int head = 0;
        int count = 0;
    };
    struct Side {
        u16 control = 0;   // interrupt enables, enable bit
        bool error = false;
        u32 last = 0;      // last word received
    };

    u32 receive_irq_if_due(int side) const;

    Queue queue[2];   // queue[s]: words for side s
    Side sides[2];
};

}  // namespace host
