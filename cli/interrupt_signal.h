// Ctrl-C for the command. SIGINT does not kill the process: it asks the plug-in
// call in progress to stop (the host's interrupt request), and the command
// stops at its next check, unwinds (removing whatever it has staged) and exits
// with exitInterrupted.
#pragma once

#include <stdexcept>

namespace tarvolin::cli {

// 128 + SIGINT, the status a shell reports for a job that Ctrl-C ended.
inline constexpr int exitInterrupted = 130;

class Interrupted : public std::runtime_error {
  public:
    Interrupted();
};

// Installs the SIGINT handler. A second SIGINT ends the process at once, for a
// user who does not want to wait for the command to stop.
void stopOnInterrupt();

// Throws Interrupted once a SIGINT has arrived.
void throwIfInterrupted();

}  // namespace tarvolin::cli
