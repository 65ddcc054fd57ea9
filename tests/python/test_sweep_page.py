"""report.html of `tarvolin sweep -o` in headless Chromium: the page renders,
and the numbers it shows are those of sweep.json."""

import html.parser
import json
import math
import os
import shutil
import struct
import subprocess
import zlib

import numpy as np
import pytest

# Debian names the browser chromium; CI installs it, so there its absence fails.
CHROMIUM = shutil.which("chromium")


def _command():
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    if CHROMIUM is None:
        if os.environ.get("CI"):
            pytest.fail("chromium is missing on CI (Debian package chromium)")
        pytest.skip("chromium is not installed")
    return path


def _chromium(*arguments):
    # Without the sanitizer runtimes that a sanitized build preloads into the
    # interpreter: the browser is not built for them.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LD_PRELOAD", "ASAN_OPTIONS", "PYTHONMALLOC")}
    return subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         *arguments], capture_output=True, timeout=120, check=True, env=environment)


def _png_pixels(path):
    """The PNG's rows of bytes, unfiltered, from its own definition."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    return np.frombuffer(b"".join(rows), np.uint8).reshape(height, width, channels)[..., :3]


class _Marks(html.parser.HTMLParser):
    """The plot's point marks, the table's rows, and the text by element id."""

    def __init__(self):
        super().__init__()
        self.marks, self.cells, self.labels, self.by_id = [], [], [], {}
        self._open = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "circle" and "point" in attrs.get("class", "").split():
            self.marks.append(attrs)
        if tag == "tr" and "data-point" in attrs:
            self.cells.append({"point": attrs["data-point"]})
        if tag == "td" and self.cells and attrs.get("class"):
            self.cells[-1][attrs["class"]] = attrs
        self._open.append((tag, attrs, len(self.labels)))
        if tag == "text" and attrs.get("class") == "label":
            self.labels.append("")

    def handle_endtag(self, tag):
        while self._open:
            opened, attrs, _ = self._open.pop()
            if opened == tag:
                break

    def handle_data(self, data):
        if self._open:
            tag, attrs, _ = self._open[-1]
            if tag == "text" and attrs.get("class") == "label":
                self.labels[-1] += data
            if "id" in attrs:
                self.by_id[attrs["id"]] = self.by_id.get(attrs["id"], "") + data
            if tag == "td" and attrs.get("class") and self.cells:
                self.cells[-1][attrs["class"]]["text"] = data


def test_the_page_renders_and_shows_the_numbers_of_sweep_json(tmp_path):
    command = _command()
    n = np.arange(200)
    np.savetxt(tmp_path / "x.csv", 0.9 * np.sin(0.004 * n * n))
    # Without integer bits (I=0) the multiplicand overflows: labels say so.
    subprocess.run(
        [command, "sweep", "-k", "0.7,-0.53,0.261", "-x", "x.csv", "--vary", "C=4..10:2",
         "--vary", "I=0,3", "--coefficient-format", "fixed:{C}:{C-1}", "--multiplicand",
         "fixed:16:{15-I}", "--product", "q31", "--sum", "fixed:{C+14}:{C+10}",
         "--target-snr", "30", "-j", "2", "-o", "out"],
        cwd=tmp_path, check=True, capture_output=True)
    page = tmp_path / "out" / "report.html"
    records = json.loads((tmp_path / "out" / "sweep.json").read_text())
    text = page.read_text()
    # Self-contained: nothing is fetched from elsewhere.
    assert "<script" not in text and "src=" not in text and "href=" not in text
    assert "<svg" in text

    shot = tmp_path / "shot.png"
    _chromium("--window-size=1000,1300", "--screenshot=" + str(shot), page.as_uri())
    pixels = _png_pixels(shot)
    assert pixels.shape[:2] == (1300, 1000)
    # Not blank: ink of several colours over a good part of the page, and the
    # front's blue and the target's red among them.
    ink = np.any(pixels < 200, axis=2).mean()
    assert ink > 0.01
    colours = {tuple(p) for p in pixels.reshape(-1, 3)[::7]}
    assert len(colours) > 20
    assert any(b > 150 and r < 80 for r, g, b in colours)
    assert any(r > 150 and g < 60 and b < 60 for r, g, b in colours)

    dom = _chromium("--dump-dom", page.as_uri()).stdout.decode()
    marks = _Marks()
    marks.feed(dom)
    points = records["points"]
    assert [int(m["data-point"]) for m in marks.marks] == [p["point"] for p in points]
    assert len(marks.labels) == len(points)
    for mark, cells, label, point in zip(marks.marks, marks.cells, marks.labels, points):
        assert int(mark["data-cost"]) == point["cost"]["total"]
        assert float(mark["data-snr"]) == point["snr_db"]
        assert int(mark["data-overflows"]) == point["overflows"]
        assert ("front" in mark["class"].split()) == point["pareto"]
        values = ", ".join("%s=%s" % (name, point["values"][name])
                           for name in records["variables"])
        assert label.startswith(values)
        assert ("(%d ovf)" % point["overflows"] in label) == (point["overflows"] != 0)
        assert int(cells["cost"]["text"]) == point["cost"]["total"]
        assert float(cells["snr"]["data-snr"]) == point["snr_db"]
        assert math.isclose(float(cells["snr"]["text"]), point["snr_db"], abs_tol=0.005)
        assert int(cells["overflows"]["text"]) == point["overflows"]
    assert any(p["overflows"] for p in points) and any(not p["overflows"] for p in points)
    best = next(p for p in points if p["point"] == records["best"])
    assert marks.by_id["filter"] == best["filter"]
    assert 'id="best"' in dom and 'id="front"' in dom
    assert 'id="target"' in dom and 'data-snr="30"' in dom
