// tb_lattice.v: the module against a directory of test vectors. The radix is
// the vectors' own: k.hex means hexadecimal files, k.bin binary ones. The
// coefficients, samples and outputs are read a line at a time, so any length
// runs, and framewise coefficients change between frames as the plug-in's do.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lattice_datapath.h"
#include "tarvolin/host/lattice_rtl.h"

namespace tarvolin::rtl {
namespace {

// The testbench with @NAME@ for what the design decides.
constexpr std::string_view testbenchText =
    R"(// Checks module lattice against test vectors: vvp sim +vectors=DIR
// DIR holds k, zi, x, y, states and samples as .hex (or .bin) files, one code a
// line, and optionally ops.txt, the quantize calls of the first samples, and
// frame.hex, the frame length when k holds one set of coefficients a frame.
module tb_lattice;
    localparam PARTS = @PARTS@;            // codes a state or an output
    localparam K_PARTS = @K_PARTS@;        // codes a coefficient
    localparam X_PARTS = @X_PARTS@;        // codes a sample
    localparam STAGES = @STAGES@;
    localparam K_WORD = @K_WORD@;
    localparam X_WORD = @X_WORD@;
    localparam Y_WORD = @Y_WORD@;
    localparam S_WORD = @S_WORD@;          // a state code on the zi and states buses
    localparam K_CODES = STAGES * K_PARTS;
    localparam S_CODES = (STAGES + 1) * PARTS;

    reg clk = 1'b0;
    reg rst = 1'b1;
    reg in_valid = 1'b0;
    reg [K_CODES*K_WORD-1:0] k;
    reg [S_CODES*S_WORD-1:0] zi;
    reg [X_PARTS*X_WORD-1:0] in_sample;
    wire out_valid;
    wire [PARTS*Y_WORD-1:0] out_sample;
    wire [S_CODES*S_WORD-1:0] states;
    lattice dut (.clk(clk), .rst(rst), .k(k), .zi(zi), .in_valid(in_valid),
                 .in_sample(in_sample), .out_valid(out_valid), .out_sample(out_sample),
                 .states(states));
    always #5 clk = ~clk;

    reg [8*1024-1:0] dir;
    reg [8*1100-1:0] path;
    reg [8*4096-1:0] line;
    reg [23:0] ext;
    reg hex;
    reg [K_WORD-1:0] k_code;
    reg [S_WORD-1:0] zi_codes [0:S_CODES-1];
    reg [S_WORD-1:0] final_codes [0:S_CODES-1];
    reg [31:0] count_word [0:0];
    reg [X_WORD-1:0] x_code;
    reg [Y_WORD-1:0] y_code;
    reg [4095:0] op_after;
    reg [8*1100-1:0] op_before;  // the exact value, signed: read as text
    reg [8*64-1:0] op_path, op_operation, op_role;
    integer op_sample, op_stage, op_ok, ops_file, first_op;
    integer x_file, y_file, k_file, count_file, got, n, i, samples, frame, passed, failed;
    integer first_bad, differing;

