#!/usr/bin/env python3
"""Fails when a shared library exports a name that no public header declares.

Reads the names the library defines in its dynamic symbol table (nm -D --defined-only,
demangled) and the installed public headers. A header declares, at the scope of a namespace,
the classes, structs, unions and enumerations it defines (a forward declaration does not count:
it names a class without making its members public) and the functions it declares. An exported
name passes when the entity it names (the qualified name before its parameter list, without
template arguments or return type) lies in a namespace the headers open and its first name there
is one they declare: the members of a public class, the free functions the headers declare.
Instantiations of the standard library's templates pass, as do the linker's own symbols;
anything in an anonymous namespace, or in a namespace or under a name no header declares, fails.

  exported_names.py LIBRARY INCLUDE_DIR
"""

import pathlib
import re
import subprocess
import sys

LINKER_SYMBOLS = {"_init", "_fini", "_edata", "_end", "__bss_start"}
STANDARD_NAMESPACES = {"std", "__gnu_cxx", "__cxxabiv1"}
# What the demangler puts before the entity a symbol belongs to.
SYMBOL_PREFIXES = re.compile(
    r"^(typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for .*-in-"
    r"|guard variable for |non-virtual thunk to |virtual thunk to |covariant return thunk to "
    r"|TLS init function for |TLS wrapper function for |reference temporary #\d+ for )+")
TYPE_DEFINITION = re.compile(
    r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:FORMLET_EXPORT\s+)?(\w+)"
    r"\s*(?:final\s*)?(?::[^;{]*)?\{")
NAMESPACE_OPENING = re.compile(r"\bnamespace\s+([\w:]+)\s*\{")


def without_comments_and_literals(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\])*'", "''", text)
    return re.sub(r"^[ \t]*#[^\n]*", " ", text, flags=re.M)


def namespace_statements(text):
    """Yields (namespace, statement) for the text of each statement at a namespace's scope;
    a statement with a body ends at its closing brace and carries the text before its body."""
    stack = []  # one entry per open brace: the namespace's name, or None for any other body
    statement = ""
    position = 0
    while position < len(text):
        opening = NAMESPACE_OPENING.match(text, position)
        at_namespace_scope = all(entry is not None for entry in stack)
        if opening and at_namespace_scope and not statement.strip():
            stack.append(opening.group(1))
            position = opening.end()
            continue
        char = text[position]
        if char == "{":
            if at_namespace_scope:
                yield "::".join(stack), statement + "{"
            stack.append(None)
            statement = ""
        elif char == "}":
            if stack:
                stack.pop()
            statement = ""
        elif char == ";" and all(entry is not None for entry in stack):
            yield "::".join(stack), statement + ";"
            statement = ""
        elif all(entry is not None for entry in stack):
            statement += char
        position += 1


def declared_names(include_dir):
    """The names each namespace of the headers declares: {namespace: {name, ...}}."""
    declared = {}
    for header in sorted(pathlib.Path(include_dir).rglob("*.h")):
        text = without_comments_and_literals(header.read_text(encoding="utf-8"))
        for namespace, statement in namespace_statements(text):
            names = declared.setdefault(namespace, set())
            if statement.endswith("{"):
                definition = TYPE_DEFINITION.search(statement)
                if definition:
                    names.add(definition.group(1))
                    continue
            function = re.search(r"(operator\s*\S+?|\w+)\s*\(", statement)
            if function and not re.match(r"\s*(?:using|typedef|static_assert|#)", statement):
                names.add(re.sub(r"\s+", "", function.group(1)))
    return declared


def entity_of(symbol):
    """The qualified name of what a demangled symbol names, as components."""
    name = SYMBOL_PREFIXES.sub("", symbol.strip())
    name = name.replace("(anonymous namespace)", "{anonymous}")
    name = re.sub(r"\[abi:\w+\]", "", name)
    depth = 0
    end = len(name)
    for index, char in enumerate(name):
        if char in "<{":
            depth += 1
        elif char in ">}":
            depth -= 1
        elif char == "(" and depth == 0:
            end = index
            break
    name = name[:end]
    while True:
        shorter = re.sub(r"<[^<>]*>", "", name)
        if shorter == name:
            break
        name = shorter
    words = name.split()
    operator = [i for i, word in enumerate(words) if "operator" in word]
    entity = "".join(words[operator[0]:]) if operator else (words[-1] if words else "")
    return entity.split("::")


def undeclared(symbols, declared):
    for symbol in symbols:
        if symbol in LINKER_SYMBOLS:
            continue
        parts = entity_of(symbol)
        if parts[0] in STANDARD_NAMESPACES:
            continue
        # The longest namespace of the headers the entity lies in, then its first name there.
        for length in range(len(parts) - 1, -1, -1):
            namespace = "::".join(parts[:length])
            if namespace in declared or (length == 0 and "" in declared):
                break
        else:
            yield symbol
            continue
        if parts[length] not in declared.get(namespace, set()):
            yield symbol


def exported_symbols(library):
    listing = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3:
            yield fields[2]


def main():
    library, include_dir = sys.argv[1], sys.argv[2]
    symbols = sorted(set(exported_symbols(library)))
    found = list(undeclared(symbols, declared_names(include_dir)))
    for symbol in found:
        print(f"{library}: exports {symbol}, which no public header declares")
    print(f"{len(symbols)} exported name(s), {len(found)} not declared by a public header")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
