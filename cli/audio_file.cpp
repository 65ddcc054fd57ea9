/*
 * Reads sound files into frames-by-channels arrays of doubles and writes such arrays as WAV, using
 * libsndfile. Reading collects interleaved blocks until the file runs dry, compares the total with
 * the header's claim and then rearranges the samples by channel. Writing goes the other way, but
 * converts and checks every sample before the output file is opened. pcmCode decides which values
 * fit an integer format, both for writeWav and for samplesOutsidePcm, so the two agree on what
 * lies outside.
 */
#include "audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_failure.h"
#include "array_view.h"
#include "complex_text.h"
#include "descriptor.h"
#include "file_io.h"
#include "sound_header.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// Kept in lower case, since isAudioFileName lowers only the name's characters before comparing.
constexpr std::array<std::string_view, 5> audioExtensions = {".wav", ".flac", ".aiff", ".aif",
                                                             ".aifc"};

struct SoundFileCloser {
    // The result of sf_close is dropped here, so writeWav closes its file explicitly to learn of a
    // late failure.
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Samples per read: memory grows by at most this much beyond what the file
// has delivered.
constexpr std::size_t blockSamples = 1 << 16;

// Whether every frame of this WAV encoding is one block of the 'fmt ' chunk,
// so that the 'data' chunk's size gives the frames.
bool blockPerFrame(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        // Block-compressed encodings such as ADPCM pack many frames into one block, so their data
        // size does not give a frame count directly.
        default:
            return false;
    }
}

// The frames the file says it holds, if it says: the header's own count for
// WAV and AIFF, which libsndfile cuts to what it finds; libsndfile's count for
// the others (FLAC's STREAMINFO), unless the length is unknown.
std::optional<std::uint64_t> framesClaimed(int fd, const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    if (major == SF_FORMAT_AIFF || (wav && blockPerFrame(info.format))) {
        // When the header yields no count, libsndfile's own is used below.
        if (auto claimed = claimedFrames(fd)) return claimed;
    }
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) return std::nullopt;
    return static_cast<std::uint64_t>(info.frames);
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw UsageError(path + ": " + why);
}

int sndfileSubtype(WavSubtype subtype) {
    switch (subtype) {
        case WavSubtype::pcm16:
            return SF_FORMAT_PCM_16;
        case WavSubtype::pcm24:
            return SF_FORMAT_PCM_24;
        case WavSubtype::pcm32:
            return SF_FORMAT_PCM_32;
        case WavSubtype::float32:
            return SF_FORMAT_FLOAT;
        case WavSubtype::float64:
            return SF_FORMAT_DOUBLE;
    }
    return SF_FORMAT_FLOAT;
}

// The PCM code of `value` in `bits` bits (round(value x 2^(bits-1)), ties to
// even), or nothing when it falls outside them or `value` is NaN.
std::optional<double> pcmCode(double value, int bits) {
    const double scale = std::ldexp(1.0, bits - 1);
    const double code = std::nearbyint(value * scale);
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // In 16 bits, 0.99999 scales to 32767.67 and rounds to 32768, which is outside; 0.99998 gives
    // 32767 and fits, as does -1 with -32768.
    if (!(code >= -scale && code <= scale - 1)) return std::nullopt;
    return code;
}

std::string sampleName(std::size_t frame, std::size_t channel, double value) {
    return "sample " + std::to_string(frame) + " of channel " + std::to_string(channel) + " (" +
           formatReal(value) + ")";
}

}  // namespace

bool isAudioFileName(std::string_view name) {
    return std::any_of(audioExtensions.begin(), audioExtensions.end(), [&](std::string_view ext) {
        // The strict size test rejects a name that is nothing but an extension. Comparing from the
        // end makes "take.WAV" match ".wav".
        return name.size() > ext.size() &&
               std::equal(ext.rbegin(), ext.rend(), name.rbegin(), [](char e, char v) {
                   return e == std::tolower(static_cast<unsigned char>(v));
               });
    });
}

