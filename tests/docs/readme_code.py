#!/usr/bin/env python3
"""Checks that every C++ block of the README's "Serving your own forms" section is code of
the given source files, which the build compiles: each block's lines, without their
indentation and blank lines, must occur in that order and without gaps in one of the files.

    readme_code.py README.md SOURCE...
"""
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
    blocks = [significant_lines(b) for b in re.findall(r"```cpp\n(.*?)```", section, re.S)]
    if not blocks:
        print(f"{readme_path}: the section \"{SECTION}\" holds no C++ block")
        return 1
    sources = [significant_lines(open(p, encoding="utf-8").read()) for p in source_paths]
    failed = 0
    for number, block in enumerate(blocks, 1):
        if not any(occurs_in(block, lines) for lines in sources):
            failed += 1
            print(f"C++ block {number} of \"{SECTION}\" is not in {', '.join(source_paths)}:")
            print("\n".join("    " + line for line in block))
    print(f"{len(blocks) - failed} of {len(blocks)} blocks found")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
