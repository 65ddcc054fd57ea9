// The files users have, in and out: sound files, every .npy type, standard
// input, and what the command says about files it cannot read.
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;

// Appends the low size bytes of the word, least significant first, and drops higher bits: 22050,
// which is 0x5622, becomes the bytes 22 56 for size 2.
void putWord(std::string& bytes, std::uint64_t word, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xff);
}

// A WAV file from the format's definition: RIFF, a 16-byte 'fmt ' chunk and
// the 'data' chunk. Tag 1 is integer PCM, 3 IEEE float.
std::string wavFile(int tag, int bits, int channels, int rate, const std::string& data) {
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // of the data header make 36. With 12 bytes of samples the field is 48 and the file has 56
    // bytes.
    putWord(bytes, 36 + data.size(), 4);
    bytes += "WAVEfmt ";
    putWord(bytes, 16, 4);
    putWord(bytes, static_cast<std::uint64_t>(tag), 2);
    putWord(bytes, static_cast<std::uint64_t>(channels), 2);
    putWord(bytes, static_cast<std::uint64_t>(rate), 4);
    // Bytes of one frame across the channels: two channels of 24 bits give 6, and at 22050 Hz a
    // byte rate of 132300.
    const int blockAlign = channels * bits / 8;
    putWord(bytes, static_cast<std::uint64_t>(rate * blockAlign), 4);
    putWord(bytes, static_cast<std::uint64_t>(blockAlign), 2);
    putWord(bytes, static_cast<std::uint64_t>(bits), 2);
    bytes += "data";
    putWord(bytes, data.size(), 4);
    return bytes + data;
}

