#!/usr/bin/python3
"""formfix's fixtures decode to the status their README gives, and every prefix of a
loadable one that stops before its closing type -1 is refused as not a form (15): the
writer's records are whole and the decoder bounds every read."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formfix  # noqa: E402


def status_of(data):
    try:
        formfix.decode(data)
        return formfix.OK
    except formfix.FormError as e:
        return e.status


def main():
    failures = []
    for name, (build, status, _) in formfix.FIXTURES.items():
        data = build()
        got = status_of(data)
        if got != status:
            failures.append("%s: status %s, expected %s" % (name, got, status))
        if status != formfix.OK:
            continue
        decoded = formfix.decode(data)
        stop = decoded["end-offset"]
        if stop is None:  # count hint 0: the file ends with the header
            stop = len(data) - decoded["trailing"]
        for n in range(stop):
            if status_of(data[:n]) != formfix.NOT_A_FORM:
                failures.append("%s: the prefix of %d bytes is not refused" % (name, n))
                break
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
