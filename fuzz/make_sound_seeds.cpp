// The committed seeds of the sound reader: a few frames in each container and
// encoding it meets most, written by libsndfile so that each is a valid file
// for the mutations to start from.
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_seeds DIRECTORY\n");
        return 2;
    }
    struct Seed {
        const char* name;
        int format;
        int channels;
    };
    const Seed seeds[] = {
        {"pcm16_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"pcm24_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"float_stereo.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2},
        {"double_mono.wav", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 1},
        {"pcm16_mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
        {"pcm24_stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2},
        {"pcm16_mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
        {"pcm24_stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
    };
    const std::vector<double> ramp = {0, 0.25, -0.5, 0.75, -1, 0.125, 0.5, -0.25};
    for (const Seed& seed : seeds) {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = seed.channels;
        info.format = seed.format;
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
            return 1;
        }
        const auto frames = static_cast<sf_count_t>(ramp.size()) / seed.channels;
        sf_writef_double(file, ramp.data(), frames);
        sf_close(file);
    }
    return 0;
}
