/*
 * Reads variables such as "W=4..8" and expands templates such as "a{W+1}" into one text per
 * template for each combination of values. parseVariable lists a variable's values; expandGrid
 * splits the templates into literal text and expressions, checks the variables against them, and
 * evaluates the expressions point by point. Values stay text and become integers only inside
 * arithmetic, so a variable may also stand for a word. Faults in the input are reported as
 * GridError.
 */
#include "tarvolin/host/sweep_grid.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace tarvolin::sweep {

GridError::GridError(const std::string& message) : std::invalid_argument(message) {}
// Keeps the variable and the text given for it apart from the reason, so that a caller need not
// pick them out of the message.
GridError::GridError(const std::string& reason, std::string variable, std::string given)
    : std::invalid_argument(reason), variable_(std::move(variable)), given_(std::move(given)) {}
GridError::~GridError() = default;

namespace {

// The whole text must be one integer that fits 64 bits: "-5" is read, while "", "+5", " 5" and
// "12x" give nullopt.
std::optional<std::int64_t> integerOf(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The cast matters: a plain char can be negative, and the ctype functions are undefined for such
// values.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

bool isName(std::string_view text) {
    if (text.empty() || !isNameStart(text.front())) return false;
    for (char c : text) {
        if (!isNameChar(c)) return false;
    }
    return true;
}

// An error reading the variable `name` from `text`.
GridError badVariable(std::string_view name, std::string_view text, const std::string& reason) {
    return GridError(reason, std::string(name), std::string(text));
}

// name and text serve only the error message; what says which part of the range was bad.
std::int64_t boundOf(std::string_view bound, std::string_view name, std::string_view text,
                     const char* what) {
    auto value = integerOf(bound);
    if (!value) {
        throw badVariable(
            name, text,
            "bad " + std::string(what) + " \"" + std::string(bound) + "\" (an integer expected)");
    }
    return *value;
}

// The text of a template as literal pieces and brace expressions.
struct Piece {
    bool expression = false;
    std::string text;  // literal text, or the expression inside the braces
};

// "a{W+1}b" gives the literal "a", the expression "W+1" and the literal "b"; an empty template
// gives no pieces. What stands inside the braces is not parsed until a point is evaluated.
std::vector<Piece> splitTemplate(const NamedTemplate& named) {
    std::vector<Piece> pieces;
    std::string_view rest = named.text;
    auto bad = [&](const std::string& why) {
        return GridError(named.name + " \"" + named.text + "\": " + why);
    };
    while (!rest.empty()) {
        std::size_t open = rest.find('{');
        std::size_t close = rest.find('}');
        // npos is the largest value, so this also catches a '}' with no '{' after it, and is false
        // when neither is left.
        if (close < open) throw bad("'}' without '{'");
        if (open == std::string_view::npos) {
            pieces.push_back({false, std::string(rest)});
            break;
        }
        if (open > 0) pieces.push_back({false, std::string(rest.substr(0, open))});
        if (close == std::string_view::npos) throw bad("'{' without '}'");
        std::string_view inside = rest.substr(open + 1, close - open - 1);
        // close is the first '}' after the brace, so for "{a{b}" the inside would be "a{b".
        if (inside.find('{') != std::string_view::npos) throw bad("'{' inside braces");
        pieces.push_back({true, std::string(inside)});
        rest.remove_prefix(close + 1);
    }
    return pieces;
}

// The names an expression refers to, in order of appearance.
std::vector<std::string> namesIn(std::string_view expression) {
    std::vector<std::string> names;
    // Only collects names and does not check the syntax. Digits outside a name are stepped over,
    // so "2*W2" gives "W2".
    for (std::size_t i = 0; i < expression.size();) {
        if (isNameStart(expression[i])) {
            std::size_t start = i;
            while (i < expression.size() && isNameChar(expression[i])) ++i;
            names.emplace_back(expression.substr(start, i - start));
        } else {
            ++i;
        }
    }
    return names;
}

// Integer arithmetic with + - * and parentheses, over the variables of one point.
class Expression {
  public:
    // Keeps a view and references, not copies, so all three arguments must outlive the object.
    // values[v] must be the value of variables[v].
    Expression(std::string_view text, const std::vector<Variable>& variables,
               const std::vector<std::string>& values)
        : text_(text), variables_(variables), values_(values) {}

    // A lone variable gives its value as it is (a word too); anything else is
    // integer arithmetic.
    std::string evaluate() {
        std::string_view trimmed = trim(text_);
        // Comes before the arithmetic, where a value that is no integer is an error: with R=abc,
        // {R} gives "abc" and {R+1} throws. It also keeps the spelling: "007" stays "007", while
        // {R+0} gives "7".
        if (isName(trimmed)) return std::string(valueOf(trimmed));
        if (trimmed.empty()) throw std::invalid_argument("empty braces");
        std::int64_t value = sum();
        skipSpace();
        // sum stops at the first character it cannot use, so "1 2" ends up here with the 2 left
        // over.
        if (at_ != text_.size()) {
            throw unexpected();
        }
        return std::to_string(value);
    }

  private:
    static std::string_view trim(std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
            text.remove_prefix(1);
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.remove_suffix(1);
        }
        return text;
    }

    std::string_view valueOf(std::string_view name) const {
        for (std::size_t v = 0; v < variables_.size(); ++v) {
            if (variables_[v].name == name) return values_[v];
        }
        throw std::invalid_argument("unknown variable " + std::string(name));
    }

    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Skips blanks in any case but consumes c only on a match, so callers can try one operator
    // after another.
    bool accept(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    enum class Operation { add, subtract, multiply };
    // Signed overflow is undefined in C++, so the builtins do the arithmetic and report it
    // instead.
    static std::int64_t apply(Operation operation, std::int64_t a, std::int64_t b) {
        std::int64_t result = 0;
        bool overflowed = false;
        switch (operation) {
            case Operation::add:
                overflowed = __builtin_add_overflow(a, b, &result);
                break;
            case Operation::subtract:
                overflowed = __builtin_sub_overflow(a, b, &result);
                break;
            case Operation::multiply:
                overflowed = __builtin_mul_overflow(a, b, &result);
                break;
        }
        if (overflowed) throw std::invalid_argument("integer overflow");
        return result;
    }

    // Works from left to right, so 10-3-2 is 5. The operands come from product, which makes * bind
    // tighter.
    std::int64_t sum() {
        std::int64_t value = product();
        while (true) {
            if (accept('+')) {
                value = apply(Operation::add, value, product());
            } else if (accept('-')) {
                value = apply(Operation::subtract, value, product());
            } else {
                return value;
            }
        }
    }

    std::int64_t product() {
        std::int64_t value = factor();
        while (accept('*')) value = apply(Operation::multiply, value, factor());
        return value;
    }

    // A minus applies to the next factor only, so -2*3 is read as (-2)*3. Parentheses start again
    // at sum.
    std::int64_t factor() {
        // Counts this call until it returns, and so covers the recursion below it.
        const Nesting nested(depth_);
        if (accept('-')) return apply(Operation::subtract, 0, factor());
        if (accept('(')) {
            std::int64_t value = sum();
            if (!accept(')')) throw std::invalid_argument("')' expected");
            return value;
        }
        skipSpace();
        std::size_t start = at_;
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            }
            // The digits are read without their sign, so the most negative 64-bit integer cannot
            // be written as a literal, though a variable may hold it.
            auto value = integerOf(text_.substr(start, at_ - start));
            if (!value) throw std::invalid_argument("integer overflow");
            return *value;
        }
        if (at_ < text_.size() && isNameStart(text_[at_])) {
            while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
            std::string_view name = text_.substr(start, at_ - start);
            std::string_view value = valueOf(name);
            // The value enters as a number, not as pasted text: with W=-5, {3-W} is 8.
            auto integer = integerOf(value);
            if (!integer) {
                throw std::invalid_argument(std::string(name) + " = " + std::string(value) +
                                            " is not an integer");
            }
            return *integer;
        }
        if (at_ == text_.size()) throw std::invalid_argument("expression ends too soon");
        throw unexpected();
    }