// The inverse of putWord, reading from the highest byte down. at() throws when a file is too short
// instead of reading past its end, and the cast to unsigned char keeps bytes from 0x80 up from
// extending their sign over the word.
std::uint64_t wordAt(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint64_t word = 0;
    for (std::size_t i = size; i-- > 0;) {
        word = (word << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return word;
}

// The body of the first chunk of that id in a RIFF file.
std::optional<std::string> chunk(const std::string& file, const std::string& id) {
    // Skips RIFF, the size field and WAVE, 12 bytes in all, to reach the first chunk.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::size_t size = wordAt(file, at + 4, 4);
        if (file.compare(at, 4, id) == 0) return file.substr(at + 8, size);
        // Chunks start at even offsets, so an odd body is followed by a pad byte that its size
        // does not count: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// One WAV sample type with the same samples twice, as raw bits and as the doubles a reader must
// get from them. The name is also the value passed to --wav-subtype.
struct Subtype {
    const char* name;
    int tag;
    int bits;
    std::vector<std::uint64_t> words;  // interleaved samples, two channels
    std::vector<double> values;        // what they read as
};

// Each row has three frames of two channels. The PCM rows hold both ends of the range, zero and
// the smallest step; the float rows hold what a careless conversion would lose, such as -0.0,
// values beyond 1 and the subnormals 2^-149 and 1e-310.
std::vector<Subtype> subtypes() {
    const auto f32 = [](float v) { return std::uint64_t{std::bit_cast<std::uint32_t>(v)}; };
    const auto f64 = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto pcm = [](std::int64_t code, int bits) {
        // Masking keeps the two's complement bits of a negative code within its width: -1 in 16
        // bits becomes 0xffff. The shift needs bits below 64; the rows use at most 32.
        return static_cast<std::uint64_t>(code) & ((std::uint64_t{1} << bits) - 1);
    };
    // PCM code n of B bits reads as n / 2^(B-1).
    return {
        {"pcm16",
         1,
         16,
         {pcm(-32768, 16), pcm(32767, 16), 0, 1, pcm(-1, 16), 12345},
         {-1, 32767.0 / 32768, 0, 1.0 / 32768, -1.0 / 32768, 12345.0 / 32768}},
        {"pcm24",
         1,
         24,
         {pcm(-8388608, 24), pcm(8388607, 24), 0, 1, pcm(-2, 24), 4000000},
         {-1, 8388607.0 / 8388608, 0, 1.0 / 8388608, -2.0 / 8388608, 4000000.0 / 8388608}},
        {"pcm32",
         1,
         32,
         {pcm(INT32_MIN, 32), pcm(INT32_MAX, 32), 0, 1, pcm(-3, 32), 123456789},
         {-1, 2147483647.0 / 2147483648.0, 0, std::ldexp(1.0, -31), -3 * std::ldexp(1.0, -31),
          123456789 * std::ldexp(1.0, -31)}},
        {"float",
         3,
         32,
         {f32(0.5f), f32(-0.0f), f32(1.5f), f32(std::ldexp(1.0f, -149)), f32(-2.25f), f32(1e-3f)},
         {0.5, -0.0, 1.5, std::ldexp(1.0, -149), -2.25, static_cast<double>(1e-3f)}},
        {"double",
         3,
         64,
         {f64(0.1), f64(-1e300), f64(0), f64(3), f64(-0.0), f64(1e-310)},
         {0.1, -1e300, 0, 3, -0.0, 1e-310}},
    };
}

std::string samplesOf(const Subtype& subtype) {
    std::string data;
    for (std::uint64_t word : subtype.words) putWord(data, word, subtype.bits / 8);
    return data;
}

// Read and written again as the same subtype, a WAV file keeps every sample's
// bits, its channel count and its sample rate.
TEST_F(Command, WavFilesOfEverySubtypeRoundTripUnchanged) {
    for (const Subtype& subtype : subtypes()) {
        SCOPED_TRACE(subtype.name);
        const std::string data = samplesOf(subtype);
        write("in.wav", wavFile(subtype.tag, subtype.bits, 2, 22050, data));
        // The loop reuses one output directory, so it is cleared first; otherwise a file left by
        // the previous subtype could satisfy the checks.
        fs::remove_all(dir.path() / "out");
        // With an empty -k the output Y equals X, so a difference between the files comes from
        // reading or writing them and not from the filter.
        CommandResult result = run({"-k", "", "-x", "in.wav", "-o", "out", "--format", "wav",
                                    "--wav-subtype", subtype.name});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string written = read("out/y.wav");
        ASSERT_EQ(written.substr(0, 4), "RIFF");
        auto format = chunk(written, "fmt ");
        ASSERT_TRUE(format);
        EXPECT_EQ(wordAt(*format, 2, 2), 2u);      // channels
        EXPECT_EQ(wordAt(*format, 4, 4), 22050u);  // sample rate
        EXPECT_EQ(wordAt(*format, 14, 2), static_cast<std::uint64_t>(subtype.bits));
        if (subtype.tag == 1) {
            EXPECT_EQ(wordAt(*format, 0, 2), 1u);  // PCM keeps the plain chunk
            EXPECT_EQ(format->size(), 16u);
        } else {
            // WAVE_FORMAT_EXTENSIBLE: 22 more bytes, the valid bits, the
            // speaker mask, and the subformat GUID whose first word is the tag.
            EXPECT_EQ(wordAt(*format, 0, 2), 0xfffeu);
            ASSERT_EQ(format->size(), 40u);
            EXPECT_EQ(wordAt(*format, 16, 2), 22u);
            EXPECT_EQ(wordAt(*format, 18, 2), static_cast<std::uint64_t>(subtype.bits));
            // The explicit length 16 is needed because the GUID contains zero bytes, at the first
            // of which a plain C string would end.
            EXPECT_EQ(format->substr(24),
                      std::string(
                          "\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16));
        }
        EXPECT_EQ(chunk(written, "data"), data);
        // What it wrote reads back as the same samples, channel 0 being 0, 2, 4.
        fs::remove_all(dir.path() / "back");
        ASSERT_EQ(run({"-k", "", "-x", "out/y.wav", "-o", "back"}).status, 0);
        const std::vector<double>& v = subtype.values;
        // The expected array is in Fortran order, so the doubles follow column by column: the
        // three samples of channel 0, then those of channel 1.
        EXPECT_EQ(read("back/y.npy"), npyHeader("<f8", true, "(3, 2)") +
                                          doubleBytes({v[0], v[2], v[4], v[1], v[3], v[5]}));
        // The states of a sound file's run are no sound: .npy.
        EXPECT_TRUE(fs::exists(dir.path() / "out/states.npy"));
    }
}

// Reads the handmade file straight into .npy, with no WAV writer between. The comparison is on
// bytes, so -0.0 read as 0 would fail although the two compare equal as numbers.
TEST_F(Command, SoundSamplesReadAsFullScaleFractionsOneChannelPerColumn) {
    for (const Subtype& subtype : subtypes()) {
        SCOPED_TRACE(subtype.name);
        write("in.wav", wavFile(subtype.tag, subtype.bits, 2, 8000, samplesOf(subtype)));
        fs::remove_all(dir.path() / "out");
        ASSERT_EQ(run({"-k", "", "-x", "in.wav", "-o", "out"}).status, 0);
        // Interleaved frames become columns: channel 0 is samples 0, 2, 4.
        const std::vector<double>& v = subtype.values;
        EXPECT_EQ(read("out/y.npy"), npyHeader("<f8", true, "(3, 2)") +
                                         doubleBytes({v[0], v[2], v[4], v[1], v[3], v[5]}));
    }
}

// libsndfile's other formats, written here through libsndfile itself with
// integer codes whose fractions are known.
TEST_F(Command, ReadsFlacAndAiff) {
    const std::int32_t codes[] = {-32768, 32767, 0, 1, -1, 256};
    struct Format {
        const char* name;
        int format;
    };
    for (const Format& format : {Format{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                 Format{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
        SCOPED_TRACE(format.name);
        SF_INFO info{};
        // libsndfile needs the rate, channel count and format filled in before it opens a file for
        // writing.
        info.samplerate = 16000;
        info.channels = 1;
        info.format = format.format;
        SNDFILE* file = sf_open((dir / format.name).c_str(), SFM_WRITE, &info);
        // There is no handle after a failed open, and sf_strerror with a null one reports that
        // last failure.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<int> full;
        // sf_writef_int takes samples at 32-bit full scale and a 16-bit file keeps the upper half,
        // so each code is moved up by 16 bits: -32768 becomes -2^31, which still fits an int.
        for (std::int32_t code : codes) full.push_back(code * 65536);  // 32-bit full scale
        // The count is in frames, not samples; with one channel, six codes are six frames.
        ASSERT_EQ(sf_writef_int(file, full.data(), 6), 6);
        // Closing completes the file on disk, so it must come before the command reads it.
        sf_close(file);
        fs::remove_all(dir.path() / "out");
        CommandResult result = run({"-k", "", "-x", format.name, "-o", "out", "--format", "wav",
                                    "--wav-subtype", "pcm16"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<double> values;
        for (std::int32_t code : codes) values.push_back(code / 32768.0);
        // A second run turns the WAV output into doubles, which can be compared exactly because
        // each code over 32768 is a binary fraction: 256 gives 0.0078125.
        ASSERT_EQ(run({"-k", "", "-x", "out/y.wav", "-o", "npy"}).status, 0);
        EXPECT_EQ(read("npy/y.npy"), npyHeader("<f8", true, "(6, 1)") + doubleBytes(values));
        // The sample rate travels from input to output.
        EXPECT_EQ(wordAt(*chunk(read("out/y.wav"), "fmt "), 4, 4), 16000u);
    }
}

// Each refused run must exit with status 2, name the first sample that does not fit and leave no
// output directory behind. The last part checks how values that do fit are rounded.
TEST_F(Command, WavOutputsRefuseWhatTheSubtypeCannotHold) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string y = dir / "out/y.wav";
    const Case cases[] = {
        {{"-x", "0.5,1", "--wav-subtype", "pcm16"},
         "tarvolin: --out: " + y +
             ": sample 1 of channel 0 (1) does not fit 16-bit PCM, whose range is [-1, 1 - "
             "2^-15] (--clip clips what lies outside)\n"},
        {{"-x", "-1.0000001", "--wav-subtype", "pcm24"},
         "tarvolin: --out: " + y +
             ": sample 0 of channel 0 (-1.0000001) does not fit 24-bit PCM, whose range is [-1, 1 "
             "- "
             "2^-23] (--clip clips what lies outside)\n"},
        {{"-x", "1e39", "--wav-subtype", "float"},
         "tarvolin: --out: " + y +
             ": sample 0 of channel 0 (1e+39) does not fit a 32-bit float (largest "
             "3.4028234663852886e+38); "
             "--wav-subtype double holds it\n"},
        {{"-x", "0.5i"},
         "tarvolin: --out: " + y + ": Y is complex; a WAV file holds real samples\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = {"-k", "", "-o", "out", "--format", "wav"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
    // Codes between two PCM steps round to the nearer, ties to even.
    ASSERT_EQ(run({"-k", "", "-x", "0.00004577637,-0.00004577637,0.0000152587890625", "-o", "out",
                   "--format", "wav", "--wav-subtype", "pcm16", "--sample-rate", "8000"})
                  .status,
              0);
    std::string expected;
    // The cast to 16 bits turns -2 into 0xfffe, stored as fe ff.
    for (int code : {2, -2, 0}) putWord(expected, static_cast<std::uint16_t>(code), 2);
    EXPECT_EQ(chunk(read("out/y.wav"), "data"), expected);
    EXPECT_EQ(wordAt(*chunk(read("out/y.wav"), "fmt "), 4, 4), 8000u);
}

// Besides the stored codes this checks both reports of clipping, the note on standard error and
// the entry in report.json. Both must be absent when no sample was changed.
TEST_F(Command, ClipBringsValuesOutsideThePcmRangeToItsEndsAndCountsThem) {
    struct Case {
        std::string x;
        std::string subtype;
        std::vector<std::int64_t> codes;  // what y.wav holds
        std::string note;                 // empty: none
    };
    // In the first case 1, -1.5 and 1e300 are clipped, which makes three; 0.5 is code 16384 and
    // 0.25 is 8192. In the second, 0.99999 * 32768 is about 32767.67 and rounds to 32768, one too
    // many. An exact -1 is in range and does not count, as the pcm32 and last cases show.
    const Case cases[] = {
        {"0.5,1,-1.5,0.25,1e300",
         "pcm16",
         {16384, 32767, -32768, 8192, 32767},
         "clipped 3 samples of y.wav to [-1, 1), the range of 16-bit PCM (-1 to 1 - 2^-15)"},
        // Inside [-1, 1) but rounding to the code 2^15, which 16 bits do not hold.
        {"0.99999",
         "pcm16",
         {32767},
         "clipped 1 sample of y.wav to [-1, 1), the range of 16-bit PCM (-1 to 1 - 2^-15)"},
        {"-1.0000001,0.5",
         "pcm24",
         {-8388608, 4194304},
         "clipped 1 sample of y.wav to [-1, 1), the range of 24-bit PCM (-1 to 1 - 2^-23)"},
        {"2,-2,-1",
         "pcm32",
         {2147483647, -2147483648LL, -2147483648LL},
         "clipped 2 samples of y.wav to [-1, 1), the range of 32-bit PCM (-1 to 1 - 2^-31)"},
        {"0.5,-1", "pcm16", {16384, -32768}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        fs::remove_all(dir.path() / "out");
        CommandResult result = run({"-k", "", "-x", c.x, "-o", "out", "--format", "wav",
                                    "--wav-subtype", c.subtype, "--clip", "--sample-rate", "8000"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.note.empty() ? "" : "tarvolin: note: " + c.note + "\n");
        const std::size_t bytes = c.subtype == "pcm16" ? 2 : c.subtype == "pcm24" ? 3 : 4;
        std::string expected;
        for (std::int64_t code : c.codes) {
            // The mask cuts a negative code down to the width of the subtype, as pcm does above.
            // At most 32 bits are shifted, well within the 64-bit word.
            putWord(expected,
                    static_cast<std::uint64_t>(code) & ((std::uint64_t{1} << (8 * bytes)) - 1),
                    bytes);
        }
        EXPECT_EQ(chunk(read("out/y.wav"), "data"), expected);
        // The report must name the clipping exactly when the note is printed, so the two cannot
        // drift apart unnoticed.
        const bool noted = read("out/report.json").find("\"samples-clipped\"") != std::string::npos;
        EXPECT_EQ(noted, !c.note.empty());
    }
}

// The refusals of the option itself cover no output directory, a format other than WAV, no subtype
// given and a float subtype. In the NaN case the 2 before it can be clipped, so the error has to
// name sample 1.
TEST_F(Command, ClipIsOnlyForPcmWavOutputsAndLeavesNanAnError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string onlyPcm =
        "tarvolin: --clip: only with -o DIR --format wav and a PCM --wav-subtype (pcm16, pcm24 "
        "or pcm32), whose range is [-1, 1); float samples need no clipping\n";
    const Case cases[] = {
        {{"--clip"}, onlyPcm},
        {{"--clip", "-o", "out"}, onlyPcm},
        {{"--clip", "-o", "out", "--format", "csv", "--wav-subtype", "pcm16"}, onlyPcm},
        {{"--clip", "-o", "out", "--format", "wav"}, onlyPcm},
        {{"--clip", "-o", "out", "--format", "wav", "--wav-subtype", "double"}, onlyPcm},
        {{"--clip", "-o", "out", "--format", "wav", "--wav-subtype", "pcm16", "-x", "2,nan"},
         "tarvolin: --out: " + dir / "out/y.wav" +
             ": sample 1 of channel 0 (nan) does not fit 16-bit PCM, whose range is [-1, 1 - "
             "2^-15]; NaN has no nearest code to clip to\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = {"-k", ""};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Cases about the option alone bring no input and get the value 2. A case with its own -x
        // keeps it, so the option is not passed twice.
        if (std::find(arguments.begin(), arguments.end(), "-x") == arguments.end()) {
            arguments.insert(arguments.end(), {"-x", "2"});
        }
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
}

TEST_F(Command, ScaleReadsInt16PcmCodesAsQ15) {
    std::string codes;
    // The cast stores -32768 as the bytes 00 80. Scaled by 2^-15, it reads as -1 and 16384 as 0.5.
    for (int code : {-32768, 16384, 1, 32767}) putWord(codes, static_cast<std::uint16_t>(code), 2);
    write("x.npy", npyHeader("<i2", false, "(4,)") + codes);
    CommandResult result = run({"-k", "", "-x", "x.npy", "--scale", "2^-15", "-o", "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("out/y.npy"), npyHeader("<f8", true, "(4, 1)") +
                                     doubleBytes({-1, 0.5, std::ldexp(1.0, -15), 32767.0 / 32768}));
    // The bad scales are a malformed exponent, a power below the smallest positive double 2^-1074,
    // plain text and an infinity.
    for (const char* bad : {"2^x", "2^-1075", "abc", "inf"}) {
        result = run({"-k", "", "-x", "1", "--scale", bad});
        EXPECT_EQ(result.status, 2) << bad;
        // rfind with position 0 can match at the very start alone, so this is a prefix test; the
        // reason after the colon is left open.
        EXPECT_EQ(result.err.rfind(std::string("tarvolin: --scale \"") + bad + "\": ", 0), 0u)
            << result.err;
    }
}

TEST_F(Command, ReadsNpyAndCsvFromStandardInput) {
    write("x.npy", npyHeader("<f8", false, "(2,)") + doubleBytes({0.25, -4}));
    // The literal is split after the byte order mark because the f of first is a hex digit and
    // would be taken into the \xBF escape. The mark, header row, semicolons and trailing comment
    // must all disappear, leaving a 2x2 array.
    write("x.csv",
          "\xEF\xBB\xBF"
          "first;second\n1;2\n3;4 # last\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
    };
    // The first case gives no --stdin-format, so the .npy data must be recognised from its
    // content. The last one reads K instead of X from standard input.
    const Case cases[] = {
        {{"-k", "", "-x", "-"}, "x.npy", "y: 2x1 real\n  0.25\n    -4\nstates: 1x1 real\n  0\n"},
        {{"-k", "", "-x", "-", "--stdin-format", "npy"},
         "x.npy",
         "y: 2x1 real\n  0.25\n    -4\nstates: 1x1 real\n  0\n"},
        {{"-k", "", "-x", "-", "--stdin-format", "csv"},
         "x.csv",
         "y: 2x2 real\n  1 2\n  3 4\nstates: 1x2 real\n  0 0\n"},
        // k = (0.25, -4): y_1 = (1 + 0.25) - 4 * 0.25, and s_1 = 1 + 0.25 * 1.
        {{"-k", "-", "-x", "1,1"},
         "x.npy",
         "y: 2x1 real\n     1\n  0.25\nstates: 3x1 real\n     1\n  1.25\n     0\n"},
    };
    for (const Case& c : cases) {
        CommandResult result = run(c.arguments, dir / c.input);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    // Forcing csv must override that recognition: the same .npy bytes now fail as text at the
    // first character.
    CommandResult result = run({"-k", "", "-x", "-", "--stdin-format", "csv"}, dir / "x.npy");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --data: standard input:1:1: not a number", 0), 0u)
        << result.err;
    // A sound file on standard input is named as one, not parsed as text.
    writeBytes(dir / "x.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    // This x.wav is just 16 bytes long and holds no samples, so the refusal has to rest on how the
    // data starts.
    result = run({"-k", "", "-x", "-"}, dir / "x.wav");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --data: standard input: the data starts as a sound file "
                               "does (\"RIFF\"), but standard input takes text or .npy",
                               0),
              0u)
        << result.err;
    // Standard input can be consumed once, so two arguments that both ask for it are refused.
    result = run({"-k", "-", "-x", "-"}, dir / "x.npy");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tarvolin: only one of -k, -x and -z can read standard input (-)\n");
    // The message is searched for anywhere in the output, since -v may print other lines around
    // it.
    result = run({"-k", "", "-x", "-", "-v"}, dir / "x.csv");
    EXPECT_NE(result.err.find("tarvolin: --data: skipped the header row \"first;second\"\n"),
              std::string::npos)
        << result.err;
}

TEST_F(Command, FilesItCannotReadSayWhy) {
    write("data.npz", "PK");
    write("x.dat", "1 2 3");
    write("noext", "1");
    fs::create_directory(dir.path() / "folder");
    fs::create_directory(dir.path() / "dir.npy");
    fs::create_directory(dir.path() / "d.wav");
    const std::string types =
        " (.npy, .csv, .txt, .wav, .flac, .aiff or - for standard input expected)";
    // x.h5 is not created, yet its error is about the type: the extension is judged before the
    // file is opened. Directories named dir.npy and d.wav pass that check and fail when read.
    // strerror supplies the system's own wording, which differs between platforms.
    const std::pair<const char*, std::string> cases[] = {
        {"data.npz", "data.npz: unsupported file type '.npz'" + types},
        {"x.h5", "x.h5: unsupported file type '.h5'" + types},
        {"x.dat", "x.dat: unsupported file type '.dat'" + types},
        {"noext", "noext: unsupported file type" + types},
        {"folder", "folder: unsupported file type: a directory" + types},
        {"missing.npy", "missing.npy: cannot open the file: " + std::string(std::strerror(ENOENT))},
        {"missing.wav", "missing.wav: cannot open the file: " + std::string(std::strerror(ENOENT))},
        {"dir.npy", "dir.npy: cannot read the file: " + std::string(std::strerror(EISDIR))},
        {"d.wav", "d.wav: cannot read the file: " + std::string(std::strerror(EISDIR))},
    };
    for (const auto& [name, message] : cases) {
        CommandResult result = run({"-k", "0.5", "-x", name});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, "tarvolin: --data: " + message + "\n");
    }
    // The file starts like a WAV but has no valid chunk. The test compares the message up to the
    // colon, as the rest is libsndfile's own text.
    write("bad.wav", "RIFF....WAVEjunk");
    CommandResult result = run({"-k", "0.5", "-x", "bad.wav"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --data: bad.wav: not a sound file libsndfile reads: ", 0),
              0u)
        << result.err;
}

TEST_F(Command, ADefaultZiTooLargeToMakeIsAnInputError) {
    // A shape of 0 by 2^40 needs no data, so the file is a bare header. The default states for one
    // coefficient have two rows, though, and 2 * 2^40 doubles are 16 TiB; the command must report
    // that as an input error instead of crashing.
    write("x.npy", npyHeader("<f8", false, "(0, 1099511627776)"));
    CommandResult result = run({"-k", "0.5", "-x", "x.npy"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --states: the default ZI, 2x1099511627776 zeros, ", 0),
              0u)
        << result.err;
}

// Beyond about 22,000 dimensions the header no longer fits version 1.0's 16-bit
// length: the output takes a version 2.0 header and reads back whole.
TEST_F(Command, YWithTensOfThousandsOfDimensionsGetsAVersion2Header) {
    const std::size_t dims = 22000;
    std::string shape = "(2";
    // Each further dimension adds three characters, so the 21,999 of them take 65,997 bytes,
    // already more than the 65,535 that a 16-bit length can express.
    for (std::size_t k = 1; k < dims; ++k) shape += ", 1";
    shape += ")";
    std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': " + shape + ", }";
    while ((12 + dict.size() + 1) % 64 != 0) dict += ' ';
    // The newline is the one byte the padding loop counted in advance. With the 12 bytes of magic,
    // version and 32-bit length, the whole header is then a multiple of 64.
    dict += '\n';
    std::string input = std::string("\x93NUMPY\x02\x00", 8);
    putWord(input, dict.size(), 4);
    write("x.npy", input + dict + doubleBytes({0.75, -2}));
    CommandResult result = run({"-k", "", "-x", "x.npy", "-o", "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string y = read("out/y.npy");
    ASSERT_GT(y.size(), 12u);
    EXPECT_EQ(y.substr(0, 8), std::string("\x93NUMPY\x02\x00", 8));
    const std::size_t length = wordAt(y, 8, 4);
    EXPECT_EQ((12 + length) % 64, 0u);
    // After the header come exactly two doubles, 16 bytes.
    ASSERT_EQ(y.size(), 12 + length + 16);
    EXPECT_NE(y.find("'shape': " + shape + ", }"), std::string::npos);
    EXPECT_EQ(y.substr(12 + length), doubleBytes({0.75, -2}));
    // And the command reads its own file again.
    result = run({"-k", "", "-x", "out/y.npy", "-o", "again"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Output files must be a fixed point: reading y.npy and writing it again gives the same bytes,
    // header and padding included.
    EXPECT_EQ(read("again/y.npy"), y);
}

// NaN payloads and signalling NaNs pass through CSV and back to .npy bit for bit.
TEST_F(Command, NanPayloadsSurviveACsvRoundTrip) {
    // The first pattern is a signalling NaN, with the top mantissa bit clear. The others are
    // quiet: one negative with a payload, the plain one, and a negative one with the two top
    // mantissa bits and the lowest set.
    const std::uint64_t bits[] = {0x7ff0000000000001, 0xfff8000000000abc, 0x7ff8000000000000,
                                  0xfffc000000000001};
    std::string data;
    // The patterns go in as integer words, so no floating-point operation gets the chance to quiet
    // the signalling one.
    for (std::uint64_t word : bits) putWord(data, word, 8);
    write("x.npy", npyHeader("<f8", false, "(4,)") + data);
    ASSERT_EQ(run({"-k", "", "-x", "x.npy", "-o", "csv", "--format", "csv"}).status, 0);
    // The text in parentheses is the whole 52-bit mantissa, quiet bit included: 0xfff8000000000abc
    // prints as -nan(0x8000000000abc). The positive NaN with just the quiet bit set prints as
    // plain nan, and must read back as that same pattern.
    EXPECT_EQ(read("csv/y.csv"), "nan(0x1)\n-nan(0x8000000000abc)\nnan\n-nan(0xc000000000001)\n");
    ASSERT_EQ(run({"-k", "", "-x", "csv/y.csv", "-o", "npy"}).status, 0);
    EXPECT_EQ(read("npy/y.npy"), npyHeader("<f8", true, "(4, 1)") + data);
}

}  // namespace
}  // namespace tarvolin::cli::testing
