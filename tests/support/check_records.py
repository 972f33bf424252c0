#!/usr/bin/env python3
"""Checks every record in a folder against the record's JSON Schema: check_records.py SCHEMA FOLDER."""
import glob
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
records = sorted(glob.glob(sys.argv[2] + "/*.json"))
if len(records) < 2:
    sys.exit(f"expected two records in {sys.argv[2]}, found {len(records)}")
for path in records:
    jsonschema.Draft202012Validator(schema).validate(json.load(open(path, encoding="utf-8")))
    print("matches the schema:", path)
