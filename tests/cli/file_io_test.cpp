/*
 * Provokes real operating system failures and compares the complete UsageError text: path, failed
 * step, then the system's reason. It relies on Linux behaviour, namely /dev/full and a directory
 * that opens but cannot be read.
 */
#include "file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "array_view.h"
#include "npy_file.h"
#include "temp_dir.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// Returns the text of a UsageError, or "no error" so that a missing failure shows up as a plain
// mismatch. Other exception types pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UsageError& error) {
        return error.what();
    }
    return "no error";
}

// Every writer says why a file could not be written, in the system's words:
// /dev/full fails every write with ENOSPC, as a full disk does.
TEST(FileIo, WriteErrorsGiveTheSystemsReason) {
    testing::TempDir dir;
    HostArrayPtr array = makeArray({2, 1}, false);
    // Copied into strings at once, since a later strerror call may reuse its buffer.
    const std::string full = std::strerror(ENOSPC);
    const std::string missing = std::strerror(ENOENT);
    const std::string nowhere = dir / "no/such/dir/y.npy";
    EXPECT_EQ(messageOf([&] { writeFileBytes("/dev/full", "abc"); }),
              "/dev/full: cannot write the file: " + full);
    EXPECT_EQ(messageOf([&] { writeNpy("/dev/full", *array); }),
              "/dev/full: cannot write the file: " + full);
    EXPECT_EQ(messageOf([&] { writeCsv("/dev/full", *array); }),
              "/dev/full: cannot write the file: " + full);
    EXPECT_EQ(messageOf([&] { writeNpy(nowhere, *array); }),
              nowhere + ": cannot write the file: " + missing);
}

TEST(FileIo, ReadErrorsGiveTheSystemsReason) {
    testing::TempDir dir;
    EXPECT_EQ(messageOf([&] { readFileBytes(dir / "none"); }),
              (dir / "none") + ": cannot open the file: " + std::strerror(ENOENT));
    // Opening a directory for reading succeeds and the read fails with EISDIR, so the message says
    // "read" here and not "open".
    EXPECT_EQ(messageOf([&] { readFileBytes(dir.path().string()); }),
              dir.path().string() + ": cannot read the file: " + std::strerror(EISDIR));
}

}  // namespace
}  // namespace tarvolin::cli
