/*
 * Computes a reference array in a forked process and hands it over through shared pages, without
 * copying it back. The child writes the values and dimensions, stores the state last and exits,
 * which closes its end of a pipe. get() waits for that hang-up, then reads the state and either
 * builds a view over the pages or throws. The object may be inherited by further forks, but only
 * the process that made it stops and reaps the child.
 */
#include "background_reference.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tarvolin/host/interrupt.h"
#include "tarvolin/host/sweep.h"
#include "tarvolin/host/worker_pool.h"

namespace tarvolin::sweep {

namespace {

constexpr std::size_t maxDimensions = 32;
constexpr std::size_t messageBytes = 4096;
// How long a waiter sleeps between looks at the interrupt request.
constexpr int interruptPollMilliseconds = 10;

// Zero is running, the state a fresh Header{} starts in, so a child that dies early leaves it
// behind.
enum class State : std::uint32_t { running = 0, done = 1, failed = 2 };

}  // namespace

// At the start of the shared pages, the values after it.
struct BackgroundReference::Header {
    std::atomic<State> state;
    std::uint32_t complex;
    std::uint32_t dimCount;
    std::uint64_t dims[maxDimensions];
    char message[messageBytes];
};

namespace {

// The values start on a cache line of their own.
constexpr std::size_t valuesOffset = (sizeof(BackgroundReference::Header) + 63) / 64 * 64;

// Cuts the message to 4095 bytes and its terminator. The state is stored last, with release order,
// so a reader that sees failed also sees the whole message.
void fail(BackgroundReference::Header& header, const std::string& message) {
    const std::size_t size = std::min(message.size(), messageBytes - 1);
    std::memcpy(header.message, message.data(), size);
    header.message[size] = '\0';
    header.state.store(State::failed, std::memory_order_release);
}

}  // namespace

// Room for imaginary parts is reserved even if the result proves real, since the pages must exist
// before the fork. The initializers rely on the members' order: capacity_, pages_, then the
// pointers into them.
BackgroundReference::BackgroundReference(Plugin& plugin, const LatticeInputs& inputs,
                                         FrameLength frame)
    : capacity_(haGetNumberOfElements(inputs.data.get())),
      pages_(std::make_shared<AnonymousPages>(valuesOffset + 2 * capacity_ * sizeof(double),
                                              AnonymousPages::Sharing::withForkedChildren)),
      header_(new (pages_->doubles()) Header{}),
      values_(pages_->doubles() + valuesOffset / sizeof(double)),
      owner_(::getpid()) {
    // Under the call lock, which every fork of the host takes, so that no
    // other process is forked holding the write end.
    const PluginCallLock noFork;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    pid_ = forkWorkerProcess();
    if (pid_ < 0) {
        // Saved because close may change errno.
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        ::close(ends[0]);
        try {
            HostArrayPtr reference = computeReference(plugin, inputs, frame);
            const std::size_t elements = haGetNumberOfElements(reference.get());
            const auto dimCount = static_cast<std::size_t>(reference->dimCount);
            // Checked before anything is copied, as a larger result would run past the pages or
            // the dims array.
            if (elements > capacity_ || dimCount > maxDimensions) {
                fail(*header_, "the reference has " + std::to_string(elements) + " elements in " +
                                   std::to_string(dimCount) + " dimensions, where X has " +
                                   std::to_string(capacity_));
            } else {
                std::copy_n(reference->realData, elements, values_);
                header_->complex = haIsComplex(reference.get()) ? 1 : 0;
                if (header_->complex)
                    std::copy_n(reference->imagData, elements, values_ + capacity_);
                header_->dimCount = static_cast<std::uint32_t>(dimCount);
                std::copy_n(haGetDimensions(reference.get()), dimCount, header_->dims);
                header_->state.store(State::done, std::memory_order_release);
            }
        } catch (const std::exception& error) {
            fail(*header_, error.what());
        } catch (...) {
            fail(*header_, "the reference failed with an unknown exception");
        }
        // No destructors or exit handlers: they belong to the process that forked us.
        ::_exit(0);
    }
    ::close(ends[1]);
    // With the parent's write end closed, the child's exit, however it comes, ends the pipe.
    ready_ = ends[0];
}

BackgroundReference::~BackgroundReference() {
    // In a forked copy the pid is not its own child, and killing it would take the reference from
    // everyone else.
    if (::getpid() != owner_) return;
    ::close(ready_);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

const HostArray& BackgroundReference::get() {
    if (view_) return *view_;
    // Nothing is ever written to the pipe: its end is the news.
    for (;;) {
        pollfd polled{ready_, POLLIN, 0};
        const int ready = ::poll(&polled, 1, interruptPollMilliseconds);
        // Looked at before the result, so an interrupt wins even when the reference is ready.
        if (plgInterruptRequested()) throw PluginCallInterrupted();
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // A hang-up counts as ready without being asked for; a timeout or EINTR goes round again.
        if (ready > 0) break;
    }
    // Acquire pairs with the child's release store, making the values and dimensions visible.
    switch (header_->state.load(std::memory_order_acquire)) {
        case State::done:
            break;
        case State::failed:
            throw PluginCallError(header_->message);
        case State::running:
            throw PluginCallError(
                "tarvolin: the process computing the exact reference ended before it was done");
    }
    std::vector<std::size_t> dims(header_->dims, header_->dims + header_->dimCount);
    // The view is given no owner for the pages, so it must not outlive this object.
    view_.reset(haCreateDoubleArrayOver(dims, values_,
                                        header_->complex ? values_ + capacity_ : nullptr, nullptr));
    return *view_;
}

}  // namespace tarvolin::sweep
