/*
 * Checks that plgErrMsgTxt leaves by throwing a HostError whose text is the message unchanged,
 * even when it is empty or holds percent signs, quotes and a newline.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarvolin/host/error.h"
#include "tarvolin/platform/host_array.h"

TEST(ErrorService, ThrowsHostErrorWithTheMessageExactly) {
    for (const std::string message : {"Too many outputs.", "", "50% \"%d\"\nnext line"}) {
        try {
            plgErrMsgTxt(message.c_str());
            FAIL() << "plgErrMsgTxt returned";
        } catch (const HostError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(ErrorService, HostErrorIsAStandardRuntimeError) {
    EXPECT_THROW(plgErrMsgTxt("x"), std::runtime_error);
}
