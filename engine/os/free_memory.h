#pragma once

namespace formlet {

// Gives the memory the allocator holds free back to the system. After a burst of requests the
// allocator keeps the memory of the answers that were queued for many connections at once;
// returning it now and then keeps a program as small after a busy minute as it started.
void ReturnFreeMemory();

}  // namespace formlet
