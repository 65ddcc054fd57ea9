/*
 * Rounds the coefficients, samples and initial states of a one-channel lattice run to given
 * formats, runs the plug-in on the rounded values, and writes what went in and came out as text
 * files of code words beside a JSON manifest. writeVectors drives it: the formats are settled
 * first, feedInputs checks and rounds the arrays, and the main run yields the output and the state
 * history. When operations are asked for, recordOperations runs the leading samples again from the
 * same rounded arrays, so its trace belongs to the same signals. The texts gather in one list of
 * name and text pairs, which the manifest describes and writeDirectoryWhole receives at the end.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "exact_operands.h"
#include "operation_recorder.h"
#include "tarvolin/host/call_places.h"
#include "tarvolin/host/framewise.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/lpc.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/vectors.h"
#include "tarvolin/platform/stage_steps.h"

namespace tarvolin {

VectorsError::VectorsError(const std::string& message) : std::invalid_argument(message) {}
VectorsError::~VectorsError() = default;

namespace {

using vectors::RecordedOperation;
using vectors::RunFormats;

// manifest.json's "version", the one docs/schemas/manifest.schema.json accepts:
// it goes up when a member is renamed, removed or changes meaning, so that a
// testbench can tell which layout it reads; new members alone leave it.
constexpr int manifestFileVersion = 1;

std::size_t elementsOf(const HostArray& array) {
    return haGetNumberOfElements(&array);
}

// A format's spec and codes, by the name messages give it.
struct NamedFormat {
    std::string name;  // "coefficients", "sum"
    QuantizerSpec spec;
    // Derived from `spec` by namedFormat and kept beside it, because roundPart rounds with the
    // spec while WordLines and opsText write words with the codes; a change to one without the
    // other would give words that don't match the rounded values.
    CodeFormat codes;
};

// A spec that codeFormat refuses ends as a VectorsError led by the format's name, so the message
// tells which of the five formats was at fault.
NamedFormat namedFormat(const std::string& name, const QuantizerSpec& spec) {
    try {
        return {name, spec, codeFormat(spec)};
    } catch (const CodeError& error) {
        throw VectorsError(name + " format: " + error.what());
    }
}

// Adds the user's text to the message of a parse error. A VectorsError from namedFormat already
// has its prefix and isn't caught here, so the name isn't put in front twice.
NamedFormat readFormat(const std::string& name, const std::string& text) {
    try {
        return namedFormat(name, parseQuantizerSpec(text));
    } catch (const SpecError& error) {
        throw VectorsError(name + " format " + text + ": " + error.what());
    }
}

// The values of an array rounded by a fresh quantizer of `spec` (the run's own
// quantizers count only the run), real and imaginary parts alike.
struct Rounded {
    HostArrayPtr array;
    // Largest over the real and imaginary parts and over the row ranges together; once it is NaN
    // it stays NaN.
    double largestChange = 0.0;
};

// The NaN test can't be left to std::max: std::max(0.5, NaN) compares false and returns 0.5, which
// would hide a value that has no meaningful change. jsonNumber later writes such a result as null.
void noteChange(double& largest, double change) {
    if (std::isnan(change) || std::isnan(largest)) {
        largest = std::numeric_limits<double>::quiet_NaN();
    } else {
        largest = std::max(largest, change);
    }
}

// Rounds the elements [begin, end) of `parts` (a real or imaginary part).
void roundPart(double* parts, std::size_t begin, std::size_t end, const QuantizerSpec& spec,
               double& largestChange) {
    // An empty range or a missing part leaves both the values and `largestChange` as they were.
    if (parts == nullptr || begin >= end) return;
    // Each call makes its own quantizer, so the real part, the imaginary part and each state row
    // are rounded independently of one another.
    std::shared_ptr<Quantizer> quantizer = makeQuantizer(spec);
    lpc::QuantizedCoefficients rounded =
        lpc::quantizeCoefficients(*quantizer, std::span<const double>(parts + begin, end - begin));
    std::copy(rounded.values.begin(), rounded.values.end(), parts + begin);
    noteChange(largestChange, rounded.largestChange);
}

// Gives the copy new dimensions but keeps the element order and the complex flag, so a 1 x M row
// of coefficients can become an M x 1 column. The product of `dims` must equal the source's
// element count: the copy goes by the source's count and doesn't compare the two.
HostArrayPtr copyOf(const HostArray& array, const std::vector<std::size_t>& dims) {
    HostArrayPtr copy = makeDoubleArray(dims, haIsComplex(&array));
    const std::size_t count = elementsOf(array);
    std::copy(array.realData, array.realData + count, copy->realData);
    if (haIsComplex(&array)) std::copy(array.imagData, array.imagData + count, copy->imagData);
    return copy;
}

// A range of an array's elements and the format its values take.
struct RowFormat {
    // Positions in storage order, first dimension fastest, with `end` one past the last element.
    std::size_t begin;
    std::size_t end;
    // Not owned; the NamedFormat must outlive the row list.
    const NamedFormat* format;
};

Rounded roundArray(const HostArray& array, const std::vector<std::size_t>& dims,
                   const std::vector<RowFormat>& rows) {
    // Rounding works on this copy, so the caller's array keeps its values. Elements outside all
    // ranges would stay unrounded, and overlapping ranges would be rounded twice, so the callers
    // pass ranges that cover the array exactly once.
    Rounded result{copyOf(array, dims), 0.0};
    for (const RowFormat& row : rows) {
        roundPart(result.array->realData, row.begin, row.end, row.format->spec,
                  result.largestChange);
        if (haIsComplex(result.array.get())) {
            roundPart(result.array->imagData, row.begin, row.end, row.format->spec,
                      result.largestChange);
        }
    }
    return result;
}

// The words of a signal file: each value's line (a complex value's real word,
// then its imaginary word).
class WordLines {
  public:
    explicit WordLines(Radix radix) : radix_(radix) {}

    // Writes one line. The value is expected to be in `format` already, from roundArray or from
    // the run's own quantizers, since this step encodes and doesn't round.
    void add(double value, const NamedFormat& format) {
        text_ += wordText(codeOf(value, format.codes), format.codes.width, radix_);
        text_ += '\n';
    }
    void add(const HostArray& array, std::size_t index, const NamedFormat& format) {
        add(array, index, format, haIsComplex(&array));
    }
    // With `complexLayout`, two lines even for a real array (its imaginary
    // part zero): real initial states fed to a complex run are still complex
    // states, and their file must read like the final states'.
    void add(const HostArray& array, std::size_t index, const NamedFormat& format,
             bool complexLayout) {
        add(array.realData[index], format);
        if (complexLayout) add(haIsComplex(&array) ? array.imagData[index] : 0.0, format);
    }
    // Moves the text out, so it is the last call on a WordLines; signalFile makes a new one for
    // each file.
    std::string take() { return std::move(text_); }

  private:
    Radix radix_;
    std::string text_;
};

// Escapes quotes, backslashes and control characters, and passes other bytes through, UTF-8
// included. The cast to unsigned char matters where char is signed: a UTF-8 byte would be negative
// there and would pass for a control character.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// JSON has no NaN or infinity, so those become null. Finite values get the shortest text that
// reads back as the same double, whatever the locale.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest form of a double takes at most 24 characters, so to_chars can't run out of room
    // and its error code needs no test.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string formatJson(const QuantizerSpec& spec) {
    // The object stays open here; each case adds its members with a leading comma, and the return
    // closes it.
    std::string json = "{\"spec\": " + jsonString(formatQuantizerSpec(spec));
    switch (spec.kind) {
        case QuantizerKind::fixed:
            json += ", \"kind\": \"fixed\", \"word\": " + std::to_string(spec.fixed.word) +
                    ", \"fraction\": " + std::to_string(spec.fixed.fraction) +
                    ", \"signed\": " + (spec.fixed.isSigned ? "true" : "false") +
                    ", \"rounding\": " +
                    jsonString(std::string(nameOf(fixedRoundingNames, spec.fixed.rounding))) +
                    ", \"overflow\": " +
                    jsonString(std::string(nameOf(fixedOverflowNames, spec.fixed.overflow)));
            break;
        case QuantizerKind::floating:
            // A floating format's word is its sign bit, exponent and mantissa together: 5 exponent
            // bits and 10 mantissa bits give a word of 16.
            json += ", \"kind\": \"float\", \"word\": " +
                    std::to_string(1 + spec.floating.exponent + spec.floating.mantissa) +
                    ", \"exponent\": " + std::to_string(spec.floating.exponent) +
                    ", \"mantissa\": " + std::to_string(spec.floating.mantissa) +
                    ", \"signed\": true, \"rounding\": " +
                    jsonString(std::string(nameOf(floatRoundingNames, spec.floating.rounding))) +
                    ", \"overflow\": " +
                    jsonString(std::string(nameOf(floatOverflowNames, spec.floating.overflow))) +
                    ", \"subnormals\": " + (spec.floating.subnormals ? "true" : "false");
            break;
        case QuantizerKind::trim:
        case QuantizerKind::exact:
            json += ", \"kind\": " + jsonString(std::string(nameOf(quantizerKindNames, spec.kind)));
            break;
    }
    return json + "}";
}

// A word of a shell line, quoted when the shell would read it otherwise.
std::string shellWord(const std::string& word) {
    // The test for an empty word is needed because all_of is true for an empty range, and an
    // unquoted empty word would vanish from the command line. The cast keeps isalnum defined for
    // negative chars.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("_-+=.,:/@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The filter rounds K to the coefficients' format itself, as the vectors do.
std::string filterLine(const VectorsRequest& request, const QuantizerSpec& coefficients,
                       const std::array<std::string, roleCount>& roles) {
    // The names stand in the order K, X, ZI, and an empty third name means no initial states were
    // given. Exact roles, the analysis structure and a missing frame length add no option, which
    // leaves them to the command's own defaults.
    std::string line = "tarvolin filter -k " + shellWord(request.inputNames[0]) + " -x " +
                       shellWord(request.inputNames[1]);
    if (!request.inputNames[2].empty()) line += " -z " + shellWord(request.inputNames[2]);
    line += " --coefficient-format " + shellWord(formatQuantizerSpec(coefficients));
    for (std::size_t role = 0; role < roleCount; ++role) {
        if (roles[role] == "exact") continue;
        line += ' ';
        line += roleOption(static_cast<Role>(role));
        line += ' ';
        line += shellWord(roles[role]);
    }
    if (request.structure != Structure::analysis) {
        line += " --structure " + std::string(structureName(request.structure));
    }
    if (request.frame) line += " --frame " + std::to_string(*request.frame);
    return line;
}

// Each role's SPEC as its quantizer describes it, same:ROLE resolved.
std::array<std::string, roleCount> roleSpecs(const QuantizerSet& set) {
    std::array<std::string, roleCount> specs;
    for (std::size_t role = 0; role < roleCount; ++role) {
        specs[role] = set.quantizers[role]->describe();
    }
    return specs;
}

// The lattice's inputs as the vectors take them, rounded.
struct FedInputs {
    // feedInputs leaves this as frames x stages, or stages x 1 without frames; the data are
    // samples x 1 and the states (stages + 1) x 1. The code that indexes them relies on these
    // shapes.
    Rounded coefficients;
    Rounded data;
    Rounded states;
    std::size_t stages = 0;
    std::size_t samples = 0;
    // Stays 1 without frames, so that the index stage * frames + frame also serves a plain column,
    // where it is just the stage.
    std::size_t frames = 1;
};

// The state rows' formats: the analysis lattice's s_0 holds its previous input.
std::vector<const NamedFormat*> stateFormats(Structure structure, std::size_t stages,
                                             const NamedFormat& input, const NamedFormat& sum) {
    // One entry per state row, all `sum` to begin with. In the analysis recursion the first stage
    // stores the incoming sample, and later stages store a backward sum, so two stages give input,
    // sum, sum. The pointers refer to the caller's formats, which must outlive the result.
    std::vector<const NamedFormat*> formats(stages + 1, &sum);
    if (structure == Structure::analysis) formats[0] = &input;
    return formats;
}

// Checks shapes and counts before it rounds the array concerned, and reports what doesn't fit as a
// VectorsError. Later code indexes the arrays without checks of its own and depends on these.
FedInputs feedInputs(const VectorsRequest& request, const NamedFormat& coefficients,
                     const NamedFormat& input, const NamedFormat& sum) {
    if (request.coefficients == nullptr || request.data == nullptr) {
        throw VectorsError("vectors need the coefficients K and the samples X");
    }
    const HostArray& k = *request.coefficients;
    const HostArray& x = *request.data;
    FedInputs fed;
    if (request.frame) {
        // A frame length of zero would also keep the loop in recordOperations from advancing.
        if (*request.frame == 0) throw VectorsError("frame: a frame has at least one sample");
        if (k.dimCount != 2)
            throw VectorsError("K: with frames, one row of coefficients per frame");
        fed.frames = haGetDimensions(&k)[0];
        fed.stages = haGetN(&k);
    } else {
        // Without frames the shape of K doesn't matter: a row and a column of M values both mean M
        // stages.
        fed.stages = elementsOf(k);
    }
    if (fed.stages == 0) throw VectorsError("K: vectors need at least one stage");
    // The channels are the columns, so a 1 x 8 row counts as eight channels and is refused rather
    // than turned into a column.
    if (haGetN(&x) != 1) {
        throw VectorsError("X: vectors take one channel; X has " + std::to_string(haGetN(&x)));
    }
    fed.samples = elementsOf(x);
    if (fed.samples == 0) throw VectorsError("X: no samples");
    // The sample count is later written to samples.hex as one 32-bit word, whose largest value is
    // this limit.
    if (fed.samples > 0xffffffffu) throw VectorsError("X: more samples than a 32-bit count holds");
    // The last frame may be short: 10 samples in frames of 4 are covered by 3 frames, of 4, 4 and
    // 2 samples, so K needs 3 rows.
    if (request.frame && framesCovering(fed.samples, *request.frame) != fed.frames) {
        throw VectorsError("K: " + std::to_string(fed.frames) + " rows of coefficients, but " +
                           std::to_string(framesCovering(fed.samples, *request.frame)) +
                           " frames of " + std::to_string(*request.frame) + " samples cover X");
    }
    const std::size_t coefficientCount = elementsOf(k);
    fed.coefficients = roundArray(k,
                                  request.frame ? std::vector<std::size_t>{fed.frames, fed.stages}
                                                : std::vector<std::size_t>{fed.stages, 1},
                                  {{0, coefficientCount, &coefficients}});
    fed.data = roundArray(x, {fed.samples, 1}, {{0, fed.samples, &input}});
    const std::size_t rows = fed.stages + 1;
    // Declared outside the branch because `zi` may point into it until roundArray has made its
    // copy.
    HostArrayPtr zeros;
    const HostArray* zi = request.states;
    if (zi == nullptr) {
        zeros = makeDoubleArray({rows, 1}, false);
        zi = zeros.get();
    }
    if (elementsOf(*zi) != rows || haGetN(zi) != 1) {
        throw VectorsError("ZI: " + std::to_string(rows) + " states (one column) for " +
                           std::to_string(fed.stages) + " stages; ZI has " +
                           std::to_string(elementsOf(*zi)));
    }
    std::vector<RowFormat> stateRows;
    const std::vector<const NamedFormat*> formats =
        stateFormats(request.structure, fed.stages, input, sum);
    // One range per row, because row 0 can have another format than the rest.
    for (std::size_t row = 0; row < rows; ++row) stateRows.push_back({row, row + 1, formats[row]});
    fed.states = roundArray(*zi, {rows, 1}, stateRows);
    return fed;
}

// Row `frame` of framewise coefficients (frames x M, first dimension fastest)
// as a column of M.
HostArrayPtr frameCoefficients(const HostArray& k, std::size_t frame, std::size_t frames,
                               std::size_t stages) {
    HostArrayPtr row = makeDoubleArray({stages, 1}, haIsComplex(&k));
    for (std::size_t stage = 0; stage < stages; ++stage) {
        // Storage runs down the frames first, so the coefficients of one frame lie `frames` apart:
        // with 3 frames, frame 1 takes elements 1, 4 and 7.
        row->realData[stage] = k.realData[stage * frames + frame];
        if (haIsComplex(&k)) row->imagData[stage] = k.imagData[stage * frames + frame];
    }
    return row;
}

// The part keeps the complex flag of the whole, even where its imaginary values are all zero, so
// that cutting X into frames doesn't turn a complex signal into a real one. The range must lie
// within X; the caller shortens the last one to fit.
HostArrayPtr samplesOf(const HostArray& x, std::size_t first, std::size_t count) {
    HostArrayPtr part = makeDoubleArray({count, 1}, haIsComplex(&x));
    std::copy(x.realData + first, x.realData + first + count, part->realData);
    if (haIsComplex(&x)) std::copy(x.imagData + first, x.imagData + first + count, part->imagData);
    return part;
}

// The quantize calls of the first `samples` samples, each plug-in call (one,
// or one per frame) recorded on fresh quantizers of the same SPECs.
std::vector<RecordedOperation> recordOperations(Plugin& plugin, const VectorsRequest& request,
                                                const FedInputs& fed, std::size_t samples,
                                                bool complexKernel,
                                                const std::array<long, roleCount>& fractions) {
    // Declared before the recorder that is built on its inputs, and so destroyed after it.
    const QuantizerSet quantizers = buildQuantizers(request.roles);
    vectors::OperationRecorder recorder(quantizers.inputs, complexKernel, fed.stages, fractions,
                                        request.structure);
    // Without frames the step is the whole length and the loop makes one call. With frames of 4
    // and 10 samples, calls start at 0, 4 and 8, and the last takes 2 samples.
    const std::size_t step = request.frame ? *request.frame : samples;
    HostArrayPtr states = copyOf(*fed.states.array, {fed.stages + 1, 1});
    for (std::size_t first = 0, frame = 0; first < samples; first += step, ++frame) {
        const std::size_t count = std::min(step, samples - first);
        HostArrayPtr k = request.frame ? frameCoefficients(*fed.coefficients.array, frame,
                                                           fed.frames, fed.stages)
                                       : copyOf(*fed.coefficients.array, {fed.stages, 1});
        HostArrayPtr x = samplesOf(*fed.data.array, first, count);
        // Has to precede the plug-in call: the recorder counts samples over the whole run, while a
        // call sees just its own.
        recorder.beginCall(first, count);
        std::vector<HostArrayPtr> outputs = callLattice(
            plugin, 2, latticeArguments(k.get(), x.get(), states.get(), recorder.inputs()));
        // The final states of one call start the next, which makes the frames one continuous run.
        // Moving them out keeps the array alive after `outputs` is gone.
        states = std::move(outputs[1]);
    }
    return recorder.operations();
}

// The blanks go because ops.txt separates its fields by blanks. If " entering" isn't found, find
// gives npos and substr keeps the whole label.
std::string operationName(const CallStep& step) {
    // The label without blanks; a multiplicand's label names the signal alone.
    std::string_view label = step.operation;
    if (step.role == Role::multiplicand) label = label.substr(0, label.find(" entering"));
    std::string name;
    for (const char c : label) {
        if (c != ' ') name += c;
    }
    return name;
}

std::string opsText(const std::vector<RecordedOperation>& operations,
                    const std::array<long, roleCount>& fractions,
                    const std::array<const NamedFormat*, roleCount>& roleFormats) {
    // These are the same fractions the recorder scaled the "before" values with, so the header
    // tells a reader how to undo the scaling.
    auto fraction = [&](Role role) {
        return std::to_string(fractions[static_cast<std::size_t>(role)]);
    };
    std::string text =
        "# sample stage path operation role before after; before: the exact value times 2^F as a "
        "signed hex integer, F = " +
        fraction(Role::multiplicand) + " (multiplicand), " + fraction(Role::product) +
        " (product), " + fraction(Role::sum) + " (sum); after: the role's code in hex\n";
    for (const RecordedOperation& operation : operations) {
        const CallStep& step = operation.place.step;
        const NamedFormat& format = *roleFormats[static_cast<std::size_t>(step.role)];
        text +=
            std::to_string(operation.place.sample) + ' ' + std::to_string(operation.place.stage) +
            ' ' + (step.forward ? "forward " : "backward ") + operationName(step) + ' ' +
            std::string(roleName(step.role)) + ' ' + operation.before + ' ' +
            wordText(codeOf(operation.after, format.codes), format.codes.width, Radix::hex) + '\n';
    }
    return text;
}

// Lists one format name per state row, not per line: in a complex run a row takes two lines of the
// file, both in that format.
std::string statesFileJson(const std::string& name, const std::vector<const NamedFormat*>& rows) {
    std::string json = "{\"name\": " + jsonString(name) + ", \"formats\": [";
    for (std::size_t row = 0; row < rows.size(); ++row) {
        json += (row == 0 ? "" : ", ") + jsonString(rows[row]->name);
    }
    return json + "]}";
}

}  // namespace

// The texts are complete in memory before writeDirectoryWhole is called, so an error in a format,
// an input or a run ends the call before this function has anything written. The summary is filled
// along the way and returned with the directory that writeDirectoryWhole reports.
VectorsSummary writeVectors(const VectorsRequest& request, const std::string& directory,
                            const std::function<void()>& beforeMove) {
    const NamedFormat coefficients = readFormat("coefficients", request.coefficientFormat);
    const NamedFormat input = readFormat("input", request.inputFormat);
    const QuantizerSet quantizers = buildQuantizers(request.roles);
    // The formats of the roles are parsed from these descriptions and not from the request, so a
    // role given as same:ROLE already has its real format here, in the manifest and in the filter
    // line.
    const std::array<std::string, roleCount> roles = roleSpecs(quantizers);
    auto roleFormat = [&](Role role) {
        return namedFormat(std::string(roleName(role)),
                           parseQuantizerSpec(roles[static_cast<std::size_t>(role)]));
    };
    const NamedFormat multiplicand = roleFormat(Role::multiplicand);
    const NamedFormat product = roleFormat(Role::product);
    const NamedFormat sum = roleFormat(Role::sum);
    // Indexed by role. It points at the locals above, which have to stay in place until opsText
    // has run.
    std::array<const NamedFormat*, roleCount> roleFormats{};
    roleFormats[static_cast<std::size_t>(Role::multiplicand)] = &multiplicand;
    roleFormats[static_cast<std::size_t>(Role::product)] = &product;
    roleFormats[static_cast<std::size_t>(Role::sum)] = &sum;

    FedInputs fed = feedInputs(request, coefficients, input, sum);
    // Asked of the rounded copies, since they are the arrays the plug-in receives.
    const bool complexKernel =
        usesComplexKernel(*fed.coefficients.array, *fed.data.array, *fed.states.array);
    // The highest precision among the roles' quantizers; it goes into the exactness check and into
    // the manifest.
    unsigned long workingPrecision = 0;
    for (const auto& quantizer : quantizers.quantizers) {
        workingPrecision = std::max<unsigned long>(workingPrecision, quantizer->precision());
    }
    const RunFormats runFormats{coefficients.spec, input.spec, multiplicand.spec, product.spec,
                                sum.spec};
    // Comes before the plug-in is loaded, so if it throws, no run has been started.
    vectors::checkExactArithmetic(runFormats, complexKernel, workingPrecision);

    Plugin plugin(request.pluginPath.empty() ? defaultPluginPath(request.structure)
                                             : request.pluginPath);
    const LatticeArguments arguments =
        latticeArguments(fed.coefficients.array.get(), fed.data.array.get(), fed.states.array.get(),
                         quantizers.inputs);
    // Three outputs: the state history of the one channel, whose last column
    // is the final states.
    const std::vector<HostArrayPtr> outputs =
        request.frame ? callFramewise(plugin, 3, arguments, *request.frame)
                      : callLattice(plugin, 3, arguments);
    const HostArray& y = *outputs[0];
    // Column n holds the states after n samples, `rows` values each; column 0 holds those before
    // the first sample. Both references point into `outputs`, which must stay alive while the
    // files are composed.
    const HostArray& history = *outputs[1];

    const std::array<long, roleCount> fractions =
        vectors::exactFractions(runFormats, request.structure, complexKernel);
    std::vector<RecordedOperation> operations;
    // A request for 1000 operations samples on an X of 64 records 64. Zero skips the second run,
    // and the manifest and the file list then have no operations entry.
    const std::size_t opsSamples = std::min(request.opsSamples, fed.samples);
    if (opsSamples > 0) {
        operations = recordOperations(plugin, request, fed, opsSamples, complexKernel, fractions);
    }

    const std::string extension = request.radix == Radix::hex ? ".hex" : ".bin";
    const std::size_t rows = fed.stages + 1;
    const std::vector<const NamedFormat*> stateRowFormats =
        stateFormats(request.structure, fed.stages, input, sum);
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    // The order of these calls is the order of the files in the manifest and in the summary.
    auto signalFile = [&](const std::string& stem, auto addLines) {
        WordLines lines(request.radix);
        addLines(lines);
        files.emplace_back(stem + extension, lines.take());
    };
    signalFile("k", [&](WordLines& lines) {
        // Frame-major: frame 0's M coefficients, then frame 1's.
        const HostArray& k = *fed.coefficients.array;
        for (std::size_t frame = 0; frame < fed.frames; ++frame) {
            for (std::size_t stage = 0; stage < fed.stages; ++stage) {
                // Turns storage order into frame order: 2 frames of 3 stages are read as elements
                // 0, 2, 4, then 1, 3, 5.
                lines.add(k, stage * fed.frames + frame, coefficients);
            }
        }
    });
    signalFile("x", [&](WordLines& lines) {
        for (std::size_t n = 0; n < fed.samples; ++n) lines.add(*fed.data.array, n, input);
    });
    signalFile("zi", [&](WordLines& lines) {
        for (std::size_t row = 0; row < rows; ++row) {
            lines.add(*fed.states.array, row, *stateRowFormats[row], complexKernel);
        }
    });
    signalFile("y", [&](WordLines& lines) {
        for (std::size_t n = 0; n < fed.samples; ++n) lines.add(y, n, sum);
    });
    signalFile("states", [&](WordLines& lines) {
        for (std::size_t row = 0; row < rows; ++row) {
            // The last column of the history: with 3 rows and 4 samples, elements 12 to 14.
            lines.add(history, fed.samples * rows + row, *stateRowFormats[row]);
        }
    });
    if (request.history) {
        signalFile("history", [&](WordLines& lines) {
            // Starts at 1 because column 0 is the initial states, which zi already holds.
            for (std::size_t n = 1; n <= fed.samples; ++n) {
                for (std::size_t row = 0; row < rows; ++row) {
                    lines.add(history, n * rows + row, *stateRowFormats[row]);
                }
            }
        });
    }
    // Always hex, so that a testbench reads the count before it knows the radix.
    files.emplace_back("samples.hex", wordText(fed.samples, 32, Radix::hex) + '\n');
    if (request.frame) {
        // A testbench takes each frame's coefficients from k.hex after this
        // many samples; a frame longer than X is X, so the count fits the word.
        files.emplace_back("frame.hex",
                           wordText(std::min(*request.frame, fed.samples), 32, Radix::hex) + '\n');
    }
    if (opsSamples > 0) files.emplace_back("ops.txt", opsText(operations, fractions, roleFormats));

    VectorsSummary summary;
    summary.variant =
        variantOf(haIsComplex(fed.coefficients.array.get()), haIsComplex(fed.data.array.get()),
                  haIsComplex(fed.states.array.get()));
    summary.stages = fed.stages;
    summary.samples = fed.samples;
    summary.coefficientChange = fed.coefficients.largestChange;
    summary.inputChange = fed.data.largestChange;
    summary.stateChange = fed.states.largestChange;

    std::string json =
        "{\n  \"version\": " + std::to_string(manifestFileVersion) +
        ",\n  \"structure\": " + jsonString(std::string(structureName(request.structure))) +
        ",\n  \"variant\": " + jsonString(std::string(1, summary.variant)) +
        ",\n  \"complex\": " + (complexKernel ? "true" : "false") +
        ",\n  \"stages\": " + std::to_string(fed.stages) +
        ",\n  \"samples\": " + std::to_string(fed.samples) +
        ",\n  \"radix\": " + jsonString(std::string(nameOf(radixNames, request.radix)));
    if (request.frame) {
        // The hop equals the frame length, as the frames follow one another without overlap.
        json += ",\n  \"frame\": " + std::to_string(*request.frame) +
                ",\n  \"hop\": " + std::to_string(*request.frame) +
                ",\n  \"frames\": " + std::to_string(fed.frames);
    }
    json += ",\n  \"working_precision\": " + std::to_string(workingPrecision) +
            ",\n  \"formats\": {\n    \"coefficients\": " + formatJson(coefficients.spec) +
            ",\n    \"input\": " + formatJson(input.spec);
    for (std::size_t role = 0; role < roleCount; ++role) {
        json += ",\n    " + jsonString(std::string(roleNames[role])) + ": " +
                formatJson(parseQuantizerSpec(roles[role]));
    }
    json += "\n  },\n  \"files\": {";
    const char* separator = "\n    ";
    // Runs before the manifest joins the list, so the manifest doesn't name itself.
    for (const auto& [name, text] : files) {
        // The key is the name up to its first dot, so k.hex and k.bin are both found under "k"
        // whatever the radix.
        const std::string key = name.substr(0, name.find('.'));
        json += separator + jsonString(key) + ": " +
                (key == "zi" || key == "states" || key == "history"
                     ? statesFileJson(name, stateRowFormats)
                     : jsonString(name));
        separator = ",\n    ";
    }
    json += "\n  }";
    if (opsSamples > 0) {
        json +=
            ",\n  \"ops\": {\"samples\": " + std::to_string(opsSamples) +
            ", \"before_fraction\": {\"multiplicand\": " +
            std::to_string(fractions[static_cast<std::size_t>(Role::multiplicand)]) +
            ", \"product\": " + std::to_string(fractions[static_cast<std::size_t>(Role::product)]) +
            ", \"sum\": " + std::to_string(fractions[static_cast<std::size_t>(Role::sum)]) + "}}";
    }
    json += ",\n  \"largest_change\": {\"coefficients\": " + jsonNumber(summary.coefficientChange) +
            ", \"input\": " + jsonNumber(summary.inputChange) +
            ", \"states\": " + jsonNumber(summary.stateChange) + "}";
    json +=
        ",\n  \"filter\": " + jsonString(filterLine(request, coefficients.spec, roles)) + "\n}\n";
    // Put in front, so the summary's file list starts with the manifest. This has to happen before
    // the lambdas below take references to the texts, because an insertion moves the elements.
    files.insert(files.begin(), {"manifest.json", json});

    std::vector<StagedFile> staged;
    for (const auto& [name, text] : files) {
        summary.files.push_back(name);
        // Each writer refers to the text inside `files` and doesn't copy it, so the list must stay
        // unchanged until writeDirectoryWhole returns.
        staged.push_back(
            {name, [&text = text](const std::string& path) { writeTextFile(path, text); }});
    }
    summary.directory = writeDirectoryWhole(directory, staged, {}, {}, beforeMove);
    return summary;
}

}  // namespace tarvolin
