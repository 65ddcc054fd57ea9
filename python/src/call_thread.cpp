#include "call_thread.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <tarvolin/host/interrupt.h>
#include <tarvolin/host/loader.h>
#include <tarvolin/host/quantizer_checkpoint.h>

namespace tarvolin::python {
namespace {

// The call threads that exist, and whether the interpreter is exiting. Never
// destroyed: parked threads still refer to it while the process ends.
struct CallThreads {
    std::mutex mutex;
    std::condition_variable none;
    std::size_t running = 0;
    bool closing = false;
};

CallThreads& callThreads() {
    static auto* threads = new CallThreads;
    return *threads;
}

bool closing() {
    CallThreads& threads = callThreads();
    const std::lock_guard<std::mutex> guard(threads.mutex);
    return threads.closing;
}

// The registration of one call thread, from before it starts to its end.
struct Registered {
    Registered() {
        CallThreads& threads = callThreads();
        const std::lock_guard<std::mutex> guard(threads.mutex);
        ++threads.running;
    }
    ~Registered() {
        CallThreads& threads = callThreads();
        const std::lock_guard<std::mutex> guard(threads.mutex);
        if (--threads.running == 0) threads.none.notify_all();
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
};

// A waiting thread whose call ended while the interpreter exits never takes
// the GIL again: taking it would end the thread in the middle of this code.
[[noreturn]] void parkUntilExit() {
    while (true) ::pause();
}

class CallThread {
  public:
    CallThread(const std::function<void()>& work, std::span<const HostArray* const> quantizers)
        : state_(std::make_shared<State>()) {
        auto registered = std::make_shared<Registered>();
        thread_ = std::thread(&CallThread::run, state_, work,
                              std::vector<const HostArray*>(quantizers.begin(), quantizers.end()),
                              std::move(registered));
    }

    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Reached on the way out of an error of the waiting thread's own, with the
    // GIL or without it; the call needs no GIL to end.
    ~CallThread() {
        if (thread_.joinable()) stop();
    }

    // Waits for the work; see runCallWork.
    void wait() {
        using namespace std::chrono_literals;
        while (true) {
            // Saved and restored by hand, not by a guard's destructor: at
            // interpreter exit, taking the GIL back ends a daemon thread by
            // unwinding it, which no destructor may be in the middle of.
            PyThreadState* const saved = PyEval_SaveThread();
            bool finished = false;
            {
                std::unique_lock<std::mutex> guard(state_->mutex);
                finished =
                    state_->changed.wait_for(guard, 10ms, [this] { return state_->finished; });
            }
            if (finished && closing()) parkUntilExit();
            PyEval_RestoreThread(saved);
            if (finished) break;
            if (PyErr_CheckSignals() != 0) {
                py::error_already_set raised;
                PyThreadState* const stopping = PyEval_SaveThread();
                stop();
                PyEval_RestoreThread(stopping);
                throw raised;
            }
        }
        thread_.join();
        if (state_->failure) std::rethrow_exception(state_->failure);
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;    // the work holds the plug-in lock
        bool abandoned = false;  // given up before it started
        bool interrupted = false;
        bool finished = false;
        std::exception_ptr failure;
    };

    // Work that still waits for another call to end is given up at once, as it
    // never touches its inputs; work in progress is interrupted and waited for.
    void stop() {
        std::unique_lock<std::mutex> guard(state_->mutex);
        if (!state_->started) {
            state_->abandoned = true;
            guard.unlock();
            thread_.detach();
            return;
        }
        if (!state_->finished) {
            // The call in progress is this one: it holds the plug-in lock until
            // it has cleared the request again.
            requestInterrupt();
            state_->interrupted = true;
        }
        state_->changed.wait(guard, [this] { return state_->finished; });
        guard.unlock();
        thread_.join();
    }

    static void run(const std::shared_ptr<State>& state, const std::function<void()>& work,
                    const std::vector<const HostArray*>& quantizers,
                    const std::shared_ptr<Registered>& /*registered*/) {
        const PluginCallLock lock;
        {
            const std::lock_guard<std::mutex> guard(state->mutex);
            if (state->abandoned) return;
            state->started = true;
        }
        std::exception_ptr failure;
        if (closing()) {
            failure = std::make_exception_ptr(PluginCallInterrupted());
        } else {
            const QuantizerCheckpoint before(quantizers);
            try {
                work();
            } catch (const PluginCallInterrupted&) {
                before.restore();
                failure = std::current_exception();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        const std::lock_guard<std::mutex> guard(state->mutex);
        if (state->interrupted) clearInterrupt();
        state->failure = failure;
        state->finished = true;
        state->changed.notify_all();
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace

Plugin& hostedPlugin(Structure structure) {
    static std::array<std::unique_ptr<Plugin>, structureNames.size()> loaded;
    std::unique_ptr<Plugin>& plugin = loaded[static_cast<std::size_t>(structure)];
    if (!plugin) plugin = std::make_unique<Plugin>(defaultPluginPath(structure));
    return *plugin;
}

void runCallWork(const std::function<void()>& work, std::span<const HostArray* const> quantizers) {
    CallThread(work, quantizers).wait();
}

void stopCallsAtExit(py::module_& module) {
    module.def("_stop_calls", [] {
        py::gil_scoped_release released;
        CallThreads& threads = callThreads();
        std::unique_lock<std::mutex> guard(threads.mutex);
        threads.closing = true;
        // Stands from now on, so that every call still to come is refused too.
        requestInterrupt();
        threads.none.wait(guard, [&] { return threads.running == 0; });
    });
    py::module_::import("atexit").attr("register")(module.attr("_stop_calls"));
}

}  // namespace tarvolin::python
