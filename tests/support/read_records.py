#!/usr/bin/python3
"""Reads what the station wrote as other programs will: each record against
the shipped JSON Schema (python3-jsonschema), each JUnit file with a JUnit
reader (python3-junitparser).

  read_records.py SCHEMA FILE...

Prints one line a file: "FILE: valid" or "FILE: invalid: REASON" for a
record (*.json); "FILE: SUITE tests=N: CASE=RESULT ..." for a JUnit file
(*.xml), RESULT being passed, failure, error or skipped, with the message
after a colon. Exits 1 when a record is invalid or a JUnit file unreadable.
"""
import json
import sys

import jsonschema
import junitparser


def read_record(validator, path):
    try:
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
    except (OSError, ValueError) as e:
        return f"{path}: invalid: {e}", False
    errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
    if errors:
        return f"{path}: invalid: {errors[0].message} at {list(errors[0].path)}", False
    return f"{path}: valid", True


def read_junit(path):
    try:
        xml = junitparser.JUnitXml.fromfile(path)
    except Exception as e:  # the reader's own errors are many
        return f"{path}: unreadable: {e}", False
    suites = [xml] if isinstance(xml, junitparser.TestSuite) else list(xml)
    parts = []
    for suite in suites:
        cases = []
        for case in suite:
            results = case.result
            if not results:
                cases.append(f"{case.name}=passed")
            else:
                r = results[0]
                cases.append(f"{case.name}={r._tag}:{r.message}")
        parts.append(f"{suite.name} tests={suite.tests} time={suite.time}: " + " | ".join(cases))
    return f"{path}: " + " ; ".join(parts), True


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    ok = True
    for path in sys.argv[2:]:
        line, good = read_junit(path) if path.endswith(".xml") else read_record(validator, path)
        print(line)
        ok = ok and good
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
