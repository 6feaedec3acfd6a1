#pragma once

#include <stdexcept>
#include <string>

#include "formlet/export.h"

namespace formlet {

// Every failure the library raises derives from Error, so callers that run a step
// "with failures ignored" can tell our failures from programming faults if they wish.
class FORMLET_EXPORT Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A system call failed; the message names the call and carries the errno text.
class FORMLET_EXPORT SystemError : public Error {
  public:
    SystemError(const std::string& what, int errorNumber);
    // The errno value of the failed call.
    int errorNumber() const { return errorNumber_; }

  private:
    int errorNumber_;
};

// A late-bound access to a form or control failed: unknown member, refused value.
class FORMLET_EXPORT HostError : public Error {
  public:
    using Error::Error;
};

}  // namespace formlet
