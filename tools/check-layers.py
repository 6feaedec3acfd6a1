#!/usr/bin/env python3
"""Fails when a file of the engine includes a layer above its own.

The engine's layers, lowest first; a file may include its own layer and any layer below it.
render and interaction stand side by side: neither may include the other.

A public header (include/formlet/<name>.h) belongs to the layer of the folder holding its
source file engine/<layer>/<name>.cpp; a header without a source file belongs to the highest
layer among the headers it includes (the lowest layer when it includes none). Public headers
include only other public headers, so the installed tree compiles on its own.

The programs beside the engine have rules of their own. formlet-front (front/) stands on the
two lowest layers alone: it includes its own folder, engine/base, engine/os and the public
headers of those layers. The desktop plug-in (desktop/) is built against the public headers, its
plug-in interface (engine/server/desktop_plugin.h) and engine/base, and includes nothing else
of the engine.

  check-layers.py [SOURCE_ROOT]
"""

import pathlib
import re
import sys

RANK = {"base": 0, "os": 1, "toolkit": 2, "state": 3, "render": 4, "interaction": 4, "http": 5,
        "server": 6}
LOWEST = "base"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def included_paths(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


class PublicLayers:
    """The layer of each public header, found from its source file or its includes."""

    def __init__(self, root):
        self.root = root
        self.known = {}

    def layer_of(self, name, seen=()):
        if name in self.known:
            return self.known[name]
        header = self.root / "include" / "formlet" / name
        if not header.is_file() or name in seen:
            return None
        stem = pathlib.Path(name).stem
        sources = [p for p in (self.root / "engine").glob(f"*/{stem}.cpp")]
        layers = [p.parent.name for p in sources if p.parent.name in RANK]
        for _, target in included_paths(header):
            if target.startswith("formlet/"):
                below = self.layer_of(target.removeprefix("formlet/"), seen + (name,))
                if below:
                    layers.append(below)
        layer = max(layers, key=RANK.get, default=LOWEST)
        self.known[name] = layer
        return layer


def layer_of_include(target, public):
    if target.startswith("engine/"):
        return target.split("/")[1]
    if target.startswith("formlet/"):
        return public.layer_of(target.removeprefix("formlet/"))
    return None


def engine_violations(root, public):
    for path in sorted((root / "engine").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(root / "engine").parts[0]
        if layer not in RANK:
            yield f"{path.relative_to(root)}: folder '{layer}' is not a known layer"
            continue
        for number, target in included_paths(path):
            target_layer = layer_of_include(target, public)
            if target_layer is None or target_layer == layer:
                continue
            if target_layer not in RANK or RANK[target_layer] >= RANK[layer]:
                yield f"{path.relative_to(root)}:{number}: layer '{layer}' includes '{target_layer}'"


def public_violations(root, public):
    folder = root / "include" / "formlet"
    if not folder.is_dir():
        return
    for path in sorted(folder.glob("*.h")):
        for number, target in included_paths(path):
            if not target.startswith("formlet/") or public.layer_of(target[8:]) is None:
                yield f"{path.relative_to(root)}:{number}: public header includes '{target}'"


FRONT_LAYERS = ("base", "os")
DESKTOP_PLUGIN_INTERFACE = "engine/server/desktop_plugin.h"


def front_allows(target, public):
    if target.startswith("front/"):
        return True
    return layer_of_include(target, public) in FRONT_LAYERS


def desktop_allows(target, public):
    if target.startswith("desktop/") or target == DESKTOP_PLUGIN_INTERFACE:
        return True
    if target.startswith("formlet/"):
        return public.layer_of(target.removeprefix("formlet/")) is not None
    return layer_of_include(target, public) == "base"


def program_violations(root, public):
    for folder, allows in (("front", front_allows), ("desktop", desktop_allows)):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, target in included_paths(path):
                if not allows(target, public):
                    yield f"{path.relative_to(root)}:{number}: {folder} includes '{target}'"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    public = PublicLayers(root)
    found = (list(engine_violations(root, public)) + list(public_violations(root, public)) +
             list(program_violations(root, public)))
    for line in found:
        print(line)
    print(f"{len(found)} include(s) point upward or sideways")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
