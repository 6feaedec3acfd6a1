#!/usr/bin/env python3
"""Checks the C++ blocks of README sections against the given source files, which the build
compiles. A section's first block is the first program (or test) a reader meets there and must be
the section's first file exactly, character for character. Every block's lines, without their
indentation and blank lines, must occur in that order and without gaps in one of the section's
files.

    readme_code.py README.md FIRST [SOURCE...] [--section TITLE FIRST [SOURCE...]]...

The files before any --section belong to "Serving your own forms".
"""
import difflib
import re
import sys

FIRST_SECTION = "Serving your own forms"


def significant_lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def occurs_in(block, lines):
    return any(lines[at:at + len(block)] == block for at in range(len(lines) - len(block) + 1))


def sections_of(arguments):
    """[(title, [files])] from the command line after README.md."""
    groups = [(FIRST_SECTION, [])]
    words = iter(arguments)
    for word in words:
        if word == "--section":
            groups.append((next(words), []))
        else:
            groups[-1][1].append(word)
    return [(title, files) for title, files in groups if files]


def check_section(readme_path, readme, title, source_paths):
    heading = "## " + title
    start = readme.find("\n" + heading + "\n")
    if start < 0:
        print(f"{readme_path}: no section \"{heading}\"")
        return 1
    end = readme.find("\n## ", start + 1)
    section = readme[start:end if end >= 0 else len(readme)]
    texts = re.findall(r"```cpp\n(.*?)```", section, re.S)
    if not texts:
        print(f"{readme_path}: the section \"{heading}\" holds no C++ block")
        return 1
    failed = 0
    first = open(source_paths[0], encoding="utf-8").read()
    if texts[0] != first:
        failed += 1
        print(f"the first C++ block of \"{heading}\" is not {source_paths[0]} as it is:")
        sys.stdout.writelines(difflib.unified_diff(
            texts[0].splitlines(True), first.splitlines(True), "README.md", source_paths[0]))
    blocks = [significant_lines(text) for text in texts]
    sources = [significant_lines(open(p, encoding="utf-8").read()) for p in source_paths]
    for number, block in enumerate(blocks, 1):
        if not any(occurs_in(block, lines) for lines in sources):
            failed += 1
            print(f"C++ block {number} of \"{heading}\" is not in {', '.join(source_paths)}:")
            print("\n".join("    " + line for line in block))
    print(f"\"{heading}\": {len(blocks)} blocks, {failed} failed")
    return failed


def main():
    readme_path, *arguments = sys.argv[1:]
    readme = open(readme_path, encoding="utf-8").read()
    failed = sum(check_section(readme_path, readme, title, files)
                 for title, files in sections_of(arguments))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
