#!/usr/bin/python3
"""Reads brenmoor-records' page as an HTML parser does (python3's
html.parser) and prints, one a line, what a reader meets in its order:

  h1 TEXT / h2 TEXT / p ID TEXT / table ID / svg
  row TABLE-ID CELL|CELL|...        (each row of a table, its header's first)

  read_page.py PAGE
"""
import html.parser
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.lines = []
        self.open = None  # the element whose text is gathered
        self.text = ""
        self.table = None
        self.row = None
        self.depth_svg = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "svg":
            if self.depth_svg == 0:
                self.lines.append("svg")
            self.depth_svg += 1
        if self.depth_svg:
            return
        if tag in ("h1", "h2", "p"):
            self.open = (tag, attrs.get("id", "-"))
            self.text = ""
        elif tag == "table":
            self.table = attrs.get("id", "-")
            self.lines.append("table " + self.table)
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            self.open = (tag, "")
            self.text = ""

    def handle_endtag(self, tag):
        if tag == "svg":
            self.depth_svg -= 1
            return
        if self.depth_svg:
            return
        if self.open and tag == self.open[0]:
            kind, ident = self.open
            self.open = None
            if kind in ("td", "th"):
                if self.row is not None:
                    self.row.append(self.text)
            elif kind == "p":
                self.lines.append(f"p {ident} {self.text}")
            else:
                self.lines.append(f"{kind} {self.text}")
        elif tag == "tr" and self.row is not None:
            self.lines.append(f"row {self.table} " + "|".join(self.row))
            self.row = None

    def handle_data(self, data):
        if self.open and not self.depth_svg:
            self.text += data


def main():
    page = Page()
    with open(sys.argv[1], encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    print("\n".join(page.lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
