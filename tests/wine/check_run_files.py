#!/usr/bin/python3
"""Reads what a Windows run left, as its readers would, and checks it.

  check_run_files.py record SCHEMA FILE [PATH=VALUE...]
      FILE is valid against the record's JSON Schema, and each dotted PATH
      (verdict, station.program, pairs.0.pinsMarked...) holds VALUE, read as
      JSON where it is JSON (177, true, [54, 55], null, "0.1"), else as text.
  check_run_files.py junit FILE SUITE [CASE=RESULT...]
      FILE is JUnit XML with one test suite named SUITE, and each CASE
      (T/J, download...) came to RESULT: passed, failure, error or skipped.

Prints what it found wrong, one line each, and ends with status 1 then.
Debian's python3-jsonschema and python3-junitparser.
"""
import json
import sys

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


def main(argv):
    if len(argv) >= 4 and argv[1] == "record":
        faults = record_faults(argv[2], argv[3], argv[4:])
    elif len(argv) >= 4 and argv[1] == "junit":
        faults = junit_faults(argv[2], argv[3], argv[4:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    checked = argv[3] if argv[1] == "record" else argv[2]
    for fault in faults:
        print(f"{checked}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
