/*
 * Loads real plug-in libraries through Plugin and checks what a call returns, how its failures and
 * interrupts arrive, and how loading itself fails. The test plug-in picks its behaviour from the
 * first value of its first input, so one library serves all the call tests. Many tests compare
 * haLiveArrayCount around a call to show that outputs which are not handed over get released.
 * Interrupt requests stand until cleared, so a test that makes one must also clear it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/interrupt.h"
#include "tarvolin/host/loader.h"
#include "test_plugin_actions.h"

namespace {

// Encodes the action as the only element of a 1 x 1 real array; the small enum values are exact as
// doubles.
HostArrayPtr actionInput(TestPluginAction action) {
    HostArrayPtr input(haCreateDoubleMatrix(1, 1, haReal));
    input->realData[0] = static_cast<int>(action);
    return input;
}

// A new fixture is built for each test, so each one opens the library again and starts with a
// fresh Plugin.
class PluginLoader : public ::testing::Test {
  protected:
    // Calls the test plug-in with the action as its only input.
    std::vector<HostArrayPtr> run(TestPluginAction action, int outputCount) {
        // The input is released when run returns, so callers that compare live counts see only the
        // outputs they were given.
        HostArrayPtr input = actionInput(action);
        // These pointers do not own their arrays; input has to stay alive until the call is over.
        const HostArray* inputs[] = {input.get()};
        return plugin.call(outputCount, inputs);
    }

    Plugin plugin{TEST_PLUGIN_PATH};
};

}  // namespace

// The result has at least one slot and at most the plug-in's three: asking for 0 gives 1 and
// asking for 5 gives 3. The plug-in fills all three slots each time, so when one is asked for, the
// other two must be released by the time the call returns.
TEST_F(PluginLoader, KeepsTheOutputsAskedForAndReleasesTheRest) {
    const struct {
        int asked;
        std::size_t kept;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
    for (const auto& test : cases) {
        SCOPED_TRACE("outputs asked for: " + std::to_string(test.asked));
        const std::size_t live = haLiveArrayCount();
        std::vector<HostArrayPtr> outputs = run(TestPluginAction::storeThree, test.asked);
        ASSERT_EQ(outputs.size(), test.kept);
        EXPECT_EQ(haLiveArrayCount(), live + test.kept);
        for (std::size_t slot = 0; slot < test.kept; ++slot) {
            ASSERT_NE(outputs[slot], nullptr);
            EXPECT_EQ(outputs[slot]->realData[0], slot + 1.0);
        }
        outputs.clear();
        EXPECT_EQ(haLiveArrayCount(), live);
    }
}

TEST_F(PluginLoader, PassesCountsAndInputsThrough) {
    HostArrayPtr action = actionInput(TestPluginAction::reportCounts);
    HostArrayPtr second = makeDoubleArray({2, 2}, true);
    // The same array may be passed more than once; it counts as a separate input each time, which
    // gives the 3.0 below.
    const HostArray* inputs[] = {action.get(), second.get(), second.get()};
    std::vector<HostArrayPtr> outputs = plugin.call(2, inputs);
    ASSERT_EQ(outputs.size(), 2u);
    ASSERT_NE(outputs[0], nullptr);
    EXPECT_EQ(outputs[0]->realData[0], 2.0);
    EXPECT_EQ(outputs[0]->realData[1], 3.0);
    EXPECT_EQ(outputs[1], nullptr);  // asked for but not stored
}

// Each of these actions stores two arrays before failing. With 0 outputs asked for, the second
// lies beyond what a successful call would return, and it must be released all the same.
TEST_F(PluginLoader, FailedCallReleasesStoredOutputsAndReportsTheMessage) {
    const struct {
        TestPluginAction action;
        std::string message;
    } cases[] = {
        {TestPluginAction::failWithHostError, testPluginHostMessage},
        {TestPluginAction::failOutOfMemory, "out of memory"},
        {TestPluginAction::failWithException, testPluginExceptionMessage},
    };
    for (const auto& failure : cases) {
        for (int asked : {0, 3}) {
            SCOPED_TRACE(failure.message + ", outputs asked for: " + std::to_string(asked));
            const std::size_t live = haLiveArrayCount();
            try {
                run(failure.action, asked);
                ADD_FAILURE() << "the call did not fail";
            } catch (const PluginCallError& error) {
                EXPECT_EQ(error.what(), failure.message);
            }
            EXPECT_EQ(haLiveArrayCount(), live);
        }
    }
}

TEST_F(PluginLoader, StaysUsableAfterAFailedCall) {
    EXPECT_THROW(run(TestPluginAction::failWithHostError, 1), PluginCallError);
    EXPECT_EQ(run(TestPluginAction::storeThree, 1).at(0)->realData[0], 1.0);
}

// The plug-in ends the call as interrupted by itself here. One live count serves all passes, since
// each must return to it.
TEST_F(PluginLoader, AnInterruptedCallReleasesWhatItStored) {
    const std::size_t live = haLiveArrayCount();
    for (int asked : {0, 2, 3}) {
        SCOPED_TRACE("outputs asked for: " + std::to_string(asked));
        EXPECT_THROW(run(TestPluginAction::endInterrupted, asked), PluginCallInterrupted);
        EXPECT_EQ(haLiveArrayCount(), live);
    }
    // No request stands, so the next call runs.
    EXPECT_EQ(run(TestPluginAction::storeThree, 1).at(0)->realData[0], 1.0);
}

TEST_F(PluginLoader, AStandingInterruptRequestKeepsCallsFromStartingUntilCleared) {
    const std::size_t live = haLiveArrayCount();
    requestInterrupt();
    // The second attempt shows that refusing a call does not use up the request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            run(TestPluginAction::storeThree, 3);
            ADD_FAILURE() << "the call ran";
        } catch (const PluginCallInterrupted& error) {
            EXPECT_EQ(error.what(), std::string(interruptedCallMessage));
        }
    }
    EXPECT_EQ(haLiveArrayCount(), live);
    // The request belongs to the process rather than to a Plugin, so leaving it set would also
    // stop the calls of later tests. ADD_FAILURE does not return, so this line is reached even if
    // a call ran.
    clearInterrupt();
    EXPECT_EQ(run(TestPluginAction::storeThree, 1).at(0)->realData[0], 1.0);
}

// Eight threads make 25 calls each, the even ones through the fixture's plug-in and the odd ones
// through the second object. The action reports how many calls were inside at once, itself
// included, so every value must be 1.
TEST_F(PluginLoader, CallsFromManyThreadsNeverOverlap) {
    // Two Plugin objects for one library, as two hosts in one process would
    // have: the lock is the process's, not the object's.
    Plugin second(TEST_PLUGIN_PATH);
    constexpr int threadCount = 8;
    constexpr int callsPerThread = 25;
    // Sized before the threads start, so each thread appends to its own inner vector without a
    // lock.
    std::vector<std::vector<double>> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            Plugin& target = t % 2 == 0 ? plugin : second;
            HostArrayPtr input = actionInput(TestPluginAction::countOverlap);
            const HostArray* inputs[] = {input.get()};
            for (int i = 0; i < callsPerThread; ++i) {
                seen[t].push_back(target.call(1, inputs).at(0)->realData[0]);
            }
        });
    }
    // The results may only be read after all threads have ended, and the threads use both Plugin
    // objects by reference.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(seen[t], std::vector<double>(callsPerThread, 1.0)) << "thread " << t;
    }
}

// Both the path and the loaded library must go along with the move; the call proves the second.
TEST_F(PluginLoader, MovedPluginKeepsTheLibrary) {
    Plugin moved(std::move(plugin));
    EXPECT_EQ(moved.path(), TEST_PLUGIN_PATH);
    HostArrayPtr input = actionInput(TestPluginAction::storeThree);
    const HostArray* inputs[] = {input.get()};
    EXPECT_EQ(moved.call(1, inputs).size(), 1u);
}

TEST(PluginLoad, MissingFileSaysWhy) {
    const std::string path = "/nonexistent/tarvolin/libnothing.so";
    try {
        Plugin plugin(path);
        FAIL() << "loaded a missing file";
    } catch (const PluginLoadError& error) {
        // Only the fixed beginning is compared, because the wording of the reason that follows can
        // vary between systems.
        const std::string prefix = "cannot load plug-in '" + path + "': ";
        const std::string message = error.what();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    }
}

// This library loads without trouble, so the error must come from the missing entry point and not
// from the loading step.
TEST(PluginLoad, LibraryWithoutEntryPointIsNoPlugin) {
    try {
        Plugin plugin(NOT_A_PLUGIN_PATH);
        FAIL() << "accepted a library without plgFunction";
    } catch (const PluginLoadError& error) {
        EXPECT_EQ(error.what(), std::string("'") + NOT_A_PLUGIN_PATH +
                                    "' is not a plug-in: it has no plgFunction");
    }
}

TEST(PluginLoad, DefaultPathIsNextToTheHostLibrary) {
    // weakly_canonical resolves links and dots without requiring the file to exist, so two
    // spellings of one path compare equal.
    const std::filesystem::path expected = std::filesystem::weakly_canonical(
        std::filesystem::path(HOST_LIBRARY_DIR) / "libtarvolin.so");
    EXPECT_EQ(std::filesystem::weakly_canonical(defaultPluginPath()), expected);
}

TEST(PluginLoad, EachStructureHasItsOwnLibraryThatLoads) {
    for (const tarvolin::StructureName& entry : tarvolin::structureNames) {
        const std::string path = defaultPluginPath(entry.structure);
        EXPECT_EQ(std::filesystem::weakly_canonical(path),
                  std::filesystem::weakly_canonical(std::filesystem::path(HOST_LIBRARY_DIR) /
                                                    entry.libraryFile))
            << entry.name;
        // The temporary Plugin is closed again at the end of the statement, so the structures'
        // libraries are tried one at a time.
        EXPECT_NO_THROW(Plugin{path}) << entry.name;
        EXPECT_EQ(tarvolin::structureNamed(entry.name), entry.structure);
    }
    EXPECT_EQ(tarvolin::structureNamed("lattice"), std::nullopt);
}
