// The sound-file reader on arbitrary bytes, through the descriptor path the
// command takes (an in-memory file). It refuses with UsageError or gives one
// column per channel of whole frames; what it keeps grows with the bytes, so a
// header claiming a length far beyond them shows as an allocation beyond the
// run's malloc limit. A shortfall it notes has frames to show for it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio_file.h"
#include "fuzz_support.h"
#include "usage_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin;
    const int fd = memfd_create("sound", MFD_CLOEXEC);
    if (fd < 0) fuzz::finding("cannot make an in-memory file");
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, data + put, size - put);
        if (n <= 0) fuzz::finding("cannot fill the in-memory file");
        put += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) fuzz::finding("cannot rewind the in-memory file");
    cli::AudioData audio;
    try {
        audio = cli::readAudio(fd, "input");
    } catch (const cli::UsageError&) {
        return 0;
    }
    fuzz::require(audio.samples != nullptr, "the reader gave no array and no error");
    const std::size_t frames = haGetDimensions(audio.samples.get())[0];
    const std::size_t channels = haGetN(audio.samples.get());
    fuzz::require(channels >= 1, "a sound with no channel");
    fuzz::require(!haIsComplex(audio.samples.get()), "complex samples");
    fuzz::require(!audio.shortfall || frames > 0, "a shortfall noted with nothing read");
    return 0;
}
