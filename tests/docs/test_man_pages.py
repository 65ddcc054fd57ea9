"""The manual pages say what --help says: a page per subcommand that --help
lists, and in each page every option of that --help with the same names,
argument, notes and description; the pages render without warnings.

TARVOLIN_CLI is the command, TARVOLIN_MAN_DIR the directory of its pages.
"""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

CLI = os.environ["TARVOLIN_CLI"]
MAN_DIR = pathlib.Path(os.environ["TARVOLIN_MAN_DIR"])


def help_text(*words):
    return subprocess.run([CLI, *words, "--help"], check=True, capture_output=True,
                          text=True).stdout


def subcommands():
    """The names under the command's "Subcommands:" heading."""
    text = help_text()
    listed = text.split("\nSubcommands:\n", 1)[1]
    return [line for line in listed.splitlines() if re.fullmatch(r"[a-z][a-z0-9-]*", line)]


def collapse(text):
    return " ".join(text.split())


GROUP_HEADING = re.compile(r"[A-Z][\w ]*:")


def help_options(text):
    """Each option of the app's own option groups ("Options:" and any other
    heading of that form), its name column and description as one string:
    "-x,--data FILE|LIST REQUIRED The signal"."""
    entries = []
    in_group = False
    for line in text.splitlines():
        if GROUP_HEADING.fullmatch(line):
            in_group = line not in ("Usage:", "Subcommands:", "Positionals:")
        elif not line.strip():
            in_group = False
        elif in_group and line.startswith("  -"):
            entries.append(line)
        elif in_group and line.startswith("   ") and entries and not line.startswith("    -"):
            entries[-1] += " " + line
        else:
            in_group = False  # a subcommand's own options (the command's --help shows them all)
    return sorted(collapse(entry) for entry in entries)


def unroff(text):
    text = text.replace("\\fR, \\fB", ",").replace("\\fB", "").replace("\\fR", "")
    text = text.replace("\\fI", "").replace("\\-", "-").replace("\\&", "")
    return text.replace("\\e", "\\")


def page_options(page):
    """Each option of a page (a .TP paragraph under an option group's
    section) as the same one string."""
    entries = []
    section = ""
    lines = page.splitlines()
    for number, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line
        if line == ".TP" and section not in (".SH SUBCOMMANDS", ".SH ARGUMENTS"):
            entries.append(collapse(unroff(lines[number + 1] + " " + lines[number + 2])))
    return sorted(entries)


def page(name):
    return (MAN_DIR / f"{name}.1").read_text()


def test_one_page_for_the_command_and_each_subcommand():
    names = subcommands()
    assert {"filter", "lpc", "convert", "sweep"} <= set(names)
    pages = sorted(path.name for path in MAN_DIR.glob("*.1"))
    assert pages == sorted(["tarvolin.1"] + [f"tarvolin-{name}.1" for name in names])
    listed = unroff(page("tarvolin"))
    for name in names:
        assert f"see tarvolin-{name}(1)" in listed
        assert "SEE ALSO\"\ntarvolin(1)" in unroff(page(f"tarvolin-{name}"))


@pytest.mark.parametrize("words", [[]] + [[name] for name in subcommands()],
                         ids=lambda words: " ".join(["tarvolin"] + words))
def test_every_option_of_help_is_in_the_page(words):
    text = help_text(*words)
    name = "-".join(["tarvolin"] + words)
    source = page(name)
    assert help_options(text) == page_options(source)
    assert len(help_options(text)) >= 2
    # The footer's examples are the page's, line for line.
    for line in text.splitlines():
        if line.lstrip().startswith("tarvolin ") and "--help" not in line:
            assert line.rstrip() in unroff(source), line


@pytest.mark.skipif(shutil.which("man") is None, reason="man is not installed")
@pytest.mark.parametrize("path", sorted(MAN_DIR.glob("*.1")), ids=lambda path: path.name)
def test_page_renders_without_warnings(path):
    rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(path)],
                              capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80"))
    assert rendered.returncode == 0, rendered.stderr
    assert rendered.stderr == ""
    plain = re.sub(".\b", "", rendered.stdout)  # without the overstruck bold
    assert "\nOPTIONS\n" in plain and "\nSEE ALSO\n" in plain
