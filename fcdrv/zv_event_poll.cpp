// One poll cycle of the event thread.
#include "zv_event.h"

namespace zv::fcdrv {

// TODO(pending): the port records and their list (the channel work); until
// they come no port is listed, so the thread ends at once.
bool event_ports_listed() { return false; }

// TODO(pending): the port records and the fetch wrapper over the channel.
void poll_all_ports() {}

}  // namespace zv::fcdrv
