// The grid of a design sweep: quantizer SPEC templates with variables, and the
// points they expand to.
//
// A variable takes its values from a range, a range with a step or a list:
//   W=8..24        8, 9, ..., 24
//   W=8..24:4      8, 12, 16, 20, 24
//   R=nearest,floor  (a list; integers and words may be listed)
// A template holds expressions in braces: {W}, {2*W-2}, {(W+1)*2}; integer
// arithmetic with + - * and parentheses on integer variables, or a lone word
// variable ({R}). Several variables make a Cartesian grid in the order given:
// the first variable changes slowest, the last fastest, as nested loops written
// in that order.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvolin/platform/api.h"

namespace tarvolin::sweep {

// A grid that cannot be made; the message names what is wrong and, for a bad
// point, the variable values of the first bad point. An error about one
// variable names no option: what() is the reason alone ("empty range"), and
// each front end names the variable its own way (--vary W=8..4, vary["W"]).
class TARVOLIN_API GridError : public std::invalid_argument {
  public:
    explicit GridError(const std::string& message);
    GridError(const std::string& reason, std::string variable, std::string given);
    ~GridError() override;

    // The variable's name as given (empty when the error is not about one).
    const std::string& variable() const { return variable_; }
    // The variable as given: its whole text when it was being read
    // ("W=8..4"), its name after that.
    const std::string& given() const { return given_; }

  private:
    std::string variable_;
    std::string given_;
};

struct Variable {
    std::string name;
    std::vector<std::string> values;  // as text: integers in decimal, or words
};

// One template and the name that messages give it ("--product").
struct NamedTemplate {
    std::string name;
    std::string text;
};

struct GridPoint {
    std::vector<std::string> values;  // one per variable, in the variables' order
    std::vector<std::string> specs;   // one per template, in the templates' order
};

// The largest grid a sweep expands; more is a GridError.
inline constexpr std::size_t maxGridPoints = 1'000'000;

// "NAME=A..B", "NAME=A..B:STEP" or "NAME=V1,V2,...".
TARVOLIN_API Variable parseVariable(std::string_view text);

// Every point of the grid, expanded. Errors: a variable given twice or used in
// no template, a brace with an unknown variable or a bad expression; those of a
// point name its variable values.
TARVOLIN_API std::vector<GridPoint> expandGrid(const std::vector<NamedTemplate>& templates,
                                               const std::vector<Variable>& variables);

// "W=8, R=nearest" (empty without variables).
TARVOLIN_API std::string describeValues(const std::vector<Variable>& variables,
                                        const std::vector<std::string>& values);

}  // namespace tarvolin::sweep
