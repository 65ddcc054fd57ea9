// What the test plug-in does in a call, chosen by the first value of its first
// input; shared by the test plug-in and the loader tests.
#pragma once

enum class TestPluginAction : int {
    // Stores a 1 x 1 array holding k + 1 in every output slot k.
    storeThree = 0,
    // Store 1 x 1 arrays in the first two slots, then fail in their own way.
    failWithHostError = 1,
    failOutOfMemory = 2,
    failWithException = 3,
    // Stores a 1 x 2 array [outputCount, inputCount] in the first slot.
    reportCounts = 4,
    // Stores 1 x 1 arrays in the first two slots, then ends as interrupted.
    endInterrupted = 5,
    // Stays a millisecond in the call and stores how many calls were inside
    // the plug-in at once, this one included.
    countOverlap = 6,
};

// Not a format string and not one line: it must arrive exactly as raised.
inline constexpr const char* testPluginHostMessage = "100% \"%s\" wrong:\nsecond line";
inline constexpr const char* testPluginExceptionMessage = "a plain standard exception";
