/*
 * Checks how frame and hop options given as text become whole sample counts, and how bad text is
 * refused. The first two tests drive parseFrameLength alone, with and without a sample rate; the
 * last drives resolveFrameLengths, which takes both options together and applies the rules between
 * them. Refusals arrive as UsageError, and parseFrameLength's messages must open with the option's
 * name.
 */
#include "frame_lengths.h"

#include <gtest/gtest.h>

#include "usage_error.h"

namespace tarvolin::cli {
namespace {

TEST(FrameLengths, SamplesOrTimesAtTheSampleRate) {
    struct Case {
        const char* text;
        std::optional<double> rate;
        std::size_t samples;
    };
    // A time is seconds times rate: 0.02 * 8000 = 160. A bare count needs no rate and ignores one.
    const Case cases[] = {
        {"160", std::nullopt, 160}, {"160", 8000.0, 160},    {"20ms", 8000.0, 160},
        {"0.02s", 8000.0, 160},     {"2.5ms", 44100.0, 110},  // 110.25 rounds to 110
        {"30ms", 16000.0, 480},     {"1s", 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFrameLength("--frame", c.text, c.rate), c.samples);
    }
}

TEST(FrameLengths, BadLengthsNameTheOptionAndWhy) {
    struct Case {
        const char* text;
        std::optional<double> rate;
        const char* message;
    };
    // 0.01 ms at 8000 Hz is 0.08 of a sample, refused rather than rounded to 0.
    const Case cases[] = {
        {"0", 8000.0, "--hop: \"0\" is not a count of samples: give a whole number, 1 or more"},
        {"20ms", std::nullopt, "--hop: \"20ms\" is a time, which needs a sample rate"},
        {"0.01ms", 8000.0, "--hop: \"0.01ms\" is less than one sample at 8000 Hz"},
        {"-5ms", 8000.0, "--hop: \"-5ms\" is neither a count of samples nor a time"},
        {"20us", 8000.0, "--hop: \"20us\" is neither a count of samples nor a time"},
        {"ms", 8000.0, "--hop: \"ms\" is neither a count of samples nor a time"},
        {"", 8000.0, "--hop: \"\" is neither a count of samples nor a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseFrameLength("--hop", c.text, c.rate);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            // Matches a prefix, so a message may go on past the text given here.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what();
        }
    }
}

TEST(FrameLengths, TheHopDefaultsToTheFrameAndMayNotExceedIt) {
    auto lengths = resolveFrameLengths(std::string("30ms"), std::string("20ms"), 8000.0);
    ASSERT_TRUE(lengths);
    EXPECT_EQ(lengths->frame, 240u);
    EXPECT_EQ(lengths->hop, 160u);
    EXPECT_EQ(lengths->describe(),
              "frames of 240 samples (30 ms at 8000 Hz), hop 160 samples (20 ms)");
    auto same = resolveFrameLengths(std::string("256"), std::nullopt, std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->hop, 256u);
    EXPECT_EQ(same->describe(), "frames of 256 samples, hop 256 samples");
    // Giving neither option yields an empty result, but a hop without a frame throws.
    EXPECT_FALSE(resolveFrameLengths(std::nullopt, std::nullopt, 8000.0));
    EXPECT_THROW(resolveFrameLengths(std::nullopt, std::string("10"), 8000.0), UsageError);
    // 11 exceeds 10 by one; an equal hop passes, as 256 did above.
    EXPECT_THROW(resolveFrameLengths(std::string("10"), std::string("11"), 8000.0), UsageError);
}

}  // namespace
}  // namespace tarvolin::cli
