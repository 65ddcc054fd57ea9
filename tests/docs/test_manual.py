"""The HTML manual builds with warnings as errors, and headless Chromium
renders its index and its Python API page: the index links every page of
docs/, the API page has an entry for every public function and class of the
package (its __all__), and each page names the package's version.

TARVOLIN_MANUAL_BUILD is a command that builds the manual into the directory
given after it (its html/); PYTHONPATH holds the package.
"""

import html.parser
import os
import pathlib
import shlex
import shutil
import subprocess

import pytest

import tarvolin

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
CHROMIUM = shutil.which("chromium")


@pytest.fixture(scope="module")
def manual(tmp_path_factory):
    out = tmp_path_factory.mktemp("manual")
    subprocess.run(shlex.split(os.environ["TARVOLIN_MANUAL_BUILD"]) + [f"-DOUT_DIR={out}"] +
                   ["-P", os.environ["TARVOLIN_MANUAL_SCRIPT"]], check=True)
    return out / "html"


def rendered(page, profile):
    """The page's document as Chromium has it after loading and running it."""
    finished = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
         "--dump-dom", page.as_uri()], capture_output=True, text=True, timeout=120)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout


class Anchors(html.parser.HTMLParser):
    """The ids and link targets of a document, and its title."""

    def __init__(self, text):
        super().__init__()
        self.ids, self.links, self.title, self._in_title = set(), set(), "", False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.add(attrs["href"].split("#")[0])
        self._in_title = tag == "title"

    def handle_data(self, data):
        if self._in_title:
            self.title += data

    def handle_endtag(self, tag):
        self._in_title = False


def public_callables():
    return [name for name in tarvolin.__all__ if callable(getattr(tarvolin, name))]


pytestmark = pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")


def test_index_renders_and_links_every_page(manual, tmp_path):
    index = Anchors(rendered(manual / "index.html", tmp_path))
    assert index.title == f"tarvolin — tarvolin {tarvolin.__version__}"
    pages = {path.stem for path in DOCS.glob("*.md") if path.stem != "index"}
    pages |= {path.stem for path in DOCS.glob("*.rst")}
    assert {"install", "python-api"} <= pages
    assert {f"{page}.html" for page in pages} <= index.links
    for page in pages:
        assert (manual / f"{page}.html").is_file()


def test_python_api_has_an_entry_for_every_public_name(manual, tmp_path):
    api = Anchors(rendered(manual / "python-api.html", tmp_path))
    assert api.title == f"The Python API — tarvolin {tarvolin.__version__}"
    names = public_callables()
    assert {"lattice", "call", "quantizer", "q15", "sweep", "lpc", "Quantizer"} <= set(names)
    missing = [name for name in names if f"tarvolin.{name}" not in api.ids]
    assert missing == []


def test_the_manual_carries_the_schemas_and_its_links_resolve(manual):
    assert sorted(path.name for path in (manual / "schemas").iterdir()) == \
        sorted(path.name for path in (DOCS / "schemas").iterdir())
    # A link out of the manual (to the README) resolves once it sits beside it.
    for page in manual.glob("*.html"):
        for link in Anchors(page.read_text()).links:
            if link and "://" not in link and not link.startswith("mailto:"):
                assert (page.parent / link).exists(), f"{page.name}: {link}"
