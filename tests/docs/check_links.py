"""Every relative link of the project's Markdown resolves: the file exists and,
with a #fragment, the heading it names is in that file (as GitHub makes
anchors of headings).

    check_links.py SOURCE_DIR

Checks README.md, CHANGELOG.md and docs/*.md; names each broken link with its
file and line, and exits 1 if there is one.
"""

import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
CODE_SPAN = re.compile(r"`+[^`]*`+")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
REFERENCE = re.compile(r"^\s*\[[^\]]+\]:\s*(\S+)")


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), start=1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces as -."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text
    text = text.replace("`", "").replace("*", "").strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def broken_links(path):
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        # Code spans stay as placeholders, so that [`name`](target) still matches.
        prose = CODE_SPAN.sub("code", line)
        targets = [m.group(1) for m in LINK.finditer(prose)]
        targets += [m.group(1) for m in [REFERENCE.match(prose)] if m]
        for target in targets:
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # http:, mailto:, ...
                continue
            file_part, _, fragment = target.partition("#")
            resolved = (path.parent / file_part).resolve() if file_part else path
            if not resolved.exists():
                yield number, target, "no such file"
            elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
                yield number, target, "no such heading"


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[0]).resolve()
    pages = [root / "README.md", root / "CHANGELOG.md"] + sorted((root / "docs").glob("*.md"))
    problems = 0
    checked = 0
    for page in pages:
        if not page.exists():
            print(f"{page.relative_to(root)}: missing", file=sys.stderr)
            problems += 1
            continue
        checked += 1
        for number, target, why in broken_links(page):
            print(f"{page.relative_to(root)}:{number}: {target}: {why}", file=sys.stderr)
            problems += 1
    if problems:
        print(f"check_links: {problems} broken link(s)", file=sys.stderr)
        return 1
    print(f"check_links: every relative link of {checked} pages resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
