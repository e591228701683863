#!/usr/bin/env python3
"""Every file a folder's README.md names exists.

The maps in driver/pcx, driver/io, host and tools/zanhost say what each file is for; a file
renamed or removed without its map being changed would send a newcomer looking for nothing.
A name in backticks that looks like a file or a folder (an extension, or a trailing /) is looked
up beside the README, then from the top of the tree; a * in it must match at least one file.
"""
import glob
import os
import re
import sys

MAPS = ["driver/pcx", "driver/io", "host", "tools/zanhost"]
NAME = re.compile(r"^[\w./*-]+(\.(cpp|h|c|md|cmake|txt|py|sh|map)|/)$")


def exists(top, folder, name):
    for base in (os.path.join(top, folder), top):
        if glob.glob(os.path.join(base, name)):
            return True
    return False


def main(top):
    missing = []
    for folder in MAPS:
        path = os.path.join(top, folder, "README.md")
        if not os.path.isfile(path):
            missing.append(f"{folder}: no README.md")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for token in re.findall(r"`([^`\s]+)`", text):
            for name in token.split(","):
                if NAME.match(name) and not exists(top, folder, name):
                    missing.append(f"{folder}/README.md names {name}, which does not exist")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
