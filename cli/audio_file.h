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
// Errors are UsageError naming the file.
#pragma once

#include <string>
#include <string_view>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

enum class WavSubtype { pcm16, pcm24, pcm32, float32, float64 };

struct AudioData {
    HostArrayPtr samples;  // frames x channels
    int sampleRate = 0;
};

// Whether the file name's extension is one that readAudio takes.
bool isAudioFileName(std::string_view name);

AudioData readAudio(const std::string& path);

// `samples` real, its first dimension the frames and all others the channels.
void writeWav(const std::string& path, const HostArray& samples, WavSubtype subtype,
              int sampleRate);

}  // namespace tarvolin::cli
