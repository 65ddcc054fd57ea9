/*
 * Finds the first word on a command line that looks like an option but is not one the subcommand
 * has, and words the error with the closest known name. unknownOptionMessage spells the names with
 * their dashes through optionNames, so that words compare with them directly, and nearestName
 * ranks them by edit distance.
 */
#include "option_suggestions.h"

#include <algorithm>
#include <cctype>

namespace tarvolin::cli {
namespace {

// Keeps one row of the usual edit-distance table. Before each overwrite, row[j] is the cell above,
// row[j - 1] the cell to the left, and diagonal the old value of row[j - 1], saved before it was
// replaced.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

}  // namespace

std::optional<std::string> nearestName(std::string_view word,
                                       const std::vector<std::string>& names) {
    std::optional<std::string> best;
    // One more than the largest distance accepted, as the test below is strict: --sun has 5
    // characters, so up to 2 edits pass, and a 12-character word allows 4. On a tie the earlier
    // name stays.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(word, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::string> unknownOptionMessage(const CLI::App& subcommand, int first, int argc,
                                                char** argv) {
    const std::vector<std::string> names = optionNames(subcommand);
    for (int i = first; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.size() < 2 || word.front() != '-' || word == "--") continue;
        // A negative number is a value, not an option.
        if (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.') continue;
        // Cuts off an attached value, so --order=3 is looked up as --order; without an equals sign
        // the whole word is kept.
        const std::string name(word.substr(0, word.find('=')));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (!name.starts_with("--") && name.size() > 2 &&
            std::find(names.begin(), names.end(), name.substr(0, 2)) != names.end()) {
            continue;  // -k0.5: a short option with its value attached
        }
        std::string message = "unknown option " + name;
        if (auto best = nearestName(name, names)) message += " (did you mean " + *best + "?)";
        return message;
    }
    return std::nullopt;
}

}  // namespace tarvolin::cli
