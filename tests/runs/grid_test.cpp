// Expanding SPEC templates over their variables, and the templates and
// variables that make no grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvolin/host/sweep_grid.h"

namespace tarvolin::sweep {
namespace {

// Keeps the texts' order, which matters because expandGrid lets the first variable change slowest.
// A GridError thrown while parsing passes straight through, so the refusal tests can catch it
// around expanded().
std::vector<Variable> variablesOf(const std::vector<std::string>& texts) {
    std::vector<Variable> variables;
    for (const std::string& text : texts) variables.push_back(parseVariable(text));
    return variables;
}

// Names the templates by position: the first becomes "--t0", the second "--t1". The expected
// messages of the refusal tests quote these names, so changing the scheme means changing them too.
std::vector<NamedTemplate> named(const std::vector<std::string>& texts) {
    std::vector<NamedTemplate> templates;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        templates.push_back({"--t" + std::to_string(t), texts[t]});
    }
    return templates;
}

// Every point's specs joined with " | ", in grid order.
std::vector<std::string> expanded(const std::vector<std::string>& templates,
                                  const std::vector<std::string>& vary) {
    // One string per point lets a test compare a whole grid, its order and its size included, in a
    // single EXPECT_EQ.
    std::vector<std::string> lines;
    for (const GridPoint& point : expandGrid(named(templates), variablesOf(vary))) {
        std::string line;
        // An empty line means that nothing has been written yet, so the separator goes only
        // between specs: "fixed:8:1" and then "float:5:3" give "fixed:8:1 | float:5:3".
        for (const std::string& spec : point.specs) line += (line.empty() ? "" : " | ") + spec;
        lines.push_back(line);
    }
    return lines;
}

// A row of the expansion table: templates, variable texts, and the lines expanded() must return in
// grid order. With no variables the grid still has one point, the templates evaluated once.
struct Expansion {
    std::vector<std::string> templates;
    std::vector<std::string> vary;
    std::vector<std::string> points;
};

TEST(Grid, ExpandsRangesStepsListsArithmeticInCartesianOrder) {
    // Some results worked by hand: {2-3-4} groups from the left, (2-3)-4 = -5, and 2*(3-(4-5)) is
    // 2*4 = 8. At W=4, {-W+3} is (-4)+3 = -1, so the minus applies to W alone and not to the sum.
    // The 198 minus signs cancel in pairs and leave 3.
    const Expansion cases[] = {
        {{"fixed:{W}:{W-1}"}, {"W=8..10"}, {"fixed:8:7", "fixed:9:8", "fixed:10:9"}},
        // The step need not reach the end.
        {{"trim:{P}"}, {"P=8..14:3"}, {"trim:8", "trim:11", "trim:14"}},
        {{"trim:{P}"}, {"P=8..13:3"}, {"trim:8", "trim:11"}},
        {{"trim:{P}"}, {"P=5..5"}, {"trim:5"}},
        {{"fixed:4:{F}"}, {"F=-2..0"}, {"fixed:4:-2", "fixed:4:-1", "fixed:4:0"}},
        {{"fixed:16:15,rounding={R}"},
         {"R=nearest,floor"},
         {"fixed:16:15,rounding=nearest", "fixed:16:15,rounding=floor"}},
        {{"trim:{W*2}"}, {"W=8,16,3"}, {"trim:16", "trim:32", "trim:6"}},
        // Precedence, parentheses, unary minus, spaces.
        {{"fixed:{2*W}:{2*W-2}", "fixed:{(W+1)*2}:{-W+3}", "trim:{ W * W - W }"},
         {"W=4..5"},
         {"fixed:8:6 | fixed:10:-1 | trim:12", "fixed:10:8 | fixed:12:-2 | trim:20"}},
        {{"fixed:{2-3-4}:{2*(3-(4-5))}"}, {}, {"fixed:-5:8"}},
        // The first variable changes slowest, the last fastest.
        {{"fixed:{W}:{F}", "float:{E}:3"},
         {"W=8..9", "F=1,2", "E=5..6"},
         {"fixed:8:1 | float:5:3", "fixed:8:1 | float:6:3", "fixed:8:2 | float:5:3",
          "fixed:8:2 | float:6:3", "fixed:9:1 | float:5:3", "fixed:9:1 | float:6:3",
          "fixed:9:2 | float:5:3", "fixed:9:2 | float:6:3"}},
        // Float grids the same way; a template without braces stays as it is.
        {{"float:{E}:{M}", "exact"},
         {"E=5,8", "M=7..10:3"},
         {"float:5:7 | exact", "float:5:10 | exact", "float:8:7 | exact", "float:8:10 | exact"}},
        {{"q15", "same:product"}, {}, {"q15 | same:product"}},
        // Nesting up to the limit.
        {{"trim:{" + std::string(199, '(') + "W" + std::string(199, ')') + "}"},
         {"W=3"},
         {"trim:3"}},
        {{"trim:{" + std::string(198, '-') + "W}"}, {"W=3"}, {"trim:3"}},
    };
    for (const Expansion& expansion : cases) {
        // Labels a failure with the row's first template, so a row needs at least one.
        SCOPED_TRACE(expansion.templates.front());
        EXPECT_EQ(expanded(expansion.templates, expansion.vary), expansion.points);
    }
}

TEST(Grid, PointsCarryTheirVariableValues) {
    auto variables = variablesOf({"W=8..9", "R=zero,floor"});
    // Two values of W times two of R make four points, with R changing fastest: (8, zero), (8,
    // floor), (9, zero), (9, floor).
    auto points = expandGrid(named({"fixed:{W}:0,rounding={R}"}), variables);
    // Must stop the test on a wrong size, since points[2] and points[3] are read next.
    ASSERT_EQ(points.size(), 4u);
    // The values are kept as text, in the order of the variables rather than the order in which
    // the template uses them.
    EXPECT_EQ(points[2].values, (std::vector<std::string>{"9", "zero"}));
    // Point values carry no names, so describeValues needs the same variable list that built the
    // grid to pair them up.
    EXPECT_EQ(describeValues(variables, points[3].values), "W=9, R=floor");
}

// A row that expandGrid or the parsing before it must refuse with a GridError. Only a part of the
// message is given, so the rest of the wording may change freely.
struct BadGrid {
    std::vector<std::string> templates;
    std::vector<std::string> vary;
    std::string message;  // a part of the GridError's message
};

TEST(Grid, RefusesBadVariablesAndTemplatesNamingTheFirstBadPoint) {
    // Where a point is to blame, the message names the first one that fails: W*W*W*W is fine at
    // W=1, but 100000 to the fourth is 10^20, beyond 64 bits, so the text says W=100000. The limit
    // on points is on the product: 1000 x 1000 x 2 = 2000000 is refused although no single
    // variable has more than 1000 values.
    const BadGrid cases[] = {
        {{"trim:{W}"}, {"W=8..4"}, "empty range"},
        {{"trim:{W}"}, {"W=8..12:0"}, "the step must be positive"},
        {{"trim:{W}"}, {"W=8..12:-1"}, "the step must be positive"},
        {{"trim:{W}"}, {"W=8..x"}, "bad end \"x\""},
        {{"trim:{W}"}, {"W=..4"}, "bad start \"\""},
        {{"trim:{W}"}, {"W=1..4:y"}, "bad step \"y\""},
        {{"trim:{W}"}, {"W"}, "NAME=A..B"},
        {{"trim:{W}"}, {"1W=1..2"}, "bad variable name \"1W\""},
        {{"trim:{W}"}, {"=1..2"}, "bad variable name \"\""},
        {{"trim:{W}"}, {"W=1,,2"}, "empty value"},
        {{"trim:{W}"}, {"W="}, "empty value"},
        {{"trim:{W}"}, {"W=1,1"}, "\"1\" listed twice"},
        {{"trim:{W}"}, {"W=a{b"}, "braces"},
        {{"trim:{W}"}, {"W=1..2", "W=3..4"}, "given twice"},
        {{"trim:8"}, {"W=1..2"}, "no template uses {W}"},
        {{"fixed:{W}:{X}"}, {"W=8..9"}, "--t0 \"fixed:{W}:{X}\" at W=8: {X}: unknown variable X"},
        {{"trim:{X}"}, {}, "--t0 \"trim:{X}\": {X}: unknown variable X"},
        {{"trim:8", "fixed:{W"}, {"W=1..2"}, "--t1 \"fixed:{W\": '{' without '}'"},
        {{"trim:W}"}, {}, "'}' without '{'"},
        {{"trim:{{W}}"}, {"W=1..2"}, "'{' inside braces"},
        {{"trim:{2*W*}"}, {"W=1..2"}, "expression ends too soon"},
        {{"trim:{}"}, {}, "empty braces"},
        {{"trim:{W W}"}, {"W=1..2"}, "unexpected \"W\""},
        {{"trim:{(W+1}"}, {"W=1..2"}, "')' expected"},
        {{"trim:{W/2}"},
         {"W=1..2"},
         "unexpected \"/2\" (templates take integers, variables, +, -, *"},
        // Runs of signs and parentheses long enough to end the stack of a
        // recursive parser.
        {{"fixed:{" + std::string(60000, '-') + "W}:1"}, {"W=1..2"}, "nested more than 200 deep"},
        {{"trim:{" + std::string(60000, '(') + "W" + std::string(60000, ')') + "}"},
         {"W=1..2"},
         "nested more than 200 deep"},
        {{"fixed:8:0,rounding={R}", "trim:{R*2}"},
         {"R=floor,zero"},
         "--t1 \"trim:{R*2}\" at R=floor: {R*2}: R = floor is not an integer"},
        {{"trim:{W*W*W*W}"}, {"W=1,100000"}, "at W=100000: {W*W*W*W}: integer overflow"},
        {{"trim:{99999999999999999999}"}, {}, "integer overflow"},
        {{"trim:{A}{B}{C}"}, {"A=1..1000", "B=1..1000", "C=1..2"}, "more than 1000000 points"},
        {{"trim:{A}"}, {"A=0..1000000000"}, "more than 1000000 values"},
    };
    for (const BadGrid& bad : cases) {
        // Calling back() on an empty vector is undefined, hence the test for rows without
        // variables. In the rows with two templates the last is the faulty one, so that is the one
        // shown.
        SCOPED_TRACE(bad.templates.back() + " " + (bad.vary.empty() ? "" : bad.vary.back()));
        try {
            expanded(bad.templates, bad.vary);
            // Reached only when the grid was accepted; without it a missing refusal would pass
            // unnoticed. An exception of another type is not caught here and fails the test
            // through GoogleTest.
            ADD_FAILURE() << "no error";
        } catch (const GridError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << error.what();
        }
    }
}

// A variable's errors carry its name and what was given, and say no option:
// each front end names the variable in its own words.
TEST(Grid, AVariablesErrorsNameItForTheFrontEndToWord) {
    struct Case {
        std::vector<std::string> templates;
        std::vector<std::string> vary;
        std::string reason;  // the whole of what()
        std::string variable;
        std::string given;
    };
    // given() is the whole text as typed when that text itself is wrong, as in "W=8..4", but just
    // the name when the fault lies in how the variable is used: "given twice" and "no template
    // uses {W}" both expect "W". For a malformed name, variable() is still what stands before the
    // '=', here "1W".
    const Case cases[] = {
        {{"trim:{W}"}, {"W=8..4"}, "empty range", "W", "W=8..4"},
        {{"trim:{W}"}, {"W=..4"}, "bad start \"\" (an integer expected)", "W", "W=..4"},
        {{"trim:{W}"}, {"W=1,1"}, "\"1\" listed twice", "W", "W=1,1"},
        {{"trim:{W}"},
         {"1W=1..2"},
         "bad variable name \"1W\" (a letter or _, then letters, digits or _)",
         "1W",
         "1W=1..2"},
        {{"trim:{W}"}, {"W"}, "NAME=A..B, NAME=A..B:STEP or NAME=V1,V2,... expected", "W", "W"},
        {{"trim:{W}"}, {"W=1..2", "W=3..4"}, "given twice", "W", "W"},
        {{"trim:8"}, {"W=1..2"}, "no template uses {W}", "W", "W"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.vary.back());
        try {
            expanded(bad.templates, bad.vary);
            ADD_FAILURE() << "no error";
        } catch (const GridError& error) {
            // Compares the complete message, unlike the search for a part above, so an option name
            // slipping into the text would fail here.
            EXPECT_EQ(std::string(error.what()), bad.reason);
            EXPECT_EQ(error.variable(), bad.variable);
            EXPECT_EQ(error.given(), bad.given);
        }
    }
    // An error about no one variable has none.
    try {
        // X is unknown, so the fault belongs to the template: variable() stays empty even though
        // the message mentions X.
        expanded({"trim:{X}"}, {});
        ADD_FAILURE() << "no error";
    } catch (const GridError& error) {
        EXPECT_EQ(error.variable(), "");
    }
}

}  // namespace
}  // namespace tarvolin::sweep