    std::invalid_argument unexpected() const {
        return std::invalid_argument("unexpected \"" + std::string(text_.substr(at_)) +
                                     "\" (templates take integers, variables, +, -, * and "
                                     "parentheses)");
    }

    // Signs and parentheses recurse: their depth is bounded so that a long run
    // of them is an error, not the end of the stack.
    static constexpr std::size_t maxNesting = 200;
    class Nesting {
      public:
        explicit Nesting(std::size_t& depth) : depth_(depth) {
            if (++depth_ > maxNesting) {
                // The destructor does not run for an object whose constructor throws, so the count
                // is taken back here.
                --depth_;
                throw std::invalid_argument("signs and parentheses nested more than " +
                                            std::to_string(maxNesting) + " deep");
            }
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

      private:
        std::size_t& depth_;
    };

    std::string_view text_;
    const std::vector<Variable>& variables_;
    const std::vector<std::string>& values_;
    // The reading position shared by the parsing methods; each leaves it just after what it
    // consumed.
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

Variable parseVariable(std::string_view text) {
    // The first '=' ends the name, so listed values may contain more of them.
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        throw badVariable(text, text, "NAME=A..B, NAME=A..B:STEP or NAME=V1,V2,... expected");
    }
    Variable variable;
    variable.name = std::string(text.substr(0, equals));
    if (!isName(variable.name)) {
        throw badVariable(variable.name, text,
                          "bad variable name \"" + variable.name +
                              "\" (a letter or _, then letters, digits or _)");
    }
    std::string_view body = text.substr(equals + 1);
    // Two dots anywhere make it a range, so a listed word cannot contain them.
    std::size_t dots = body.find("..");
    if (dots != std::string_view::npos) {
        std::string_view last = body.substr(dots + 2);
        std::int64_t step = 1;
        if (std::size_t colon = last.find(':'); colon != std::string_view::npos) {
            step = boundOf(last.substr(colon + 1), variable.name, text, "step");
            last = last.substr(0, colon);
            if (step <= 0) {
                throw badVariable(variable.name, text, "the step must be positive");
            }
        }
        std::int64_t from = boundOf(body.substr(0, dots), variable.name, text, "start");
        std::int64_t to = boundOf(last, variable.name, text, "end");
        if (to < from) throw badVariable(variable.name, text, "empty range");
        // Unsigned subtraction gives the right distance even where the signed difference would
        // overflow, provided low is not above high.
        auto span = [](std::int64_t low, std::int64_t high) {
            return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        };
        // A range has span/step + 1 values, hence >=: 4..10:3 gives 6/3 + 1 = 3. Checked before
        // the loop, so a huge range is refused without being built.
        if (span(from, to) / static_cast<std::uint64_t>(step) >= maxGridPoints) {
            throw badVariable(variable.name, text,
                              "more than " + std::to_string(maxGridPoints) + " values");
        }
        for (std::int64_t value = from;; value += step) {
            variable.values.push_back(std::to_string(value));
            // Compares the distance left before adding, so value can neither pass the end nor
            // overflow. For 4..9:3 the values are 4 and 7, as only 2 is left after 7.
            if (span(value, to) < static_cast<std::uint64_t>(step)) break;
        }
        return variable;
    }
    // Values are compared as text, so "8" and "08" both pass. The views point into the text passed
    // in.
    std::set<std::string_view> seen;
    while (true) {
        std::size_t comma = body.find(',');
        std::string_view value = body.substr(0, comma);
        // Also catches an empty list, two commas in a row and a comma at the end.
        if (value.empty()) throw badVariable(variable.name, text, "empty value");
        if (value.find_first_of("{}") != std::string_view::npos) {
            throw badVariable(variable.name, text, "a value may not hold braces");
        }
        if (!seen.insert(value).second) {
            throw badVariable(variable.name, text, "\"" + std::string(value) + "\" listed twice");
        }
        variable.values.emplace_back(value);
        if (comma == std::string_view::npos) break;
        body.remove_prefix(comma + 1);
    }
    return variable;
}

// Gives "W=8, R=2", or an empty text without variables. values needs an entry for each variable.
std::string describeValues(const std::vector<Variable>& variables,
                           const std::vector<std::string>& values) {
    std::string text;
    for (std::size_t v = 0; v < variables.size(); ++v) {
        if (v > 0) text += ", ";
        text += variables[v].name + "=" + values[v];
    }
    return text;
}

// Each point's specs follow the order of templates and its values the order of variables.
std::vector<GridPoint> expandGrid(const std::vector<NamedTemplate>& templates,
                                  const std::vector<Variable>& variables) {
    std::set<std::string> used;
    std::vector<std::vector<Piece>> split;
    for (const NamedTemplate& named : templates) {
        split.push_back(splitTemplate(named));
        for (const Piece& piece : split.back()) {
            if (!piece.expression) continue;
            for (std::string& name : namesIn(piece.text)) used.insert(std::move(name));
        }
    }
    // Starts at one, so without variables there is a single point and the templates expand once.
    std::size_t count = 1;
    std::set<std::string> names;
    for (const Variable& variable : variables) {
        if (!names.insert(variable.name).second) {
            throw badVariable(variable.name, variable.name, "given twice");
        }
        // A variable that no template mentions would only repeat the same points.
        if (!used.contains(variable.name)) {
            throw badVariable(variable.name, variable.name,
                              "no template uses {" + variable.name + "}");
        }
        if (variable.values.empty()) throw badVariable(variable.name, variable.name, "no values");
        // Dividing instead of multiplying keeps the check itself from overflowing. It needs the
        // test for no values before it, or it would divide by zero.
        if (count > maxGridPoints / variable.values.size()) {
            throw GridError("the grid has more than " + std::to_string(maxGridPoints) + " points");
        }
        count *= variable.values.size();
    }

    std::vector<GridPoint> points;
    points.reserve(count);
    // A counter with one digit per variable, each an index into that variable's values.
    std::vector<std::size_t> digit(variables.size(), 0);
    for (std::size_t p = 0; p < count; ++p) {
        GridPoint point;
        for (std::size_t v = 0; v < variables.size(); ++v) {
            point.values.push_back(variables[v].values[digit[v]]);
        }
        for (std::size_t t = 0; t < templates.size(); ++t) {
            std::string spec;
            for (const Piece& piece : split[t]) {
                if (!piece.expression) {
                    spec += piece.text;
                    continue;
                }
                try {
                    spec += Expression(piece.text, variables, point.values).evaluate();
                } catch (const std::invalid_argument& error) {
                    std::string at = describeValues(variables, point.values);
                    // The expression knows only its own text, so the template and the point are
                    // added here.
                    throw GridError(templates[t].name + " \"" + templates[t].text + "\"" +
                                    (at.empty() ? "" : " at " + at) + ": {" + piece.text +
                                    "}: " + error.what());
                }
            }
            point.specs.push_back(std::move(spec));
        }
        points.push_back(std::move(point));
        // The last variable counts fastest.
        for (std::size_t v = variables.size(); v-- > 0;) {
            // Stops at the first digit that need not carry; a full one goes back to zero and
            // passes the carry to its left. Two variables with 2 and 3 values run 00, 01, 02, 10,
            // 11, 12.
            if (++digit[v] < variables[v].values.size()) break;
            digit[v] = 0;
        }
    }
    return points;
}

}  // namespace tarvolin::sweep
