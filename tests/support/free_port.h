#pragma once

namespace formlet::testing {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int FreePort();

}  // namespace formlet::testing
