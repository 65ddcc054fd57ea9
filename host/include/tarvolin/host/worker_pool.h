// Independent tasks run in worker processes.
//
// Each worker is a fork of the calling process, so it starts with everything the
// caller had made (the inputs, a loaded plug-in) and nothing goes to it but a
// task's index. Processes rather than threads: the plug-in keeps process-wide
// state (its quantizer slots, the number library's defaults) for the length of a
// call, so two calls must never share a process at the same time.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/platform/api.h"

namespace tarvolin::sweep {

// A task ended with an error; what() is the task's own message.
class TARVOLIN_API TaskFailure : public std::runtime_error {
  public:
    explicit TaskFailure(const std::string& message);
    ~TaskFailure() override;
};

// A task whose worker died this many times is given up: a TaskFailure.
inline constexpr unsigned maxWorkerDeathsPerTask = 3;

struct WorkerOptions {
    unsigned jobs = 0;  // worker processes; 0: one per core this process may use
    // Called in the calling process after each task that finished.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// fork() as runTasks forks its workers: holding the plug-in call lock, the
// child's lock renewed, the child killed when the calling thread ends; -1
// with errno set when no process could be made. A child must leave by _exit.
TARVOLIN_API pid_t forkWorkerProcess();

// The cores this process may run on.
TARVOLIN_API unsigned availableCores();

// Calls task(i) for every i in [0, count) and returns the results in index order.
// With one job (or one task) the tasks run in this process, one after another;
// otherwise in min(jobs, count) workers, each taking the next task when it is
// done. The first task that throws ends the run: the workers are stopped and
// TaskFailure carries the exception's message. A worker that dies (a signal, an
// exit) is replaced and its task runs again in another worker. An interrupt
// request (tarvolin/host/interrupt.h) ends the run within milliseconds with
// PluginCallInterrupted, the workers killed. Workers are forked holding the
// plug-in call lock (so never while another thread's call is in progress)
// and are killed when the thread that forked them ends.
TARVOLIN_API std::vector<std::string> runTasks(std::size_t count,
                                               const std::function<std::string(std::size_t)>& task,
                                               const WorkerOptions& options);

}  // namespace tarvolin::sweep