int pcmBits(WavSubtype subtype) {
    switch (subtype) {
        case WavSubtype::pcm16:
            return 16;
        case WavSubtype::pcm24:
            return 24;
        case WavSubtype::pcm32:
            return 32;
        default:
            // Zero marks the floating-point subtypes, and the callers here branch on it.
            return 0;
    }
}

std::size_t samplesOutsidePcm(const HostArray& samples, WavSubtype subtype) {
    const int bits = pcmBits(subtype);
    if (bits == 0 || isComplex(samples)) return 0;
    const std::size_t count = elementCount(samples);
    std::size_t outside = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double value = samples.realData[n];
        // Counts exactly the samples that writeWav would move when clipping. NaN is left out
        // because it has no nearest code and makes writeWav fail even then.
        outside += !std::isnan(value) && !pcmCode(value, bits);
    }
    return outside;
}

AudioData readAudio(const std::string& path) {
    // Opened here first so that a missing or unreadable file gets the system's reason.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path, "cannot open the file: " + systemReason(errno));
    // Ownership of the descriptor passes to the other overload, which closes it on every path.
    return readAudio(fd, path);
}

AudioData readAudio(int fd, const std::string& name) {
    // Ours to close, after libsndfile is done with it: the header's claim is
    // read from it too.
    const Descriptor descriptor(fd);
    // Opening a directory read-only succeeds, so it has to be refused separately.
    refuseDirectory(fd, name);
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open when libsndfile closes. Being declared after
    // `descriptor`, the sound file is also destroyed before it.
    SoundFile file(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
    if (!file) {
        fail(name, std::string("not a sound file libsndfile reads: ") + sf_strerror(nullptr));
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    // Full-scale fractions: PCM codes divided by 2^(B-1), exact.
    sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    const std::size_t block = std::max<std::size_t>(1, blockSamples / channels);
    std::vector<double> interleaved;
    std::size_t frames = 0;
    while (true) {
        // The buffer grows with the frames actually delivered, not with the count in the header,
        // so a false claim cannot ask for a huge allocation. For 40000 stereo frames the block is
        // 32768: the first read fills it, the second brings 7232 and ends the loop.
        allocatingFor(name + ": cannot hold the samples after frame " + std::to_string(frames),
                      (frames + block) * channels * sizeof(double),
                      [&] { interleaved.resize((frames + block) * channels); });
        const sf_count_t got = sf_readf_double(file.get(), interleaved.data() + frames * channels,
                                               static_cast<sf_count_t>(block));
        // A negative result must not reach the unsigned total; it counts as no frames and ends the
        // loop as a short read.
        frames += static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
        if (got < static_cast<sf_count_t>(block)) break;
    }
    // A short read can mean the end or an error, and only this check tells them apart. An error
    // discards everything read, whereas a file that merely ends early is returned with a shortfall
    // note.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        fail(name, std::string("cannot read the samples: ") + sf_strerror(file.get()));
    }
    AudioData audio;
    // The claim is looked up only after the last sample has been read, so using the shared
    // descriptor cannot disturb libsndfile's position in it. A header that claims no frames over
    // an empty file is no failure and gives an array of zero rows.
    if (const auto claimed = framesClaimed(fd, info); claimed && *claimed > frames) {
        if (frames == 0) {
            fail(name, "the header claims " + std::to_string(*claimed) +
                           " frames but the file holds none");
        }
        audio.shortfall = name + ": read " + std::to_string(frames) + " of the " +
                          std::to_string(*claimed) +
                          " frames its header claims; the file holds no more";
    }
    audio.sampleRate = info.samplerate;
    audio.samples = allocatingFor(
        name + ": cannot hold its " + std::to_string(frames * channels) + " samples as doubles",
        frames * channels * sizeof(double), [&] {
            return makeArray({frames, channels}, false);
        });
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Channels lie one after another in the array. With 3 stereo frames, frame 1 of
            // channel 1 moves from index 3 to index 4.
            audio.samples->realData[f + c * frames] = interleaved[f * channels + c];
        }
    }
    return audio;
}

