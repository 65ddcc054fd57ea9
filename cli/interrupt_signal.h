// Ctrl-C for the command. SIGINT does not kill the process: it asks the plug-in
// call in progress to stop (the host's interrupt request), and the command
// stops at its next check, unwinds (removing whatever it has staged) and exits
// with 128 plus the signal's number. SIGTERM and SIGHUP (a closed terminal)
// stop it the same way, so that no signal a user or a job system sends leaves
// staged files behind.
#pragma once

#include <stdexcept>

namespace tarvolin::cli {

// 128 + SIGINT, the status a shell reports for a job that Ctrl-C ended.
inline constexpr int exitInterrupted = 130;

class Interrupted : public std::runtime_error {
  public:
    Interrupted();
};

// Installs the handler of SIGINT, SIGTERM and SIGHUP. A second such signal
// ends the process at once, for a user who does not want to wait for the
// command to stop.
void stopOnInterrupt();

// The status to exit with once Interrupted was thrown: 128 plus the number of
// the signal that stopped the command (exitInterrupted for Ctrl-C).
int interruptedExitStatus();

// Throws Interrupted once a SIGINT has arrived.
void throwIfInterrupted();

}  // namespace tarvolin::cli
