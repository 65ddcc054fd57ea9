// The error of a wrong command line or an unreadable input: the command reports
// its message and exits with status 2, before anything is written.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvolin::cli {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tarvolin::cli
