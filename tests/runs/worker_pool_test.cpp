// Tasks in worker processes: results in index order however many workers,
// failures carry the task's message, a dead worker's task runs again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "tarvolin/host/worker_pool.h"

namespace tarvolin::sweep {
namespace {

// The square followed by up to six letters, so replies vary in length and a mix-up of their
// borders would show. For i = 9 it is "81xx".
std::string expected(std::size_t i) {
    return std::to_string(i * i) + std::string(i % 7, 'x');
}

// The result, then '@' and the process that made it.
std::string squareWithPid(std::size_t i) {
    return expected(i) + "@" + std::to_string(::getpid());
}

// Without an '@' the search gives npos and the whole text comes back.
std::string resultPart(const std::string& text) {
    return text.substr(0, text.find('@'));
}
pid_t pidPart(const std::string& text) {
    return static_cast<pid_t>(std::stol(text.substr(text.find('@') + 1)));
}

TEST(WorkerPool, ResultsInIndexOrderForAnyNumberOfWorkers) {
    for (unsigned jobs : {1u, 2u, 4u, 7u}) {
        // Includes no tasks at all, and fewer tasks than workers.
        for (std::size_t count : {0u, 1u, 5u, 60u}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", tasks " + std::to_string(count));
            std::size_t reported = 0;
            // The callback changes a local variable of this test, so it has to run in the calling
            // process; a call in a forked worker would leave `reported` at 0 here. The count must
            // rise by exactly one per call.
            WorkerOptions options{jobs, [&](std::size_t done, std::size_t total) {
                                      EXPECT_EQ(done, reported + 1);
                                      EXPECT_EQ(total, count);
                                      reported = done;
                                  }};
            std::vector<std::string> results = runTasks(count, squareWithPid, options);
            ASSERT_EQ(results.size(), count);
            EXPECT_EQ(reported, count);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(resultPart(results[i]), expected(i));
                // One job or one task runs here; more run in other processes.
                if (jobs == 1 || count == 1) {
                    EXPECT_EQ(pidPart(results[i]), ::getpid());
                } else {
                    EXPECT_NE(pidPart(results[i]), ::getpid());
                }
            }
        }
    }
}

TEST(WorkerPool, ATaskThatThrowsEndsTheRunWithItsMessage) {
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        // Throws a runtime_error, yet the caller must receive a TaskFailure with the same message,
        // with one job as well as with four.
        auto task = [](std::size_t i) -> std::string {
            if (i == 13) throw std::runtime_error("task 13 cannot");
            return expected(i);
        };
        try {
            runTasks(40, task, WorkerOptions{jobs, {}});
            ADD_FAILURE() << "no failure";
        } catch (const TaskFailure& failure) {
            EXPECT_STREQ(failure.what(), "task 13 cannot");
        }
    }
}

class MarkerFiles : public ::testing::Test {
  protected:
    MarkerFiles() {
        // Not const, because mkdtemp writes the name it chose over the X's.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvolin-pool-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    ~MarkerFiles() override { std::filesystem::remove_all(dir_); }

    // True the first time it is called for `name`, in any process.
    bool first(const std::string& name) const {
        // O_CREAT with O_EXCL lets just one process create the file, even when several try at
        // once. The marker also outlives a killed worker, which a variable in its memory would
        // not.
        int fd = ::open((dir_ / name).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    std::filesystem::path dir_;
};

TEST_F(MarkerFiles, ADeadWorkersTaskRunsAgainInAnotherWorker) {
    // Tasks 5 and 17 kill their worker the first time they run.
    auto task = [this](std::size_t i) {
        // The index is tested first, so markers are made for these tasks alone. On the second run
        // the file exists, first() returns false and the task completes.
        if ((i == 5 || i == 17) && first(std::to_string(i))) ::kill(::getpid(), SIGKILL);
        // A worker may also end by itself, without a signal and without a reply; its task must be
        // repeated just the same.
        if (i == 9 && first("9")) ::_exit(3);
        return squareWithPid(i);
    };
    std::vector<std::string> results = runTasks(30, task, WorkerOptions{4, {}});
    ASSERT_EQ(results.size(), 30u);
    std::set<pid_t> pids;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(resultPart(results[i]), expected(i));
        pids.insert(pidPart(results[i]));
    }
    // Repeated tasks too must run in a worker and not fall back to the caller, where a fatal task
    // would end the test itself.
    EXPECT_FALSE(pids.contains(::getpid()));
}

TEST(WorkerPool, ATaskThatKillsEveryWorkerIsGivenUp) {
    auto task = [](std::size_t i) {
        // No marker here, so each new attempt kills its worker again and the pool has to stop
        // trying.
        if (i == 2) ::kill(::getpid(), SIGKILL);
        return expected(i);
    };
    try {
        runTasks(6, task, WorkerOptions{3, {}});
        ADD_FAILURE() << "no failure";
    } catch (const TaskFailure& failure) {
        std::string message = failure.what();
        EXPECT_NE(message.find("task 2"), std::string::npos) << message;
        EXPECT_NE(message.find("killed"), std::string::npos) << message;
        // Built from the pool's own limit, so the test follows if that constant changes.
        EXPECT_NE(message.find(std::to_string(maxWorkerDeathsPerTask) + " times"),
                  std::string::npos)
            << message;
    }
}

TEST(WorkerPool, WorkersLeaveTheCallersStateAlone) {
    // Static, so the lambda uses it without a capture, and a forked worker increments its own
    // copy.
    static int counter = 0;
    counter = 7;
    auto task = [](std::size_t) {
        counter += 1;
        return std::to_string(counter);
    };
    std::vector<std::string> results = runTasks(8, task, WorkerOptions{4, {}});
    EXPECT_EQ(counter, 7);
    // Each worker counts from the caller's value as it was at the fork.
    for (const std::string& result : results) EXPECT_GE(std::stoi(result), 8);
}

}  // namespace
}  // namespace tarvolin::sweep
