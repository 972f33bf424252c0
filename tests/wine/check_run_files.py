#!/usr/bin/python3
"""Reads what a Windows run left, as its readers would, and checks it.

  check_run_files.py record SCHEMA FILE [PATH=VALUE...]
      FILE is valid against the record's JSON Schema, and each dotted PATH
      (verdict, station.program, pairs.0.pinsMarked...) holds VALUE, read as
      JSON where it is JSON (177, true, [54, 55], null, "0.1"), else as text.
  check_run_files.py junit FILE SUITE [CASE=RESULT...]
      FILE is JUnit XML with one test suite named SUITE, and each CASE
      (T/J, download...) came to RESULT: passed, failure, error or skipped.
  check_run_files.py csv FILE RUNS [ROW.COLUMN=VALUE...]
      FILE is brenmoor-records' spreadsheet: its header and one line for
      each of RUNS runs, and line ROW (from 0) holds VALUE in COLUMN.
  check_run_files.py page FILE TOTALS
      FILE is brenmoor-records' page, its totals paragraph saying TOTALS.
  check_run_files.py map PNG PAGE [PIN...]
      PNG is a whole PNG image of the size of PAGE's map, painted as the
      map says: each pin's box edged and filled with its shade, its number
      and the title written in it; the map marks the PINs and no other.

Prints what it found wrong, one line each, and ends with status 1 then.
Debian's python3-jsonschema and python3-junitparser.
"""
import csv
import html.parser
import json
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import jsonschema
import junitparser


