/*
 * Carries words both ways between the two sides: Send appends to the other side's queue and
 * Receive takes from one's own, while Send and WriteControl return a mask of the receive interrupt
 * that became due.
 */
#include "host/ipc_fifo.h"

#include "nds/registers.h"

namespace host {

void IpcFifo::Reset()
{
    queue[0] = Queue();
    queue[1] = Queue();
    sides[0] = Side();
    sides[1] = Side();
}

u16 IpcFifo::ReadControl(int side) const
{
    const Queue &send = queue[1 - side];
    const Queue &recv = queue[side];
    u16 v = sides[side].control;
    if (send.count == 0)
        v |= IPC_FIFO_SEND_EMPTY;
    if (send.count == DEPTH)
        v |= IPC_FIFO_SEND_FULL;
    if (recv.count == 0)
        v |= IPC_FIFO_RECV_EMPTY;
    if (recv.count == DEPTH)
        v |= IPC_FIFO_RECV_FULL;
    if (sides[side].error)
        v |= IPC_FIFO_ERROR;
    return v;
}

u32 IpcFifo::receive_irq_if_due(int side) const
{
    return (sides[side].control & IPC_FIFO_RECV_IRQ) && queue[side].count > 0 ? 1u << side : 0;
}

u32 IpcFifo::WriteControl(int side, u16 value)
{
    Side &s = sides[side];
    bool had_recv_irq = s.control & IPC_FIFO_RECV_IRQ;
    s.control = value & (IPC_FIFO_SEND_IRQ | IPC_FIFO_RECV_IRQ | IPC_FIFO_ENABLE);
    if (value & IPC_FIFO_SEND_CLEAR)
        queue[1 - side] = Queue();
    if (value & IPC_FIFO_ERROR)
        s.error = false;
    // Switching the enable on with words already waiting makes the interrupt due; writing it again
    // while on does not.
    return had_recv_irq ? 0 : receive_irq_if_due(side);
}

u32 IpcFifo::Send(int side, u32 word)
{
    if (!(sides[side].control & IPC_FIFO_ENABLE))
        return 0;
    Queue &q = queue[1 - side];
    if (q.count == DEPTH) {
        sides[side].error = true;
        return 0;
    }
    // The queue is a ring: with head 14 and 5 words held, the next goes to (14 + 5) % 16 = 3.
    q.word[(q.head + q.count) % DEPTH] = word;
    q.count++;
    // A word joining others signals nothing, so a receiver that leaves words behind gets no new
    // signal from Send.
    return q.count == 1 ? receive_irq_if_due(1 - side) : 0;
}

u32 IpcFifo::Receive(int side)
{
    Side &s = sides[side];
    Queue &q = queue[side];
    // While disabled, the last word is repeated and nothing leaves the queue.
    if (!(s.control & IPC_FIFO_ENABLE))
        return s.last;
    if (q.count == 0) {
        s.error = true;
        return s.last;
    }
    s.last = q.word[q.head];
    q.head = (q.head + 1) % DEPTH;
    q.count--;
    return s.last;
}

}  // namespace host
