// The number of frames a WAV or AIFF header claims, read from the header itself.
//
// libsndfile fits the frame count of a WAV or AIFF file to the bytes it finds
// and says nothing of a header that claimed more; this count is what the file
// was meant to hold, so that a short file can be told from a whole one.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvolin::cli {

// The frames the header of the file open on `fd` claims: a WAV file's 'data'
// chunk size over the 'fmt ' chunk's block size (RIFF or RIFX), an AIFF or
// AIFC file's 'COMM' frame count. None for any other file or a header without
// those chunks. Reads with pread, leaving the descriptor's offset alone. A WAV
// count is frames only for encodings whose every frame takes one block
// (PCM, float, A-law, mu-law); the caller knows the encoding.
std::optional<std::uint64_t> claimedFrames(int fd);

}  // namespace tarvolin::cli
