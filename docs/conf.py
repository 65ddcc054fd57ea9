"""Sphinx configuration of the tarvolin manual (`make docs`).

The pages are the Markdown of docs/ (through MyST) and the Python API, which
autodoc and numpydoc take from the docstrings of the package that is built,
so PYTHONPATH must hold the build's python/ directory. The version is that
package's, which CMake writes from the project's one version.
"""

import pathlib

from docutils import nodes

import tarvolin

project = "tarvolin"
author = "the tarvolin developers"
copyright = "the tarvolin developers"
version = release = tarvolin.__version__

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "numpydoc",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build", "schemas"]

# Headings become link targets, as on the repository's pages, so that the
# pages' links to each other's sections (page.md#a-heading) resolve.
myst_heading_anchors = 4
# Some pages step from a section straight to a sub-sub-section (tables of
# figures under a run's section); that renders well and is no broken link.
suppress_warnings = ["myst.header"]

# The public API is the package's __all__; each member's page entry comes from
# its own docstring, with no separate table of members to keep.
autodoc_default_options = {"members": True, "undoc-members": True}
autodoc_member_order = "bysource"
numpydoc_show_class_members = False
numpydoc_validation_checks = set()

html_theme = "alabaster"
html_title = f"tarvolin {release}"
html_show_sourcelink = False
html_copy_source = False


DOCS = pathlib.Path(__file__).resolve().parent


def link_to_a_file(app, env, node, contnode):
    """A page's link to a file that is no page: the README beside docs/
    (../README.md) or a schema (schemas/report.schema.json). The manual is
    built and installed with those files where the links say (html/ beside
    the README, html/schemas/ in it), so the link stays as written rather than
    failing as a missing page."""
    target = node.get("reftarget", "")
    if "://" in target or not (DOCS / target.split("#", 1)[0]).is_file():
        return None
    return nodes.reference("", "", contnode, refuri=target, internal=False)


def setup(app):
    app.connect("missing-reference", link_to_a_file)
