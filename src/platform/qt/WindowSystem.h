// Talking to the window system outside the event loop.
#pragma once

namespace dbcs {

// Sends the requests made so far (a new cursor, say) to the window system at
// once, without running any event: keys and other events that wait stay
// queued, in order, for the event loop. Does nothing where there is nothing
// to send or no way to send it.
void FlushWindowSystemRequests();

}  // namespace dbcs