    // Reads a file of codes into a memory in the vectors' radix.
    `define READ_CODES(name, memory) \
        $sformat(path, "%0s/%0s.%0s", dir, name, ext); \
        if (hex) $readmemh(path, memory); else $readmemb(path, memory);

    // The 32-bit hex word alone in DIR/NAME (samples.hex, frame.hex) into
    // count_word, which stays x when there is no such file.
    task read_count;
        input [8*16-1:0] name;
        begin
            $sformat(path, "%0s/%0s", dir, name);
            count_word[0] = 32'bx;
            count_file = $fopen(path, "r");
            if (count_file != 0) begin
                $fclose(count_file);
                $readmemh(path, count_word);
            end
        end
    endtask

    // The next frame's coefficients from k onto the module's port.
    task read_coefficients;
        begin
            for (i = 0; i < K_CODES; i = i + 1) begin
                got = hex ? $fscanf(k_file, "%h\n", k_code) : $fscanf(k_file, "%b\n", k_code);
                if (got != 1) $fatal(1, "tb_lattice: k ends before the coefficients of sample %0d", n);
                k[i*K_WORD +: K_WORD] = k_code;
            end
        end
    endtask

    // The next line of ops.txt that is no comment, if any.
    task read_operation;
        begin
            op_ok = 0;
            while (ops_file != 0 && !op_ok && !$feof(ops_file)) begin
                line = 0;
                got = $fgets(line, ops_file);
                if (got > 0 && line[8*got-1 -: 8] != "#")
                    op_ok = $sscanf(line, "%d %d %s %s %s %s %h", op_sample, op_stage,
                                    op_path, op_operation, op_role, op_before, op_after) == 7;
            end
        end
    endtask

    initial begin
        if (!$value$plusargs("vectors=%s", dir))
            $fatal(1, "tb_lattice: name the vectors: vvp sim +vectors=DIR");
        $sformat(path, "%0s/k.hex", dir);
        x_file = $fopen(path, "r");
        hex = x_file != 0;
        if (hex) $fclose(x_file);
        ext = hex ? "hex" : "bin";
        $sformat(path, "%0s/k.%0s", dir, ext);
        k_file = $fopen(path, "r");
        if (k_file == 0) $fatal(1, "tb_lattice: %0s holds no k.hex or k.bin", dir);
        `READ_CODES("zi", zi_codes)
        `READ_CODES("states", final_codes)
        // The sample count is a hex word in either radix, in samples.hex (or,
        // as some writers name it, samples.bin).
        read_count("samples.hex");
        if (^count_word[0] === 1'bx) read_count({"samples.", ext});
        if (^count_word[0] === 1'bx) $fatal(1, "tb_lattice: %0s holds no samples.hex", dir);
        samples = count_word[0];
        // Framewise vectors: k holds the frames' coefficients one frame after
        // the other, and the states carry over from frame to frame.
        read_count("frame.hex");
        frame = ^count_word[0] === 1'bx ? samples : count_word[0];
        if (frame <= 0) $fatal(1, "tb_lattice: frame.hex in %0s holds no frame length", dir);
        $sformat(path, "%0s/x.%0s", dir, ext);
        x_file = $fopen(path, "r");
        $sformat(path, "%0s/y.%0s", dir, ext);
        y_file = $fopen(path, "r");
        if (x_file == 0 || y_file == 0) $fatal(1, "tb_lattice: no x or y vectors in %0s", dir);
        $sformat(path, "%0s/ops.txt", dir);
        ops_file = $fopen(path, "r");
        for (i = 0; i < S_CODES; i = i + 1) zi[i*S_WORD +: S_WORD] = zi_codes[i];
        passed = 0;
        failed = 0;
        first_bad = -1;
        first_op = -1;
        @(posedge clk);
        #1 rst = 1'b0;
        for (n = 0; n < samples; n = n + 1) begin
            if (n % frame == 0) read_coefficients;
            for (i = 0; i < X_PARTS; i = i + 1) begin
                got = hex ? $fscanf(x_file, "%h\n", x_code) : $fscanf(x_file, "%b\n", x_code);
                if (got != 1) $fatal(1, "tb_lattice: x ends before sample %0d", n);
                in_sample[i*X_WORD +: X_WORD] = x_code;
            end
            in_valid = 1'b1;
            #1;
            // The quantize calls of this sample, while its values settle.
            if (ops_file != 0 && first_op < 0) begin
@OPERATION_CHECKS@            end
            @(posedge clk);
            #1 in_valid = 1'b0;
            differing = 0;
            for (i = 0; i < PARTS; i = i + 1) begin
                got = hex ? $fscanf(y_file, "%h\n", y_code) : $fscanf(y_file, "%b\n", y_code);
                if (got != 1) $fatal(1, "tb_lattice: y ends before sample %0d", n);
                if (out_valid !== 1'b1 || out_sample[i*Y_WORD +: Y_WORD] !== y_code) begin
                    if (first_bad < 0 && differing == 0)
                        $display("first sample that differs: %0d, y%0s expected %h, got %h", n,
                                 PARTS == 1 ? "" : i == 0 ? " re" : " im", y_code,
                                 out_sample[i*Y_WORD +: Y_WORD]);
                    differing = differing + 1;
                end
            end
            // A sample whose operations differ from the trace fails too.
            if (first_op == n) differing = differing + 1;
            if (differing == 0) passed = passed + 1;
            else begin
                failed = failed + 1;
                if (first_bad < 0) first_bad = n;
            end
        end
        // Each state (both parts of a complex one) passes or fails.
        for (n = 0; n <= STAGES; n = n + 1) begin
            differing = 0;
            for (i = n * PARTS; i < (n + 1) * PARTS; i = i + 1) begin
                if (states[i*S_WORD +: S_WORD] !== final_codes[i]) begin
                    $display("final state %0d differs: expected %h, got %h", n, final_codes[i],
                             states[i*S_WORD +: S_WORD]);
                    differing = differing + 1;
                end
            end
            if (differing == 0) passed = passed + 1; else failed = failed + 1;
        end
        $display("%0d passed, %0d failed", passed, failed);
        if (failed != 0) begin
            if (first_bad >= 0)
                $fatal(1, "tb_lattice: the first sample that differs is %0d", first_bad);
            $fatal(1, "tb_lattice: the final states differ");
        end
        $finish;
    end
endmodule
)";

// The checks of one sample's quantize calls against ops.txt, in their order.
std::string operationChecks(const LatticeDatapath& d) {
    // Writes one block of Verilog for each quantize call. The blocks go where the template has its
    // placeholder, inside the loop over samples, so they run again for each sample until a
    // difference is found. They execute after the sample is applied and before the clock edge,
    // while the wires still show the values computed from the old states.
    std::string text;
    // Each block reads one line of the trace, and lines are matched to steps by position alone.
    // The order of d.quantized must therefore be the order in which ops.txt was written: a step
    // added, dropped or moved here would set every later comparison against the wrong line.
    for (const QuantizedStep& q : d.quantized) {
        // The same range is applied to both sides of the comparison. The trace value sits in a
        // 4096-bit register and the wire may be wider than its code, so only the format's own bits
        // are compared, [15:0] for a 16-bit word.
        const std::string bits = bitRange(q.format.word);
        // A hierarchical name: the wire is internal to the module and is reached through the
        // instance, which the template calls dut. Renaming that instance in the template means
        // changing this prefix too.
        const std::string wire = "dut." + q.wire.name + bits;
        // The task clears op_ok first and sets it only for a line with all seven fields. Once the
        // trace has run out, or when it covers only the first samples, op_ok stays 0 and the check
        // below passes over the step.
        text += "                read_operation;\n";
        // The comparison is !==, which counts an x or z bit as a difference; with != an unknown
        // bit could make the condition unknown, and the if would skip it. Testing first_op here as
        // well as around the blocks keeps a second difference in the same sample from being
        // reported, since one wrong value usually spoils those computed from it.
        text += "                if (op_ok && first_op < 0 && op_after" + bits + " !== " + wire +
                ") begin\n";
        // Recording the sample does two things: it stops the trace from being read for later
        // samples, and after the clock edge the template compares first_op with n, so that this
        // sample is counted as failed even when its output agrees.
        text += "                    first_op = n;\n";
        // The Verilog string opened here is closed only after the wire's name below. The stage,
        // label and wire name are written in as fixed text when the testbench is made; the
        // simulator fills in only the sample number and the two hex values, in the order of the
        // arguments.
        text += "                    $display(\"first operation that differs: sample %0d, ";
        text += withNumber("stage ", q.stage);
        text += ", " + std::string(q.step->label) + " (" + q.wire.name +
                "): expected %h, got %h\", n, op_after" + bits + ", " + wire + ");\n";
        text += "                end\n";
    }
    // Every line, the last included, ends in a newline, because in the template the placeholder is
    // followed directly by the closing end. Without steps the text is empty and the surrounding
    // block does nothing.
    return text;
}

// Replaces every @NAME@ in a copy of the text. A name that does not occur changes nothing, and a
// placeholder without a value stays in the result with no error, so a new one in the template also
// needs an entry in the caller's list.
std::string substituted(std::string_view text,
                        const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out(text);
    // The values go in one after another over the whole text, so what an earlier one inserted is
    // searched for the later names. The long block of checks comes last in the caller's list and
    // is not searched again.
    for (const auto& [name, value] : values) {
        // The signs at both ends make the match exact: the key @PARTS@ does not occur within
        // @K_PARTS@ or @X_PARTS@, so the order of these names does not matter.
        std::string key(1, '@');
        key += name;
        key += '@';
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
            out.replace(at, key.size(), value);
            // The search goes on behind the inserted value, so a value containing its own key
            // could not loop forever. With @STAGES@ found at 100 and replaced by 12, the next
            // search starts at 102.
            at += value.size();
        }
    }
    return out;
}

}  // namespace

// Fits only a module made from an equal design: the port widths, the bus layout and the internal
// wire names must all agree. Both generators call latticeDatapath for themselves, and a
// DesignError from it passes through to the caller.
std::string latticeTestbench(const LatticeDesign& design) {
    const LatticeDatapath d = latticeDatapath(design);
    const LatticeFormats& f = d.formats;
    // The template derives its bus sizes from these numbers just as the module does: four complex
    // stages give S_CODES = (4 + 1) * 2 = 10 state codes, the count behind the module's zi and
    // states ports.
    return substituted(testbenchText, {{"PARTS", std::to_string(f.parts())},
                                       {"K_PARTS", std::to_string(f.coefficientParts())},
                                       {"X_PARTS", std::to_string(f.sampleParts())},
                                       {"STAGES", std::to_string(f.stages)},
                                       {"K_WORD", std::to_string(f.coefficients.word)},
                                       {"X_WORD", std::to_string(f.input.word)},
                                       {"Y_WORD", std::to_string(f.sum.word)},
                                       {"S_WORD", std::to_string(f.stateCodeBits())},
                                       {"OPERATION_CHECKS", operationChecks(d)}});
}

}  // namespace tarvolin::rtl
