#!/usr/bin/env python3
"""Fails when a file of the engine includes a layer above its own.

The engine's layers, lowest first; a file may include its own layer and any layer below it.
render and interaction stand side by side: neither may include the other.

  check-layers.py [SOURCE_ROOT]
"""

import pathlib
import re
import sys

RANK = {"platform": 0, "core": 1, "render": 2, "interaction": 2, "http": 3, "server": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([a-z_]+)/')


def violations(root):
    for path in sorted((root / "engine").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(root / "engine").parts[0]
        if layer not in RANK:
            yield f"{path.relative_to(root)}: folder '{layer}' is not a known layer"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target == layer:
                continue
            if target not in RANK or RANK[target] >= RANK[layer]:
                yield f"{path.relative_to(root)}:{number}: layer '{layer}' includes '{target}'"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(violations(root))
    for line in found:
        print(line)
    print(f"{len(found)} include(s) point upward or sideways")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