void writeWav(const std::string& path, const HostArray& samples, WavSubtype subtype, int sampleRate,
              bool clip) {
    const std::vector<std::size_t> dims = dimensionsOf(samples);
    const std::size_t frames = dims.front();
    // Dimensions past the first all count as channels, so a 100x2x3 array has 6. An array without
    // frames is written as one empty channel, which also avoids dividing by zero.
    const std::size_t channels = frames == 0 ? 1 : elementCount(samples) / frames;
    if (isComplex(samples)) fail(path, "Y is complex; a WAV file holds real samples");
    if (channels == 0 || channels > 1024) {
        fail(path, std::to_string(channels) + " channels; a WAV file holds 1 to 1024");
    }
    const int bits = pcmBits(subtype);
    std::vector<int> codes;
    std::vector<double> values;
    if (bits != 0) {
        codes.resize(frames * channels);
        const double scale = std::ldexp(1.0, bits - 1);
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t f = 0; f < frames; ++f) {
                const double value = samples.realData[f + c * frames];
                std::optional<double> code = pcmCode(value, bits);
                // Infinities clip like other values outside the range, by their sign; NaN stays
                // without a code and fails below.
                if (!code && clip && !std::isnan(value)) code = value < 0 ? -scale : scale - 1;
                if (!code) {
                    fail(path, sampleName(f, c, value) + " does not fit " + std::to_string(bits) +
                                   "-bit PCM, whose range is [-1, 1 - 2^-" +
                                   std::to_string(bits - 1) + "]" +
                                   (clip ? "; NaN has no nearest code to clip to"
                                         : " (--clip clips what lies outside)"));
                }
                // libsndfile takes integers as 32-bit full scale.
                codes[f * channels + c] = static_cast<int>(static_cast<std::int64_t>(*code) *
                                                           (std::int64_t{1} << (32 - bits)));
            }
        }
    } else {
        values.resize(frames * channels);
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t f = 0; f < frames; ++f) {
                const double value = samples.realData[f + c * frames];
                // Only finite values that would overflow to infinity are refused; infinities and
                // NaN already in the data are written as they are.
                if (subtype == WavSubtype::float32 && std::isfinite(value) &&
                    !std::isfinite(static_cast<float>(value))) {
                    fail(path, sampleName(f, c, value) + " does not fit a 32-bit float (largest " +
                                   formatReal(FLT_MAX) + "); --wav-subtype double holds it");
                }
                values[f * channels + c] = value;
            }
        }
    }

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels);
    // Float samples go in the extensible 'fmt ' chunk, without which readers
    // warn; PCM keeps the plain chunk, which every reader takes.
    info.format = (bits != 0 ? SF_FORMAT_WAV : SF_FORMAT_WAVEX) | sndfileSubtype(subtype);
    // O_TRUNC empties an existing file, which is why every sample was checked first: a value that
    // does not fit leaves the old file untouched.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(path, "cannot write the file: " + systemReason(errno));
    // SF_TRUE hands the descriptor to libsndfile, so sf_close closes it as well.
    SoundFile file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) fail(path, std::string("cannot write the file: ") + sf_strerror(nullptr));
    const auto count = static_cast<sf_count_t>(frames);
    const sf_count_t put = bits != 0 ? sf_writef_int(file.get(), codes.data(), count)
                                     : sf_writef_double(file.get(), values.data(), count);
    if (put != count) fail(path, std::string("cannot write the file: ") + sf_strerror(file.get()));
    // Closing can still fail while the last data and the header are written, so its result is
    // checked. release() keeps the deleter from closing the file a second time.
    if (sf_close(file.release()) != 0) fail(path, "cannot write the file");
}

}  // namespace tarvolin::cli
