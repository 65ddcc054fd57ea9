/*
 * Turns a tree of CLI11 apps into roff manual pages, one file for each app. writeManPages has
 * collectPages list the apps with their page names and writes what manPage returns for each.
 * manPage puts a page together in order: title, name, synopsis, description, subcommands, option
 * groups, footer sections and cross-references. Text from the apps passes through roffText before
 * it reaches the page, while the roff requests are written directly. The apps need only be
 * defined, not parsed.
 */
#include "man_pages.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace tarvolin::cli {
namespace {

namespace fs = std::filesystem;

// Text as roff prints it literally: backslashes and hyphens escaped, and a
// line that would start with a control character guarded.
std::string roffText(const std::string& text) {
    // For example "-x" becomes "\-x" and a line starting with ".5" starts with "\&.5", where \&
    // prints nothing but keeps roff from reading the dot as a request. The first character counts
    // as a line start even if the caller has already written something on that line.
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// Blank lines inside the text are kept, but a final newline adds no empty line at the end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A footer's heading: a line at the margin whose first word is upper case
// ("THE FILTER", "SPEC (for --q4 ...)"); "Examples:" or prose is not one.
bool isHeading(const std::string& line) {
    // Counts capitals up to the first space or parenthesis; a digit, dash, colon or small letter
    // before that rules the line out. An indented line stops at zero letters, and a lone capital
    // such as "A" is not enough.
    std::size_t letters = 0;
    for (const char c : line) {
        if (c == ' ' || c == '(') break;
        if (!std::isupper(static_cast<unsigned char>(c))) return false;
        ++letters;
    }
    return letters >= 2;
}

// The footer as the page's last sections, its text laid out as --help lays it
// out (unfilled): the lines before its first heading go on with `section`.
void writeFooter(std::ostream& page, const std::string& footer, const std::string& section) {
    // Tracks whether an unfilled block (.nf) is open, so that the two helpers can be called at any
    // time and still write .nf and .fi in pairs.
    bool open = false;
    auto openText = [&] {
        if (!open) page << ".nf\n";
        open = true;
    };
    auto closeText = [&] {
        if (open) page << ".fi\n";
        open = false;
    };
    bool started = false;
    for (const std::string& line : linesOf(footer)) {
        if (isHeading(line)) {
            closeText();
            page << ".SH \"" << roffText(line) << "\"\n";
            started = true;
            continue;
        }
        // Reached only by text ahead of the first heading, which needs a section of its own. The
        // convert footer, for one, opens with indented prose, so that prose goes under `section`
        // and EXAMPLES follows as a section.
        if (!started) {
            if (line.empty() && !open) continue;  // the footer's first blank line
            if (!open) page << ".SH " << section << "\n";
            started = true;
        }
        openText();
        page << (line.empty() ? std::string(".sp") : roffText(line)) << '\n';
    }
    closeText();
}

void writeOption(std::ostream& page, const CLI::Formatter& formatter, const CLI::Option& option,
                 bool positional) {
    page << ".TP\n";
    const std::string names = formatter.make_option_name(&option, positional);
    std::string separator;
    std::size_t begin = 0;
    // Splits the names at commas so that each is bold by itself: "-x,--data" gives two bold names
    // with a plain comma between. Without a further comma `end` is the length, and `begin` then
    // passes it and ends the loop.
    while (begin <= names.size()) {
        const std::size_t end = std::min(names.find(',', begin), names.size());
        page << separator << "\\fB" << roffText(names.substr(begin, end - begin)) << "\\fR";
        separator = ", ";
        begin = end + 1;
    }
    page << roffText(formatter.make_option_opts(&option)) << '\n'
         << roffText(formatter.make_option_desc(&option)) << '\n';
}

void writeOptions(std::ostream& page, const CLI::App& app, const CLI::Formatter& formatter) {
    const auto positionals =
        app.get_options([](const CLI::Option* option) { return option->get_positional(); });
    if (!positionals.empty()) {
        page << ".SH ARGUMENTS\n";
        for (const CLI::Option* option : positionals) writeOption(page, formatter, *option, true);
    }
    // The groups in the order --help gives them; an option of no group is hidden.
    for (const std::string& group : app.get_groups()) {
        if (group.empty()) continue;
        const auto options = app.get_options([&group](const CLI::Option* option) {
            return option->nonpositional() && option->get_group() == group;
        });
        if (options.empty()) continue;
        std::string heading = group;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        page << ".SH \"" << roffText(heading) << "\"\n";
        for (const CLI::Option* option : options) writeOption(page, formatter, *option, false);
    }
}

std::string pageName(const std::string& parent, const CLI::App& app) {
    return parent.empty() ? app.get_name() : parent + "-" + app.get_name();
}

// Lists an app before its subcommands and passes its page name down as their parent. The empty
// filter makes get_subcommands return every defined subcommand; without an argument it would
// return only the parsed ones.
void collectPages(const CLI::App& app, const std::string& parent,
                  std::vector<std::pair<const CLI::App*, std::string>>& pages) {
    const std::string name = pageName(parent, app);
    pages.emplace_back(&app, name);
    for (const CLI::App* sub : app.get_subcommands({})) collectPages(*sub, name, pages);
}

}  // namespace

std::string manPage(const CLI::App& app, const std::string& page, const std::string& version) {
    CLI::Formatter formatter;
    std::string command = page;
    for (char& c : command) c = c == '-' ? ' ' : c;
    std::string upper = page;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto subcommands = app.get_subcommands({});
    // The command's description starts with its own name ("tarvolin: a
    // lattice filter ..."), which the page's NAME line already says.
    std::string description = app.get_description();
    // rfind from position 0 can match only at the start. The 2 covers the colon and the space, so
    // "tarvolin: a lattice filter" loses 10 characters.
    if (description.rfind(page + ": ", 0) == 0) description.erase(0, page.size() + 2);

    std::ostringstream out;
    out << ".TH " << roffText(upper) << " 1 \"\" \"tarvolin " << roffText(version)
        << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << roffText(page) << " \\- " << roffText(description) << '\n'
        << ".SH SYNOPSIS\n"
        << ".B " << roffText(command) << '\n'
        << (subcommands.empty() ? "[\\fIOPTIONS\\fR]\n" : "\\fISUBCOMMAND\\fR [\\fIOPTIONS\\fR]\n")
        << ".SH DESCRIPTION\n"
        << roffText(description) << ".\n";
    if (!subcommands.empty()) {
        out << ".SH SUBCOMMANDS\n";
        for (const CLI::App* sub : subcommands) {
            out << ".TP\n.B " << roffText(sub->get_name()) << '\n'
                << roffText(sub->get_description()) << "; see \\fB"
                << roffText(pageName(page, *sub)) << "\\fR(1).\n";
        }
    }
    writeOptions(out, app, formatter);
    writeFooter(out, app.get_footer(), "NOTES");

    out << ".SH \"SEE ALSO\"\n";
    std::string separator;
    // Relies on `page` being built by pageName. For "tarvolin-limit-cycles" the 21 characters less
    // 12 for the name and 1 for the dash leave "tarvolin".
    if (app.get_parent() != nullptr) {
        // The parent's page: this one's name less "-NAME" (a name may hold a dash).
        const std::string parent = page.substr(0, page.size() - app.get_name().size() - 1);
        out << "\\fB" << roffText(parent) << "\\fR(1)";
        separator = ",\n";
    }
    for (const CLI::App* sub : subcommands) {
        out << separator << "\\fB" << roffText(pageName(page, *sub)) << "\\fR(1)";
        separator = ",\n";
    }
    // A separator still empty means that no page was referred to, so no comma goes before the
    // closing line.
    out << (separator.empty() ? "" : ",\n")
        << "and the HTML manual in /usr/share/doc/tarvolin/html.\n";
    return out.str();
}

int writeManPages(const CLI::App& app, const std::string& directory, const std::string& version,
                  std::ostream& errors) {
    std::error_code error;
    // The error code is not examined here: a directory that could not be made shows up below as a
    // file that cannot be written.
    fs::create_directories(directory, error);
    std::vector<std::pair<const CLI::App*, std::string>> pages;
    collectPages(app, "", pages);
    for (const auto& [command, name] : pages) {
        const fs::path path = fs::path(directory) / (name + ".1");
        std::ofstream file(path, std::ios::binary);
        file << manPage(*command, name, version);
        // Flushing first brings out errors that buffered output would hide until the file closes.
        // A file that failed to open fails this test too. The first failure ends the run, and
        // pages already written stay.
        if (!file.flush()) {
            errors << "tarvolin: cannot write the manual page " << path.string() << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace tarvolin::cli
