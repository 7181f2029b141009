#!/usr/bin/env python3
"""Reads corvantis-classify's csv or jsonl output back with Python's own csv
and json modules, an independent reader of both formats.

usage: read_records.py csv|jsonl FILE [--count]

Prints one line a record (with --count only the number of records), its fields hex-encoded (UTF-8) and separated by
spaces, so that any text survives the trip back to the test. A jsonl record's
first field is its keys in order, joined by ","; its words follow its four
other values, and its reading (--reading) comes last. Exits 1 with a message when the file is not valid UTF-8, CSV or
JSON Lines.
"""
import csv
import io
import json
import sys

# Lines longer than a read block are valid records too.
csv.field_size_limit(sys.maxsize)


def hex_fields(fields):
    return " ".join(field.encode("utf-8").hex() for field in fields)


def read_csv(text):
    for row in csv.reader(io.StringIO(text, newline=""), strict=True):
        yield row


def read_jsonl(text):
    if text and not text.endswith("\n"):
        raise ValueError("the last record has no line end")
    for number, line in enumerate(text.split("\n")[:-1], 1):
        # strict: a raw control character inside a string is an error.
        record = json.loads(line, strict=True)
        if not isinstance(record, dict):
            raise ValueError(f"line {number} is no object")
        fields = [",".join(record)]
        for key in ("category", "domain", "name", "extension"):
            fields.append(record[key])
        words = record.get("words", [])
        if not isinstance(words, list) or not all(isinstance(w, str) for w in words):
            raise ValueError(f"line {number}: words is not a list of strings")
        fields.extend(words)
        if "reading" in record:
            if not isinstance(record["reading"], str):
                raise ValueError(f"line {number}: reading is not a string")
            fields.append(record["reading"])
        yield fields


def main():
    form, path = sys.argv[1], sys.argv[2]
    count_only = sys.argv[3:] == ["--count"]
    reader = read_csv if form == "csv" else read_jsonl
    try:
        with open(path, "rb") as file:
            text = file.read().decode("utf-8", errors="strict")
        count = 0
        for fields in reader(text):
            count += 1
            if not count_only:
                print(hex_fields(fields))
        if count_only:
            print(count)
    except (ValueError, KeyError, csv.Error) as error:
        print(f"read_records.py: {path}: {error!r}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
