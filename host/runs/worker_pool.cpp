#include "tarvolin/host/worker_pool.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <system_error>

#include "tarvolin/host/interrupt.h"
#include "tarvolin/host/loader.h"

namespace tarvolin::sweep {

TaskFailure::TaskFailure(const std::string& message) : std::runtime_error(message) {}
TaskFailure::~TaskFailure() = default;

namespace {

[[noreturn]] void systemFailure(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Whole reads and writes on a stream socket; false on end of stream or error.
bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a dead peer is an error here, not a SIGPIPE.
        ssize_t put = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

enum class Reply : std::uint8_t { done = 0, failed = 1 };

// How long the caller waits for its workers between looks at the interrupt request.
constexpr int interruptPollMilliseconds = 10;

// The worker's side: read an index, run the task, send the result, until the
// caller closes the socket. Never returns.
[[noreturn]] void serve(int fd, const std::function<std::string(std::size_t)>& task) {
    std::uint64_t index = 0;
    while (readAll(fd, &index, sizeof index)) {
        Reply status = Reply::done;
        std::string payload;
        try {
            payload = task(static_cast<std::size_t>(index));
        } catch (const std::exception& error) {
            status = Reply::failed;
            payload = error.what();
        } catch (...) {
            status = Reply::failed;
            payload = "a task failed with an unknown exception";
        }
        std::uint64_t size = payload.size();
        if (!writeAll(fd, &status, sizeof status) || !writeAll(fd, &size, sizeof size) ||
            !writeAll(fd, payload.data(), payload.size())) {
            ::_exit(1);
        }
    }
    // No destructors or exit handlers: they belong to the process that forked us.
    ::_exit(0);
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    bool busy = false;
    std::size_t task = 0;
};

// Owns the workers: whatever ends the run, every worker is stopped and reaped.
class Workers {
  public:
    explicit Workers(const std::function<std::string(std::size_t)>& task) : task_(task) {}
    ~Workers() {
        // Every worker told first and then each reaped, so that they tear
        // their memory down side by side rather than one after another.
        for (Worker& worker : workers_) {
            if (worker.fd >= 0) ::close(worker.fd);
            worker.fd = -1;
            if (worker.pid > 0) ::kill(worker.pid, SIGKILL);
        }
        for (Worker& worker : workers_) stop(worker, 0);
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    std::vector<Worker>& all() { return workers_; }

    Worker& spawn(std::size_t slot) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            systemFailure("socketpair");
        }
        const pid_t pid = forkWorkerProcess();
        if (pid < 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = error;
            systemFailure("fork");
        }
        if (pid == 0) {
            // Only this worker's own end stays open, so that each worker sees
            // the end of its stream when the caller closes it.
            ::close(fds[0]);
            for (const Worker& other : workers_) {
                if (other.fd >= 0) ::close(other.fd);
            }
            serve(fds[1], task_);
        }
        ::close(fds[1]);
        if (slot == workers_.size()) workers_.emplace_back();
        workers_[slot] = Worker{pid, fds[0], false, 0};
        return workers_[slot];
    }

    // Closes the socket (a live worker then exits by itself) and reaps.
    static void stop(Worker& worker, int signal) {
        if (worker.fd >= 0) ::close(worker.fd);
        worker.fd = -1;
        if (worker.pid > 0) {
            if (signal != 0) ::kill(worker.pid, signal);
            int status = 0;
            while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        worker.pid = -1;
    }

  private:
    const std::function<std::string(std::size_t)>& task_;
    std::vector<Worker> workers_;
};

std::string describeDeath(pid_t pid) {
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped != pid) return "ended";
    if (WIFSIGNALED(status)) return std::string("was killed by ") + strsignal(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

std::vector<std::string> runHere(std::size_t count,
                                 const std::function<std::string(std::size_t)>& task,
                                 const WorkerOptions& options) {
    std::vector<std::string> results(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            results[i] = task(i);
        } catch (const PluginCallInterrupted&) {
            throw;
        } catch (const std::exception& error) {
            throw TaskFailure(error.what());
        }
        if (options.progress) options.progress(i + 1, count);
    }
    return results;
}

}  // namespace

pid_t forkWorkerProcess() {
    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    // Forked while no other thread's call is in progress, so that the
    // worker's copies of the quantizers and of the plug-in's state are
    // whole; the child then needs a call lock of its own.
    const PluginCallLock noCallRuns;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        PluginCallLock::renewInForkedChild();
        // A worker never outlives the thread that forked it: killed when
        // that thread ends, however it ends, or at once if it ended before
        // the request was made.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    }
    return pid;
}

unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int cores = CPU_COUNT(&set);
        if (cores > 0) return static_cast<unsigned>(cores);
    }
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::vector<std::string> runTasks(std::size_t count,
                                  const std::function<std::string(std::size_t)>& task,
                                  const WorkerOptions& options) {
    std::size_t jobs = options.jobs == 0 ? availableCores() : options.jobs;
    if (jobs > count) jobs = count;
    if (jobs <= 1) return runHere(count, task, options);

    std::vector<std::string> results(count);
    std::vector<unsigned> deaths(count, 0);
    std::deque<std::size_t> pending;
    for (std::size_t i = 0; i < count; ++i) pending.push_back(i);
    std::size_t done = 0;

    Workers workers(task);
    for (std::size_t slot = 0; slot < jobs; ++slot) workers.spawn(slot);

    auto hand = [&](Worker& worker) {
        while (!pending.empty()) {
            std::uint64_t index = pending.front();
            if (writeAll(worker.fd, &index, sizeof index)) {
                pending.pop_front();
                worker.busy = true;
                worker.task = static_cast<std::size_t>(index);
                return;
            }
            // It died while idle: a new one takes its place.
            Workers::stop(worker, SIGKILL);
            std::size_t slot = static_cast<std::size_t>(&worker - workers.all().data());
            workers.spawn(slot);
        }
    };

    std::vector<pollfd> polled;
    std::vector<std::size_t> slots;
    while (done < count) {
        for (Worker& worker : workers.all()) {
            if (!worker.busy) hand(worker);
        }
        polled.clear();
        slots.clear();
        for (std::size_t slot = 0; slot < workers.all().size(); ++slot) {
            if (!workers.all()[slot].busy) continue;
            polled.push_back({workers.all()[slot].fd, POLLIN, 0});
            slots.push_back(slot);
        }
        // In slices, so that an interrupt request (Ctrl-C, or a caller giving
        // up) stops the run within a few milliseconds, the workers with it.
        const int ready = ::poll(polled.data(), polled.size(), interruptPollMilliseconds);
        if (plgInterruptRequested()) throw PluginCallInterrupted();
        if (ready < 0) {
            if (errno == EINTR) continue;
            systemFailure("poll");
        }
        for (std::size_t p = 0; p < polled.size(); ++p) {
            if (polled[p].revents == 0) continue;
            Worker& worker = workers.all()[slots[p]];
            Reply status{};
            std::uint64_t size = 0;
            std::string payload;
            bool whole = readAll(worker.fd, &status, sizeof status) &&
                         readAll(worker.fd, &size, sizeof size);
            if (whole) {
                payload.resize(static_cast<std::size_t>(size));
                whole = readAll(worker.fd, payload.data(), payload.size());
            }
            if (!whole) {
                // The worker died: its task goes back to the front of the queue.
                ::close(worker.fd);
                worker.fd = -1;
                std::string how = describeDeath(worker.pid);
                worker.pid = -1;
                std::size_t lost = worker.task;
                worker.busy = false;
                if (++deaths[lost] >= maxWorkerDeathsPerTask) {
                    throw TaskFailure("task " + std::to_string(lost) + ": its worker " + how +
                                      ", " + std::to_string(deaths[lost]) + " times");
                }
                pending.push_front(lost);
                workers.spawn(slots[p]);
                continue;
            }
            worker.busy = false;
            if (status == Reply::failed) throw TaskFailure(payload);
            results[worker.task] = std::move(payload);
            ++done;
            if (options.progress) options.progress(done, count);
        }
    }
    return results;
}

}  // namespace tarvolin::sweep
