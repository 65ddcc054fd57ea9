// Sound files through libsndfile: WAV, FLAC and AIFF in, WAV out.
//
// Reading gives frames down the rows and one channel per column, every sample
// as the full-scale fraction libsndfile delivers: a PCM code n of B bits reads
// as n x 2^-(B-1), exactly, so PCM samples lie in [-1, 1); float files give
// their values as stored. Writing a PCM subtype stores round(y x 2^(B-1)) (ties
// to even), the exact inverse of reading, so that a PCM file read and written
// again is unchanged sample for sample; a value whose code falls outside the B
// bits is an error naming it. libsndfile's own float-to-PCM scale (x 2^(B-1)-1)
// is not that inverse, so the codes are made here and handed over as integers.
// Float subtypes are written with the extensible 'fmt ' chunk
// (WAVE_FORMAT_EXTENSIBLE), without which readers warn; PCM with the plain one.
//
// The samples are read in blocks and kept as they arrive, so that memory
// follows what the file holds, never the length its header claims (which may
// be unknown, or a lie). A file that holds fewer frames than its header claims
// is read as far as it goes, and AudioData::shortfall says so; one that holds
// none of them, or that the decoder finds broken, is an error. Errors are
// UsageError naming the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

enum class WavSubtype { pcm16, pcm24, pcm32, float32, float64 };

struct AudioData {
    HostArrayPtr samples;  // frames x channels
    int sampleRate = 0;
    // Set when the file held fewer frames than its header claims: the frames
    // read and claimed, naming the file.
    std::optional<std::string> shortfall;
};

// Whether the file name's extension is one that readAudio takes.
bool isAudioFileName(std::string_view name);

AudioData readAudio(const std::string& path);
// The same from the descriptor `fd`, which it closes; `name` names the file in
// messages.
AudioData readAudio(int fd, const std::string& name);

// Bits of a PCM subtype; 0 for a float one.
int pcmBits(WavSubtype subtype);

// The samples of `samples` whose code falls outside the B bits of PCM subtype
// `subtype` (infinities among them, NaN not), which writeWav with `clip` clips.
std::size_t samplesOutsidePcm(const HostArray& samples, WavSubtype subtype);

// `samples` real, its first dimension the frames and all others the channels.
// With `clip`, a PCM sample whose code falls outside the B bits gets the
// nearest code inside (-2^(B-1) or 2^(B-1) - 1) instead of being an error; NaN
// has no nearest code and stays one.
void writeWav(const std::string& path, const HostArray& samples, WavSubtype subtype, int sampleRate,
              bool clip = false);

}  // namespace tarvolin::cli
