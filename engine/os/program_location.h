#pragma once

#include <string>

namespace formlet {

// The directory that holds the running program's executable, without a trailing "/".
std::string ExecutableDirectory();

}  // namespace formlet
