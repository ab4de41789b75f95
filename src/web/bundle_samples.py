#!/usr/bin/env python3
"""Writes the bundled samples as one JSON file, [[name, base64url], ...], so the page
fetches them in one request: bundle_samples.py OUT SAMPLE..."""
import base64
import json
import os
import sys


def main(arguments):
    if len(arguments) < 2:
        sys.stderr.write("usage: bundle_samples.py OUT SAMPLE...\n")
        return 2
    out, samples = arguments[0], sorted(arguments[1:], key=os.path.basename)
    bundle = []
    for path in samples:
        with open(path, "rb") as sample:
            data = base64.urlsafe_b64encode(sample.read()).decode("ascii").rstrip("=")
        bundle.append([os.path.basename(path), data])
    with open(out + ".tmp", "w", encoding="ascii") as written:
        json.dump(bundle, written, separators=(",", ":"))
        written.write("\n")
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
