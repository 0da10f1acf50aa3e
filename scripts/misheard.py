#!/usr/bin/env python3
"""Which failed tests of a ctest run failed only for a misheard word, and so may run once more.

    scripts/misheard.py RESULTS.xml REASONS

RESULTS.xml is the run's JUnit file (ctest --output-junit). A failed test qualifies when it ran
to its end (GoogleTest's closing summary is in its output: no crash, sanitizer abort or timeout)
and every one of its GoogleTest failures carries the marker that heardAsSaid() in
tests/linux/word_error_rate.h puts in its message: no contract, timing or other assertion
failed beside it. Prints a ctest regular expression that matches exactly those tests, and writes
each one's name, a tab and its misheard-word messages to REASONS. Exits 1, after naming them on standard
error, when some failed test does not qualify: then nothing may run again.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

MARKER = "[misheard word]"
FAILURE = re.compile(r": Failure$")
RAN_TO_THE_END = re.compile(r"^\[==========\] .* ran\.", re.MULTILINE)


def main(results, reasons_file):
    tests = ElementTree.parse(results).getroot().iter("testcase")
    rerun, refused, reasons = [], [], []
    for test in tests:
        if test.get("status") != "fail":
            continue
        name = test.get("name")
        output = test.findtext("system-out") or ""
        lines = output.splitlines()
        failures = sum(1 for line in lines if FAILURE.search(line))
        misheard = [line.strip() for line in lines if MARKER in line]
        if failures > 0 and failures == len(misheard) and RAN_TO_THE_END.search(output):
            rerun.append(name)
            reasons.append(name + "\t" + " | ".join(misheard))
        else:
            refused.append(name)
    with open(reasons_file, "w", encoding="utf-8") as out:
        out.writelines(line + "\n" for line in reasons)
    if refused:
        print("failed for more than a misheard word: " + ", ".join(refused), file=sys.stderr)
        return 1
    if rerun:
        print("^(" + "|".join(re.sub(r"([.()+?*|^$\[\]\\])", r"\\\1", n) for n in rerun) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
