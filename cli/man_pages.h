// Manual pages of the command, written from the same CLI11 apps that print
// --help, so that a page and the help it mirrors cannot differ.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace tarvolin::cli {

// The roff source of the page of `app`, the command itself or one of its
// subcommands: its usage, description, subcommands, options by group (as
// --help shows them) and footer, whose lines that start with an upper-case
// word become the page's sections. `page` is the page's name ("tarvolin-filter").
std::string manPage(const CLI::App& app, const std::string& page, const std::string& version);

// Writes `tarvolin.1` for `app` and `tarvolin-SUB.1` for each of its
// subcommands (and theirs, `tarvolin-SUB-SUBSUB.1`) into `directory`, made if
// missing. Returns the exit status: 0, or 1 after naming the file that could
// not be written on `errors`.
int writeManPages(const CLI::App& app, const std::string& directory, const std::string& version,
                  std::ostream& errors);

}  // namespace tarvolin::cli
