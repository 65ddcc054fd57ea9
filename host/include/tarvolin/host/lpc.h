// Linear prediction for the lattice: windows, frames, the autocorrelation method
// with Levinson-Durbin, the conversions between reflection coefficients and the
// prediction-error polynomial, and rounding coefficients to a quantizer's format.
//
// Sign convention: the reflection coefficients are the lattice's own. The
// lattice f_(i+1) = f_i + k_i s_i, g_(i+1) = s_i + k_i f_i, with s_i holding g_i
// of the previous sample, is from x to f_M the prediction-error filter
// A(z) = 1 + a_1 z^-1 + ... + a_M z^-M, built by the step-up recursion
// A_(i+1)(z) = A_i(z) + k_i z^-(i+1) A_i(1/z). So a lattice run with the
// coefficients found here outputs the prediction error of the analysis.
//
// Real signals and coefficients only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvolin/platform/api.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::lpc {

enum class Window { rectangular, hamming, hann };

// "rect", "hamming", "hann": the names the front ends take.
TARVOLIN_API const char* windowName(Window window);
TARVOLIN_API std::optional<Window> windowNamed(std::string_view name);
// "rect, hamming or hann", for messages.
TARVOLIN_API std::string windowNames();

// The symmetric window of `length` points (numpy.hamming and numpy.hanning;
// ones for rect). A window of one point is 1.
TARVOLIN_API std::vector<double> makeWindow(Window window, std::size_t length);

// Frames of `frame` samples, one every `hop` samples: frame i covers samples
// i*hop ... i*hop + frame - 1, zeros past the signal's end. There are
// ceil(L / hop) of them (at least one), so that filtering frame by frame with
// `hop` samples per frame gives frame i's coefficients to samples
// i*hop ... (i+1)*hop - 1. frame == 0 means one frame: the whole signal.
struct Framing {
    std::size_t frame = 0;
    std::size_t hop = 0;  // 1 to frame; ignored when frame == 0
};

// Throws std::invalid_argument for a hop of 0 or beyond the frame.
TARVOLIN_API void checkFraming(const Framing& framing);

// The largest order the front ends take: the coefficients of every frame are
// allocated at once, so the order bounds the memory an analysis asks for.
inline constexpr std::size_t maxOrder = 100000;

// Throws std::invalid_argument, before anything is allocated, for an analysis
// that a signal of `sampleCount` samples cannot have: an empty signal, a frame
// longer than the signal, or an order above maxOrder. The message names no
// option: the front ends add theirs.
TARVOLIN_API void checkAnalysis(std::size_t sampleCount, std::size_t order, const Framing& framing);

// Whether the order is not below the frame length (the signal's length without
// frames): the lags from that length on see no pair of samples, so the
// recursion runs on zero autocorrelations there. Allowed, and worth a note.
TARVOLIN_API bool orderReachesFrameLength(std::size_t sampleCount, std::size_t order,
                                          const Framing& framing);
TARVOLIN_API std::size_t frameCount(std::size_t sampleCount, const Framing& framing);

// r[lag] = sum_n x[n] x[n + lag] for lag = 0 ... maxLag (0 beyond the signal).
TARVOLIN_API std::vector<double> autocorrelation(std::span<const double> x, std::size_t maxLag);

// The analysis of one frame.
struct Prediction {
    std::vector<double> autocorrelation;  // r[0] ... r[M] of the windowed frame
    std::vector<double> reflection;       // k_0 ... k_(M-1)
    std::vector<double> polynomial;       // a_0 = 1, a_1 ... a_M
    double gainDb = 0.0;                  // 10 log10(r[0] / E_M), E_M the final error power
    bool stable = true;                   // every |k_i| < 1
};

// Levinson-Durbin on r[0] ... r[order]: k_i = -(r[i+1] + sum_j a_j r[i+1-j]) / E_i,
// then the step-up of a with k_i and E_(i+1) = E_i (1 - k_i^2).
// A silent frame (r[0] == 0) predicts nothing: k = 0, a = 1, gain 0 dB. A
// coefficient that is not of magnitude below 1 (or not a number) ends the
// recursion: it is kept, the later ones are 0, the frame is not stable and its
// gain is computed from the error power reached (+inf once it is not positive).
TARVOLIN_API Prediction levinsonDurbin(std::span<const double> r, std::size_t order);

struct Analysis {
    std::size_t order = 0;
    Framing framing;
    std::vector<Prediction> frames;  // frameCount(L, framing) of them
};

// A frame whose autocorrelation is not finite (a sample that is not finite,
// or samples beyond about 1e154 whose squares overflow), which has no
// reflection coefficients.
class TARVOLIN_API AnalysisError : public std::domain_error {
  public:
    explicit AnalysisError(const std::string& message);
    ~AnalysisError() override;
};

// The autocorrelation method on each frame of `signal`, windowed. Checks the
// request first (checkAnalysis), and throws AnalysisError naming the first
// frame whose autocorrelation is not finite.
TARVOLIN_API Analysis analyze(std::span<const double> signal, std::size_t order, Window window,
                              const Framing& framing);

// The prediction gain of any polynomial a on a frame of autocorrelation r:
// 10 log10(r[0] / E) with E = sum_ij a_i a_j r[|i - j|], the power of the
// error a leaves (+inf when E is not positive; 0 dB for a silent frame). For
// the polynomial Levinson-Durbin finds, this is its gainDb.
TARVOLIN_API double predictionGainDb(std::span<const double> r, std::span<const double> a);

// The step-up recursion: the prediction-error polynomial a (a_0 = 1, M + 1
// values) of reflection coefficients k. Any k is accepted.
TARVOLIN_API std::vector<double> reflectionToPolynomial(std::span<const double> k);

// A polynomial that has no lattice with every |k| < 1 (or no a_0 = 1).
class TARVOLIN_API PolynomialError : public std::domain_error {
  public:
    explicit PolynomialError(const std::string& message);
    ~PolynomialError() override;
};

// The step-down recursion, inverse of the step-up: the reflection coefficients
// of a (a_0 must be 1). Throws PolynomialError naming the stage where |k| >= 1,
// beyond which the recursion divides by 1 - k^2 <= 0.
TARVOLIN_API std::vector<double> polynomialToReflection(std::span<const double> a);

struct QuantizedCoefficients {
    std::vector<double> values;
    double largestChange = 0.0;  // max |quantized - given|, NaN if any is NaN
};

// Each coefficient rounded by `quantizer` (through a number of the quantizer's
// precision, as the plug-in hands values over), in order; the quantizer counts
// and logs them as it would in a filter run.
TARVOLIN_API QuantizedCoefficients quantizeCoefficients(Quantizer& quantizer,
                                                        std::span<const double> coefficients);

// Rounds the reflection coefficients of every frame with `quantizer`; each
// frame's polynomial, gain and stable flag become those of its rounded
// coefficients. Returns the largest change of a coefficient (NaN if any is NaN).
TARVOLIN_API double quantizeAnalysis(Analysis& analysis, Quantizer& quantizer);

}  // namespace tarvolin::lpc
