#pragma once

#include <functional>
#include <string>
#include <vector>

namespace formlet::testing {

// The lines standard error receives while `step` runs with FORMLET_TRACE=1 and the trace that
// setting asks for installed, as the process's engine installs it: every failure passed over
// is one of them. The trace installed before and the variable are put back afterwards.
std::vector<std::string> TraceLinesOf(const std::function<void()>& step);

}  // namespace formlet::testing
