#!/usr/bin/env python3
"""Checks every record in a folder against the record's JSON Schema: check_records.py SCHEMA FOLDER [COUNT],
COUNT (2 unless given) being how many records the folder must hold at least."""
import glob
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
records = sorted(glob.glob(sys.argv[2] + "/*.json"))
least = int(sys.argv[3]) if len(sys.argv) > 3 else 2
if len(records) < least:
    sys.exit(f"expected {least} records in {sys.argv[2]}, found {len(records)}")
for path in records:
    jsonschema.Draft202012Validator(schema).validate(json.load(open(path, encoding="utf-8")))
    print("matches the schema:", path)
