#!/usr/bin/env python3
"""Checks the C++ blocks of the README's "Serving your own forms" section against the given
source files, which the build compiles. The first block is the first program a reader meets
and must be the first file exactly, character for character. Every block's lines, without
their indentation and blank lines, must occur in that order and without gaps in one of the
files.

    readme_code.py README.md FIRST_PROGRAM [SOURCE...]
"""
import difflib
import re
import sys

SECTION = "## Serving your own forms"


def significant_lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def occurs_in(block, lines):
    return any(lines[at:at + len(block)] == block for at in range(len(lines) - len(block) + 1))


def main():
    readme_path, *source_paths = sys.argv[1:]
    readme = open(readme_path, encoding="utf-8").read()
    start = readme.find("\n" + SECTION + "\n")
    if start < 0:
        print(f"{readme_path}: no section \"{SECTION}\"")
        return 1
    end = readme.find("\n## ", start + 1)
    section = readme[start:end if end >= 0 else len(readme)]
    texts = re.findall(r"```cpp\n(.*?)```", section, re.S)
    if not texts:
        print(f"{readme_path}: the section \"{SECTION}\" holds no C++ block")
        return 1
    failed = 0
    first_program = open(source_paths[0], encoding="utf-8").read()
    if texts[0] != first_program:
        failed += 1
        print(f"the first C++ block of \"{SECTION}\" is not {source_paths[0]} as it is:")
        sys.stdout.writelines(difflib.unified_diff(
            texts[0].splitlines(True), first_program.splitlines(True), "README.md",
            source_paths[0]))
    blocks = [significant_lines(text) for text in texts]
    sources = [significant_lines(open(p, encoding="utf-8").read()) for p in source_paths]
    for number, block in enumerate(blocks, 1):
        if not any(occurs_in(block, lines) for lines in sources):
            failed += 1
            print(f"C++ block {number} of \"{SECTION}\" is not in {', '.join(source_paths)}:")
            print("\n".join("    " + line for line in block))
    print(f"{len(blocks)} blocks, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