def expected(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


def at(document, path):
    for key in path.split("."):
        document = document[int(key)] if isinstance(document, list) else document[key]
    return document


def record_faults(schema_file, record_file, facts):
    with open(schema_file, encoding="utf-8") as f:
        schema = json.load(f)
    with open(record_file, encoding="utf-8") as f:
        record = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    faults = [f"{'/'.join(map(str, e.absolute_path)) or 'the record'}: {e.message}"
              for e in validator.iter_errors(record)]
    for fact in facts:
        path, _, value = fact.partition("=")
        try:
            found = at(record, path)
        except (KeyError, IndexError, TypeError):
            faults.append(f"{path}: not in the record")
            continue
        if found != expected(value):
            faults.append(f"{path} is {json.dumps(found)}, not {value}")
    return faults


def result_of(case):
    for result in case.result:
        return type(result).__name__.lower()  # Failure, Error or Skipped
    return "passed"


def junit_faults(junit_file, suite_name, facts):
    xml = junitparser.JUnitXml.fromfile(junit_file)
    suites = list(xml) if isinstance(xml, junitparser.JUnitXml) else [xml]
    if len(suites) != 1:
        return [f"{len(suites)} test suites, not one"]
    suite = suites[0]
    faults = [] if suite.name == suite_name else [f"the suite is named {suite.name!r}, not {suite_name!r}"]
    results = {case.name: result_of(case) for case in suite}
    for fact in facts:
        name, _, result = fact.partition("=")
        if name not in results:
            faults.append(f"no test case {name!r} among {sorted(results)}")
        elif results[name] != result:
            faults.append(f"test case {name!r} {results[name]}, not {result}")
    return faults


def csv_faults(csv_file, runs, facts):
    with open(csv_file, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    if not rows:
        return ["empty"]
    header, lines = rows[0], [dict(zip(rows[0], row)) for row in rows[1:]]
    faults = [] if header[:2] == ["file", "started"] else [f"the header is {header}"]
    if len(lines) != int(runs):
        faults.append(f"{len(lines)} lines of runs, not {runs}")
    for fact in facts:
        path, _, value = fact.partition("=")
        row, _, column = path.partition(".")
        if int(row) >= len(lines) or column not in lines[int(row)]:
            faults.append(f"{path}: not in the spreadsheet")
        elif lines[int(row)][column] != value:
            faults.append(f"{path} is {lines[int(row)][column]!r}, not {value!r}")
    return faults


class Totals(html.parser.HTMLParser):
    """The text of the page's paragraph whose id is totals."""

    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag == "p" and ("id", "totals") in attrs:
            self.inside, self.text = True, ""

    def handle_endtag(self, tag):
        if tag == "p":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def page_faults(page_file, totals):
    parser = Totals()
    with open(page_file, encoding="utf-8") as f:
        parser.feed(f.read())
    if parser.text is None:
        return ["no totals paragraph"]
    return [] if parser.text == totals else [f"the totals say {parser.text!r}, not {totals!r}"]


def png_pixels(png_file):
    """The PNG's width, height and rows of (red, green, blue) pixels; raises
    ValueError saying what makes it no PNG this reads (8-bit RGB or RGBA, not
    interlaced)."""
    with open(png_file, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8]) if at + 8 <= len(data) else (0, b"")
        if not kind or at + 12 + length > len(data):
            raise ValueError("a chunk cut short")
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"chunk {kind!r} damaged")
        chunks.append((kind, body))
        at += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("not IHDR first and IEND last")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"depth {depth}, colour type {colour}, interlace {interlace}: not 8-bit RGB(A)")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * step
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{len(raw)} bytes of image data for {width} x {height}")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
            elif kind != 0:
                raise ValueError(f"row {y} has filter {kind}")
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def map_faults(png_file, page_file, marked):
    try:
        width, height, rows = png_pixels(png_file)
    except (OSError, ValueError, zlib.error) as e:
        return [f"not a whole PNG: {e}"]
    with open(page_file, encoding="utf-8") as f:
        found = re.search(r"<svg .*?</svg>", f.read(), re.S)
    if not found:
        return [f"{page_file} holds no map"]
    svg = ElementTree.fromstring(found.group(0))
    ns = {"svg": "http://www.w3.org/2000/svg"}
    faults = []
    if (width, height) != (int(svg.get("width")), int(svg.get("height"))):
        return [f"{width} x {height}, not the map's {svg.get('width')} x {svg.get('height')}"]
    pins = [r for r in svg.iterfind("svg:rect", ns) if (r.get("id") or "").startswith("pin-")]
    if len(pins) != 112:
        faults.append(f"the page's map has {len(pins)} pins, not 112")
    counted = sorted(int(r.get("id")[4:]) for r in pins if r.get("data-count") != "0")
    if counted != sorted(marked):
        faults.append(f"the map marks pins {counted}, not {sorted(marked)}")
    for pin in pins:
        # The edge on the half pixel inside the box: its first and last pixels.
        left, top = round(float(pin.get("x")) - 0.5), round(float(pin.get("y")) - 0.5)
        right, bottom = left + round(float(pin.get("width"))), top + round(float(pin.get("height")))
        edge, fill = colour(pin.get("stroke")), colour(pin.get("fill"))
        if rows[top][left] != edge or rows[bottom][right] != edge:
            faults.append(f"{pin.get('id')}'s corners are {rows[top][left]} and {rows[bottom][right]}, not {edge}")
        inside = [rows[y][x] for y in range(top + 1, bottom) for x in range(left + 1, right)]
        shaded = sum(p == fill for p in inside)
        if shaded * 2 < len(inside):
            faults.append(f"{pin.get('id')}: {shaded} of its {len(inside)} pixels in its shade {fill}")
        if len(inside) - shaded < 3:
            faults.append(f"{pin.get('id')}: no number written in it")
    # The title, black on white from 12 pixels in, on the first 36 rows.
    ink = sum(max(p) < 0x80 for row in rows[8:36] for p in row[12:width - 12])
    if ink < 50:
        faults.append(f"no title: {ink} dark pixels where it goes")
    return faults


def main(argv):
    if len(argv) >= 4 and argv[1] == "record":
        faults = record_faults(argv[2], argv[3], argv[4:])
    elif len(argv) >= 4 and argv[1] == "junit":
        faults = junit_faults(argv[2], argv[3], argv[4:])
    elif len(argv) >= 4 and argv[1] == "csv":
        faults = csv_faults(argv[2], argv[3], argv[4:])
    elif len(argv) == 4 and argv[1] == "page":
        faults = page_faults(argv[2], argv[3])
    elif len(argv) >= 4 and argv[1] == "map":
        faults = map_faults(argv[2], argv[3], [int(pin) for pin in argv[4:]])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    checked = argv[3] if argv[1] == "record" else argv[2]
    for fault in faults:
        print(f"{checked}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
