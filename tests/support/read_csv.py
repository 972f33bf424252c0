#!/usr/bin/python3
"""Reads a CSV file as a spreadsheet's import does (python3's csv module,
strict: a stray quote is an error) and prints its rows as one JSON array
of arrays of cells, an empty line an empty array.

  read_csv.py FILE
"""
import csv
import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        try:
            rows = list(csv.reader(f, strict=True))
        except csv.Error as e:
            print(f"{sys.argv[1]}: not CSV: {e}", file=sys.stderr)
            return 1
    print(json.dumps(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
