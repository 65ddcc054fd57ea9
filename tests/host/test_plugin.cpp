// A minimal plug-in for the loader tests: it stores outputs and fails on request.
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "tarvolin/platform/interrupt.h"
#include "tarvolin/platform/plugin.h"
#include "test_plugin_actions.h"

namespace {

// Returns a new array that nothing here releases: once stored in an output slot, it is the
// loader's to keep or free.
HostArray* scalar(double value) {
    HostArray* array = haCreateDoubleMatrix(1, 1, haReal);
    array->realData[0] = value;
    return array;
}

void storeFirstTwo(HostArray* outputs[]) {
    outputs[0] = scalar(1.0);
    outputs[1] = scalar(2.0);
}

// Atomic, so that the count stays right even if calls do overlap, which is the very case it has to
// report.
std::atomic<int> callsInside{0};

// Compares the count on entry with the count on leaving. If another call enters during the sleep,
// this one sees 1 and then 2 and returns 2; a call that stays alone returns 1.
int overlapSeen() {
    const int inside = ++callsInside;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The postfix form yields the count before this call is taken off it.
    const int after = callsInside--;
    return inside > after ? inside : after;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void plgFunction(int outputCount,
                                                                   HostArray* outputs[],
                                                                   int inputCount,
                                                                   const HostArray* inputs[]) {
    switch (static_cast<TestPluginAction>(static_cast<int>(inputs[0]->realData[0]))) {
        case TestPluginAction::storeThree:
            // Fills every slot regardless of outputCount, so the loader has surplus outputs to
            // release.
            for (int slot = 0; slot < plgOutputSlots; ++slot) outputs[slot] = scalar(slot + 1.0);
            return;
        case TestPluginAction::failWithHostError:
            storeFirstTwo(outputs);
            // Leaves by throwing, so control does not run on into the next case.
            plgErrMsgTxt(testPluginHostMessage);
        case TestPluginAction::failOutOfMemory:
            storeFirstTwo(outputs);
            throw std::bad_alloc();
        case TestPluginAction::failWithException:
            storeFirstTwo(outputs);
            throw std::runtime_error(testPluginExceptionMessage);
        case TestPluginAction::reportCounts:
            outputs[0] = haCreateDoubleMatrix(1, 2, haReal);
            outputs[0]->realData[0] = outputCount;
            outputs[0]->realData[1] = inputCount;
            return;
        case TestPluginAction::endInterrupted:
            storeFirstTwo(outputs);
            plgEndInterruptedCall();
        case TestPluginAction::countOverlap:
            outputs[0] = scalar(overlapSeen());
            return;
    }
    // Reached only when the value matches none of the actions.
    plgErrMsgTxt("unknown test plug-in action");
}

// The loader's function type and this definition must agree exactly; a mismatch stops the build
// here.
static_assert(std::is_same_v<decltype(&plgFunction), plgFunctionType>);
