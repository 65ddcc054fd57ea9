// Sound files whose headers claim another length than they hold: a length far
// beyond the file, an unknown one, a file cut short. The command reads what is
// there within memory that follows the file, notes a shortfall, and refuses a
// file of which nothing can be read.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

// 16-bit codes, and the full-scale fractions they read as.
const std::vector<int> codes = {0, 1000, -1000, 32767, -32768, 5, 6, 7};

std::vector<double> fractionsOf(std::size_t frames) {
    std::vector<double> values;
    for (std::size_t i = 0; i < frames; ++i) values.push_back(codes[i] / 32768.0);
    return values;
}

// The .npy shape of one channel of that many frames.
std::string columnShape(std::size_t frames) {
    std::string shape = "(";
    shape += std::to_string(frames);
    shape += ", 1)";
    return shape;
}

// One channel of `codes` at 8000 Hz, written through libsndfile at `path`.
std::string soundFile(const std::string& path, int format) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<int> full;
    for (int code : codes) full.push_back(code * 65536);  // 32-bit full scale
    sf_writef_int(file, full.data(), static_cast<sf_count_t>(full.size()));
    sf_close(file);
    return readBytes(path);
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint64_t word, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes.at(at + i) = static_cast<char>((word >> (8 * (size - 1 - i))) & 0xff);
    }
}

// A FLAC file's STREAMINFO, its first metadata block, holds the total samples
// per channel in 36 bits from bit 108 of the block: the low half of byte 13
// and bytes 14 to 17. 0 means the length is unknown.
std::string withFlacLength(std::string flac, std::uint64_t frames) {
    if (flac.compare(0, 4, "fLaC") != 0 || (flac.at(4) & 0x7f) != 0) {
        throw std::runtime_error("not a FLAC file that opens with STREAMINFO");
    }
    const std::size_t block = 8;
    flac.at(block + 13) = static_cast<char>((flac.at(block + 13) & 0xf0) | (frames >> 32));
    putBigEndian(flac, block + 14, frames & 0xffffffff, 4);
    return flac;
}

// A WAV file's 'data' chunk size, little-endian after the chunk's id.
std::string withWavDataBytes(std::string wav, std::uint32_t bytes) {
    const std::size_t at = wav.find("data") + 4;
    for (std::size_t i = 0; i < 4; ++i) wav.at(at + i) = static_cast<char>((bytes >> (8 * i)));
    return wav;
}

// An AIFF file's frame count: big-endian after the channel count of 'COMM'.
std::string withAiffFrames(std::string aiff, std::uint32_t frames) {
    putBigEndian(aiff, aiff.find("COMM") + 10, frames, 4);
    return aiff;
}

std::string cut(const std::string& bytes, std::size_t drop) {
    return bytes.substr(0, bytes.size() - drop);
}

// Far beyond any file here, so that memory sized by the claim would fail.
constexpr std::size_t memoryLimitMegabytes = 512;

TEST_F(Command, ASoundFileIsReadAsFarAsItGoesWithANoteOfAShortfall) {
    const std::string flac = soundFile(dir / "made.flac", SF_FORMAT_FLAC);
    const std::string wav = soundFile(dir / "made.wav", SF_FORMAT_WAV);
    const std::string aiff = soundFile(dir / "made.aiff", SF_FORMAT_AIFF);
    const std::uint64_t longest = (std::uint64_t{1} << 31) - 1;
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t frames;  // that the file holds
        std::string note;    // the frames claimed, when it says a number beyond them
    };
    const Case cases[] = {
        {"long.flac", withFlacLength(flac, longest), 8, "8 of the 2147483647"},
        // The content decides the format, not the name.
        {"flac.wav", withFlacLength(flac, longest), 8, "8 of the 2147483647"},
        {"unknown.flac", withFlacLength(flac, 0), 8, ""},
        {"unknown.aiff", withFlacLength(flac, 0), 8, ""},
        {"whole.flac", flac, 8, ""},
        // 200 bytes of 16-bit samples are 100 frames.
        {"long.wav", withWavDataBytes(wav, 200), 8, "8 of the 100"},
        {"cut.wav", cut(wav, 6), 5, "5 of the 8"},
        {"odd.wav", cut(wav, 1), 7, "7 of the 8"},
        {"whole.wav", wav, 8, ""},
        {"long.aiff", withAiffFrames(aiff, 100), 8, "8 of the 100"},
        {"cut.aiff", cut(aiff, 6), 5, "5 of the 8"},
        {"whole.aiff", aiff, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        std::filesystem::remove_all(dir.path() / "out");
        CommandResult result = runCommandWithin(
            memoryLimitMegabytes, {"filter", "-k", "", "-x", c.name, "-o", "out"}, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.note.empty()
                                  ? ""
                                  : "tarvolin: note: --data: " + c.name + ": read " + c.note +
                                        " frames its header claims; the file holds no more\n");
        EXPECT_EQ(read("out/y.npy"), npyHeader("<f8", true, columnShape(c.frames)) +
                                         doubleBytes(fractionsOf(c.frames)));
    }
    // The note is one of the run's notes, in its report.
    write("long.wav", withWavDataBytes(wav, 200));
    CommandResult result = run({"-k", "", "-x", "long.wav", "--report", "report.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(read("report.json").find("\"sound-file-short\""), std::string::npos);
}

TEST_F(Command, ASoundFileOfWhichNothingCanBeReadIsAnInputError) {
    const std::string flac = soundFile(dir / "made.flac", SF_FORMAT_FLAC);
    const std::string wav = soundFile(dir / "made.wav", SF_FORMAT_WAV);
    const std::string aiff = soundFile(dir / "made.aiff", SF_FORMAT_AIFF);
    struct Case {
        std::string name;
        std::string bytes;
        std::string err;  // after "tarvolin: --data: NAME: "
    };
    const Case cases[] = {
        // The header alone, claiming 100 frames.
        {"header.wav", cut(withWavDataBytes(wav, 200), 16),
         "the header claims 100 frames but the file holds none\n"},
        {"header.aiff", cut(withAiffFrames(aiff, 100), 16),
         "the header claims 100 frames but the file holds none\n"},
        // The one audio frame cut short: the decoder loses it.
        {"cut.flac", cut(withFlacLength(flac, (std::uint64_t{1} << 31) - 1), 1),
         "cannot read the samples: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        CommandResult result =
            runCommandWithin(memoryLimitMegabytes, {"filter", "-k", "", "-x", c.name}, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("tarvolin: --data: " + c.name + ": " + c.err, 0), 0u)
            << result.err;
    }
}

}  // namespace
}  // namespace tarvolin::cli::testing
