// A sweep's exact reference, computed in a process of its own beside the first
// points instead of before them.
//
// Made before the points' workers are forked: they inherit the memory the
// reference is written into and the read end of a pipe whose only write end the
// reference's process holds, so that the end of the pipe says it is done. A
// worker waits for the reference only when its point's call is over and the
// error is to be measured.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "../runtime/anonymous_pages.h"
#include "tarvolin/host/arrays.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/sweep.h"

namespace tarvolin::sweep {

class BackgroundReference {
  public:
    // Forks the process that computes computeReference(plugin, inputs, frame).
    BackgroundReference(Plugin& plugin, const LatticeInputs& inputs, FrameLength frame = 0);
    // In the process that made it: stops the reference's process if it still
    // runs, and reaps it.
    ~BackgroundReference();
    BackgroundReference(const BackgroundReference&) = delete;
    BackgroundReference& operator=(const BackgroundReference&) = delete;

    // Waits for the reference. PluginCallError with the plug-in's message when
    // its call failed, or saying that its process died; PluginCallInterrupted
    // on an interrupt request.
    const HostArray& get();

    // What the reference's process says about it, at the start of the pages.
    struct Header;

  private:
    std::size_t capacity_;  // elements of Y, X's count
    std::shared_ptr<AnonymousPages> pages_;
    Header* header_;
    double* values_;  // capacity_ real parts, then capacity_ imaginary ones
    int ready_ = -1;  // read end of the pipe
    pid_t pid_ = -1;
    pid_t owner_;
    HostArrayPtr view_;
};

}  // namespace tarvolin::sweep
