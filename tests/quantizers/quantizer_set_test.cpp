// Reading the quantizer options of the command: SPECs and same:ROLE.
#include "tarvolin/host/quantizer_set.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

namespace tarvolin {
namespace {

// A same: entry names a role and nothing more: options after the role, as in same:sum,precision=3,
// are refused rather than dropped. For an ordinary SPEC such as q15 the same field stays empty,
// which tells the two forms apart.
TEST(QuantizerSpec, SameNamesARole) {
    EXPECT_EQ(parseRoleSpec("same:product").same, Role::product);
    EXPECT_EQ(parseRoleSpec("same:q4").same, Role::q4);
    EXPECT_FALSE(parseRoleSpec("q15").same.has_value());
    EXPECT_THROW(parseRoleSpec("same:adder"), SpecError);
    EXPECT_THROW(parseRoleSpec("same:sum,precision=3"), SpecError);
}

TEST(QuantizerSpec, UnknownRolesListTheRoles) {
    try {
        parseRoleSpec("same:adder");
        ADD_FAILURE() << "no error";
    } catch (const SpecError& error) {
        EXPECT_STREQ(error.what(),
                     "unknown role \"adder\" in same:ROLE (q4, q5, q6, multiplicand, product or "
                     "sum expected)");
    }
}

// The command reads same:ROLE too, so an unknown head says so.
TEST(QuantizerSpec, UnknownHeadsListSameRole) {
    try {
        // q16 is taken as 16 fraction bits, and the sign needs one more, hence the suggested word
        // of 17.
        parseRoleSpec("q16");
        ADD_FAILURE() << "no error";
    } catch (const SpecError& error) {
        EXPECT_STREQ(error.what(),
                     "unknown quantizer \"q16\" (exact, fixed:W:F, float:E:M, trim:P, q15, q31, "
                     "half, bfloat16, single, double or same:ROLE expected); did you mean "
                     "\"fixed:17:16\"?");
    }
}

TEST(QuantizerSet, SameSharesTheObjectAndItsArrayAlongAChain) {
    // Indices follow the role order q4, q5, q6, multiplicand, product, sum. Sum points to q5, q5
    // to product and product to multiplicand, so the q15 at index 3 serves four roles. References
    // may point forward as well as back.
    QuantizerSet set =
        buildQuantizers({"exact", "same:product", "exact", "q15", "same:multiplicand", "same:q5"});
    EXPECT_EQ(set.inputs[4], set.inputs[3]);
    EXPECT_EQ(set.inputs[1], set.inputs[3]);
    EXPECT_EQ(set.inputs[5], set.inputs[3]);
    EXPECT_EQ(set.quantizers[5], set.quantizers[3]);
    // Equal text does not share, only same: does. The two exact entries get inputs of their own,
    // so the three arrays belong to indices 0, 2 and 3.
    EXPECT_NE(set.inputs[0], set.inputs[2]);
    EXPECT_EQ(set.arrays.size(), 3u);
    EXPECT_STREQ(set.quantizers[3]->kind(), "fixed");
}

TEST(QuantizerSet, ErrorsNameTheOption) {
    // A role that names itself is the shortest circle. For the q4 and q5 pair the error names q4,
    // the first role on the circle.
    const std::pair<std::array<std::string, roleCount>, const char*> cases[] = {
        {{"exact", "exact", "exact", "exact", "q7", "exact"},
         "--product \"q7\": unknown quantizer \"q7\" (exact, fixed:W:F, float:E:M, trim:P, q15, "
         "q31, half, bfloat16, single, double or same:ROLE expected); did you mean "
         "\"fixed:8:7\"?"},
        {{"exact", "exact", "exact", "exact", "exact", "same:sum"},
         "--sum \"same:sum\": same:ROLE goes round in a circle"},
        {{"same:q5", "same:q4", "exact", "exact", "exact", "exact"},
         "--q4 \"same:q5\": same:ROLE goes round in a circle"},
    };
    for (const auto& [specs, message] : cases) {
        try {
            buildQuantizers(specs);
            ADD_FAILURE() << message;
        } catch (const QuantizerSetError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // A format the factory refuses is such an error too, naming the option.
    try {
        // fixed:0:0 has the right shape and fails on its range, so only the option prefix is
        // compared, not the reason after it.
        buildQuantizers({"exact", "exact", "exact", "fixed:0:0", "exact", "exact"});
        ADD_FAILURE();
    } catch (const QuantizerSetError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("--multiplicand \"fixed:0:0\": ", 0), 0u)
            << error.what();
    }
}

}  // namespace
}  // namespace tarvolin
