#!/usr/bin/env python3
"""Checks that the test suite catches a list of small, plausible faults in the engine.

The working tree is copied into a scratch directory and built there once. Each fault is then
applied to the copy alone (an exact text replaced in one engine file), the test programs that
guard it are built and run, and the fault is undone. A fault is caught when one of its test
programs fails. Before any fault, the same programs must pass on the unchanged copy.

    python3 tools/mutation-check.py [--keep] [--only NAME...] [--build-type TYPE]
    python3 tools/mutation-check.py --sample N [--seed S] [--keep] [--build-type TYPE]

Exits 0 only when every fault was applied, built and caught. Nothing outside the scratch
directory (a fresh temporary directory, removed at the end unless --keep) is written.

With --sample, the faults are not taken from the list below but made up: N sites are drawn,
with the seed, from every place in the engine's sources (engine/**/*.cpp) where one of these
small changes can be made: a comparison operator turned into its neighbour (< and <=, > and >=,
== and !=), an integer constant one more or one less, a character of a string literal changed
or the literal emptied, a returned true or false flipped, or a statement that only calls a
function removed. Each mutant is built and every test program of the build runs against it,
all at once (a program that runs for more than --timeout seconds counts as failing). The
survivors are printed with their file and line, then the share killed among the mutants that
built. Run the same seed again to see the same mutants on the same tree. With --again FILE, the
mutants listed in FILE (the "survived:" lines a run printed) are tried again on the tree as it
is now, each found by its file and change at the line nearest to where it was.
"""

import argparse
import dataclasses
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@dataclasses.dataclass
class Check:
    """A test program of the build (with an optional GoogleTest filter) or a CTest name."""
    target: str
    gtest_filter: str = ""
    ctest: str = ""


@dataclasses.dataclass
class Fault:
    name: str
    path: str
    original: str
    mutated: str
    checks: list


SERVER = "formlet_server_tests"
HTTP = "formlet_http_tests"
INTERACTION = "formlet_interaction_tests"
OS = "formlet_os_tests"
UNPRIVILEGED_SERVER = Check(SERVER, ctest="server_permission_cases_unprivileged")
UNPRIVILEGED_HTTP = Check(HTTP, ctest="http_permission_cases_unprivileged")

FAULTS = [
    Fault("an empty page directory is no longer refused",
          "engine/http/static_files.cpp",
          "if (!directory.empty() && ResolvesWithoutLinks(path)) return true;",
          "if (ResolvesWithoutLinks(path)) return true;",
          [Check(SERVER, "PathConfinement.*")]),
    Fault("an answer may reach the next connection of its member (no generation check)",
          "engine/server/connections.cpp",
          "return connection.open && connection.generation == generation_;",
          "return connection.open;",
          [Check(SERVER, "Connections.*")]),
    Fault("an existing unreadable file answers an empty 200",
          "engine/http/response_writer.cpp",
          'throw Error("the file " + path + " cannot be read");',
          "return {};",
          [UNPRIVILEGED_SERVER, UNPRIVILEGED_HTTP]),
    Fault("the idle QueryUnload goes to the current form",
          "engine/server/housekeeping.cpp",
          "Form* startForm = engine.navigation().StartForm;",
          "Form* startForm = engine.navigation().CurrentForm;",
          [Check(SERVER, "Housekeeping.*")]),
    Fault("without a start form the idle QueryUnload goes to the current form",
          "engine/server/housekeeping.cpp",
          "Form* startForm = engine.navigation().StartForm;",
          "Form* startForm = engine.navigation().StartForm != nullptr\n"
          "    ? engine.navigation().StartForm : engine.navigation().CurrentForm;",
          [Check(SERVER, "Housekeeping.*")]),
    Fault("every connection ages from the first member's accept time",
          "engine/server/housekeeping.cpp",
          "SecondsSince(engine, engine.ConnectionOpenedAt[static_cast<std::size_t>(X)]);",
          "SecondsSince(engine, engine.ConnectionOpenedAt[1]);",
          [Check(SERVER, "Housekeeping.*")]),
    Fault("connections age from the last request instead of their accept",
          "engine/server/connections.cpp",
          "engine.ConnectionOpenedAt[member] = engine.Now();",
          "engine.ConnectionOpenedAt[member] = engine.state().LastRequestTime;",
          [Check(SERVER, "Housekeeping.*")]),
    Fault("pause spins instead of sleeping in the loop",
          "engine/server/utilities.cpp",
          "loop.Turn(static_cast<int>(std::min<long long>(waitMs, 1000)));",
          "loop.Turn(static_cast<int>(std::min<long long>(waitMs, 1000) * 0));",
          [Check(SERVER, "FormletControl.*")]),
    Fault("the control's timer ticks every ten seconds",
          "engine/server/formlet_control.cpp",
          "timer1_ = engine_.loop().AddTimer(1000, [this] { Timer1_Timer(); });",
          "timer1_ = engine_.loop().AddTimer(10000, [this] { Timer1_Timer(); });",
          [Check(SERVER, "Housekeeping.*")]),
    Fault("a peer that stops mid-request keeps its member until housekeeping",
          "engine/server/connections.cpp",
          "if (PeerHasGoneAway(engine, index))",
          "if (false && PeerHasGoneAway(engine, index))",
          [Check(SERVER, "HostileClients.*")]),
    Fault("StartServer leaves the form's visibility alone",
          "engine/server/connections.cpp",
          "if (navigation.CurrentForm != nullptr) navigation.CurrentForm->SetVisible(settings.GUIUser);",
          "(void)navigation;",
          [Check(SERVER, "FormletControl.*")]),
    Fault("a file name with a backslash is served",
          "engine/http/static_files.cpp",
          "if (fileName.find('\\\\') != std::string_view::npos) return true;",
          "",
          [Check(SERVER, "PathConfinement.*")]),
    Fault("a throwing handler ends the fields that follow it",
          "engine/interaction/apply_to_control.cpp",
          "IgnoringHostFailure([&] { object->Call(methodName); });",
          "object->Call(methodName);",
          [Check(INTERACTION)]),
    Fault("a browser opener that may not be executed is taken",
          "engine/os/desktop.cpp",
          "if (::access(candidate.c_str(), X_OK) == 0) return candidate;",
          "if (::access(candidate.c_str(), F_OK) == 0) return candidate;",
          [Check(OS, "Desktop*.*")]),
]


def run(command, cwd, log, env=None):
    with open(log, "a") as out:
        out.write("$ " + " ".join(command) + "\n")
        out.flush()
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                              env=env).returncode


def copy_working_tree(destination):
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=REPOSITORY, check=True, stdout=subprocess.PIPE).stdout.split(b"\0")
    for name in filter(None, listed):
        source = os.path.join(REPOSITORY, os.fsdecode(name))
        if not os.path.isfile(source):
            continue  # deleted in the working tree but still in the index
        target = os.path.join(destination, os.fsdecode(name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


def run_checks(checks, build, log):
    """True when every check passes."""
    for check in checks:
        if check.ctest:
            command = ["ctest", "--output-on-failure", "-R", "^" + check.ctest + "$"]
        else:
            command = [os.path.join(build, "tests", check.target)]
            if check.gtest_filter:
                command.append("--gtest_filter=" + check.gtest_filter)
        if run(command, build, log) != 0:
            return False
    return True


def build_targets(targets, build, log):
    jobs = str(os.cpu_count() or 2)
    return run(["cmake", "--build", build, "-j" + jobs, "--target", *sorted(targets)],
               build, log) == 0


# ---- made-up faults -----------------------------------------------------------------------

@dataclasses.dataclass
class Mutant:
    path: str      # relative to the tree
    line: int      # 1-based
    column: int    # 0-based, where the change starts in the line
    original: str  # the text replaced, at that column
    mutated: str
    kind: str

    def describe(self):
        shown = lambda text: text if text.strip() else repr(text)
        return f"{self.path}:{self.line}: {self.kind}: {shown(self.original)} -> {shown(self.mutated)}"


COMPARISONS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
# A binary comparison as clang-format writes it: blanks on both sides, so that template
# brackets, shifts and arrows are never taken for one.
COMPARISON = re.compile(r"(?<= )(<=|>=|==|!=|<|>)(?= )")
INTEGER = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
STRING = re.compile(r'(?<![\w\\])"((?:[^"\\]|\\.)*)"')
RETURNED_BOOLEAN = re.compile(r"\breturn (true|false);")
# A statement that is a call alone: a (qualified, possibly member) name, its arguments, ";".
CALL_STATEMENT = re.compile(r"^(\s*)((?:[A-Za-z_][\w]*(?:::|\.|->))*[A-Za-z_]\w*\(.*\);)\s*$")
NOT_CALLS = {"return", "throw", "delete", "case", "goto", "sizeof", "static_assert", "if",
             "while", "for", "switch", "assert"}


def code_of(line):
    """The line without a trailing // comment; None when the line is no code to mutate."""
    stripped = line.strip()
    if (not stripped or stripped.startswith(("//", "#", "*", "/*")) or "extern \"C\"" in line
            or 'R"' in line):
        return None
    in_string = False
    escaped = False
    for index, character in enumerate(line):
        if in_string:
            if escaped:
                escaped = False
            elif character == "\\":
                escaped = True
            elif character == '"':
                in_string = False
        elif character == '"':
            in_string = True
        elif line.startswith("//", index):
            return line[:index]
        elif character == "'" and line[index + 2:index + 3] == "'":
            continue
    return line


def outside_strings(code):
    """Which columns of `code` lie outside string and character literals."""
    outside = [True] * len(code)
    for match in STRING.finditer(code):
        for index in range(match.start(), match.end()):
            outside[index] = False
    for match in re.finditer(r"'(?:[^'\\]|\\.)'", code):
        for index in range(match.start(), match.end()):
            outside[index] = False
    return outside


def mutants_of_line(path, number, line, starts_statement=True):
    """The mutants of one line; `starts_statement` is false when the line goes on a statement
    begun above it, where a call cannot be removed alone."""
    code = code_of(line)
    if code is None:
        return []
    outside = outside_strings(code)
    found = []
    for match in COMPARISON.finditer(code):
        if outside[match.start()]:
            found.append(Mutant(path, number, match.start(), match.group(1),
                                COMPARISONS[match.group(1)], "comparison"))
    for match in INTEGER.finditer(code):
        if not outside[match.start()]:
            continue
        value = int(match.group(1), 10) if not match.group(1).startswith("0") or match.group(
            1) == "0" else None
        if value is None:
            continue
        for changed in (value + 1, value - 1):
            if changed >= 0:
                found.append(Mutant(path, number, match.start(), match.group(1), str(changed),
                                    "constant"))
    for match in STRING.finditer(code):
        body = match.group(1)
        if not body:
            continue
        found.append(Mutant(path, number, match.start(), match.group(0), '""', "string emptied"))
        first = body[0]
        if first != "\\":
            changed = "X" if first != "X" else "Y"
            found.append(Mutant(path, number, match.start(), match.group(0),
                                '"' + changed + body[1:] + '"', "string character"))
    for match in RETURNED_BOOLEAN.finditer(code):
        if outside[match.start()]:
            flipped = "false" if match.group(1) == "true" else "true"
            found.append(Mutant(path, number, match.start(), match.group(0),
                                f"return {flipped};", "boolean flipped"))
    call = CALL_STATEMENT.match(code) if starts_statement else None
    if call and call.group(2).split("(")[0].split("::")[-1] not in NOT_CALLS and \
            call.group(2).count("(") == call.group(2).count(")") and \
            not call.group(2).split("(")[0].split("::")[0] in NOT_CALLS:
        found.append(Mutant(path, number, len(call.group(1)), call.group(2), ";",
                            "call removed"))
    return found


def all_mutants(tree):
    found = []
    for full in sorted(glob.glob(os.path.join(tree, "engine", "**", "*.cpp"), recursive=True)):
        path = os.path.relpath(full, tree)
        with open(full) as source:
            starts_statement = True
            for number, line in enumerate(source.read().split("\n"), start=1):
                found.extend(mutants_of_line(path, number, line, starts_statement))
                code = code_of(line)
                if code is not None and code.strip():
                    # A line that ends a statement, a block or a label (or heads a statement
                    # such as an if without braces) lets the next one start a statement.
                    starts_statement = code.rstrip().endswith((";", "{", "}", ":", ")", "else"))
    return found


def apply_mutant(text, mutant):
    lines = text.split("\n")
    line = lines[mutant.line - 1]
    assert line[mutant.column:].startswith(mutant.original), mutant.describe()
    lines[mutant.line - 1] = (line[:mutant.column] + mutant.mutated +
                              line[mutant.column + len(mutant.original):])
    return "\n".join(lines)


def test_programs(build):
    return sorted(path for path in glob.glob(os.path.join(build, "tests", "formlet_*_tests"))
                  if os.access(path, os.X_OK))


def all_pass_together(programs, build, log, timeout):
    """True when every program passes; they run at once, and the first failure stops the rest."""
    with open(log, "a") as out:
        running = [subprocess.Popen([program], cwd=build, stdout=out, stderr=subprocess.STDOUT,
                                    start_new_session=True) for program in programs]
        deadline = time.monotonic() + timeout
        passed = True
        while running and passed:
            for process in list(running):
                code = process.poll()
                if code is None:
                    continue
                running.remove(process)
                if code != 0:
                    out.write(f"--- {process.args[0]} failed with {code}\n")
                    passed = False
            if time.monotonic() > deadline:
                out.write("--- timed out\n")
                passed = False
            time.sleep(0.05)
        for process in running:
            try:
                os.killpg(process.pid, 9)
            except ProcessLookupError:
                pass
            process.wait()
        return passed


def parse_described(line):
    """The mutant a `describe()` line names (as printed after "survived: "), or None."""
    line = line.strip()
    if line.startswith("survived: "):
        line = line[len("survived: "):]
    parts = line.split(": ", 2)
    if len(parts) != 3 or ":" not in parts[0] or " -> " not in parts[2]:
        return None
    path, number = parts[0].rsplit(":", 1)
    original, mutated = parts[2].split(" -> ", 1)
    return Mutant(path, int(number), 0, original, mutated, parts[1])


def find_again(everything, wanted):
    """The mutant of the tree that makes the same change as `wanted`, at the line nearest to
    its recorded one (lines move as the code around them changes); None when none does."""
    same = [m for m in everything if (m.path, m.kind, m.original, m.mutated) ==
            (wanted.path, wanted.kind, wanted.original, wanted.mutated)]
    return min(same, key=lambda m: abs(m.line - wanted.line), default=None)


def chosen_mutants(options, everything):
    if not options.again:
        chosen = random.Random(options.seed).sample(everything,
                                                    min(options.sample, len(everything)))
        print(f"{len(everything)} sites found; {len(chosen)} drawn with seed {options.seed}",
              flush=True)
        return chosen
    chosen = []
    with open(options.again) as listed:
        for line in listed:
            wanted = parse_described(line)
            if wanted is None:
                continue
            found = find_again(everything, wanted)
            if found is None:
                print(f"not found in the tree any more: {line.strip()}", flush=True)
            else:
                chosen.append(found)
    print(f"{len(chosen)} mutants found again from {options.again}", flush=True)
    return chosen


def run_sample(options, source, build, log):
    everything = all_mutants(source)
    chosen = chosen_mutants(options, everything)
    if not build_targets({"all"}, build, log):
        print("the unchanged copy does not build; see the log", file=sys.stderr)
        return 2
    programs = test_programs(build)
    if not all_pass_together(programs, build, log, options.timeout):
        print("the unchanged copy's tests fail; see the log", file=sys.stderr)
        return 2
    started_all = time.monotonic()
    outcomes = {"killed": 0, "survived": 0, "not built": 0}
    survivors = []
    for index, mutant in enumerate(chosen, start=1):
        path = os.path.join(source, mutant.path)
        with open(path) as f:
            original = f.read()
        started = time.monotonic()
        try:
            with open(path, "w") as f:
                f.write(apply_mutant(original, mutant))
            with open(log, "a") as out:
                out.write(f"\n=== mutant {index}: {mutant.describe()}\n")
            if not build_targets({"all"}, build, log):
                outcome = "not built"
            elif all_pass_together(programs, build, log, options.timeout):
                outcome = "survived"
                survivors.append(mutant)
            else:
                outcome = "killed"
        finally:
            with open(path, "w") as f:
                f.write(original)
            # Keep the file's time moving forward so that the next build sees it changed back.
            os.utime(path)
        outcomes[outcome] += 1
        print(f"{index:>4} {outcome:>10} ({time.monotonic() - started:4.0f} s)  "
              f"{mutant.describe()}", flush=True)
    build_targets({"all"}, build, log)
    built = outcomes["killed"] + outcomes["survived"]
    print(f"\nseed {options.seed}: {len(chosen)} mutants, {outcomes['not built']} did not build, "
          f"{outcomes['killed']} killed, {outcomes['survived']} survived; "
          f"{100.0 * outcomes['killed'] / built if built else 0:.1f}% of those built killed; "
          f"{time.monotonic() - started_all:.0f} s")
    for mutant in survivors:
        print("survived: " + mutant.describe())
    return 0 if not survivors else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--only", nargs="*", default=[], help="faults whose name holds a word")
    parser.add_argument("--build-type", default=None,
                        help="RelWithDebInfo for the list; Debug, the quickest to rebuild, "
                             "for --sample")
    parser.add_argument("--sample", type=int, default=0,
                        help="make up this many faults instead of taking the list")
    parser.add_argument("--seed", type=int, default=1, help="the seed that draws the faults")
    parser.add_argument("--timeout", type=int, default=120,
                        help="seconds the test programs may take for one mutant")
    parser.add_argument("--again", default="",
                        help="a file of mutants as a run printed them (its \"survived:\" lines):"
                             " try those again on the tree as it is now")
    parser.add_argument("--list-sites", action="store_true",
                        help="print every site --sample draws from, and stop")
    options = parser.parse_args()
    if options.again and not options.sample:
        options.sample = 1  # the made-up kind of run, on the listed mutants
    if options.build_type is None:
        options.build_type = "Debug" if options.sample else "RelWithDebInfo"
    if options.list_sites:
        for mutant in all_mutants(REPOSITORY):
            print(mutant.describe())
        return 0

    faults = [f for f in FAULTS if not options.only or any(w in f.name for w in options.only)]
    scratch = tempfile.mkdtemp(prefix="formlet-mutation-")
    os.chmod(scratch, 0o755)  # the unprivileged cases copy the programs out of it anyway
    # The copy keeps the tree's layout (sources at the top, the build in build/), so that a
    # compiler cache told to see paths relative to the build (CCACHE_BASEDIR=/) finds the
    # objects of the tree's own builds.
    source = scratch
    build = os.path.join(scratch, "build")
    os.environ["CCACHE_BASEDIR"] = "/"
    log = os.path.join(scratch, "mutation.log")
    print(f"scratch copy in {scratch}; details in {log}", flush=True)
    results = []
    try:
        copy_working_tree(source)
        configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=" + options.build_type,
                     "-DFORMLET_BUILD_BENCH=OFF", "-DFORMLET_BUILD_SITE=OFF",
                     "-DFORMLET_BUILD_EXAMPLES=OFF", "-DFORMLET_SOAK=OFF"]
        if run(configure, scratch, log) != 0:
            print("the scratch copy does not configure", file=sys.stderr)
            return 2
        if options.sample:
            return run_sample(options, source, build, log)
        targets = {check.target for fault in faults for check in fault.checks}
        if not build_targets(targets, build, log) or not all(
                run_checks(fault.checks, build, log) for fault in faults):
            print("the unchanged copy does not build or its tests fail; see the log",
                  file=sys.stderr)
            return 2

        for fault in faults:
            path = os.path.join(source, fault.path)
            with open(path) as f:
                original = f.read()
            if original.count(fault.original) != 1:
                results.append((fault, "NOT APPLIED (the code has changed)"))
                print(f"{results[-1][1]:>36}  {fault.name}", flush=True)
                continue
            started = time.monotonic()
            try:
                with open(path, "w") as f:
                    f.write(original.replace(fault.original, fault.mutated))
                with open(log, "a") as out:
                    out.write(f"\n=== fault: {fault.name}\n")
                if not build_targets({c.target for c in fault.checks}, build, log):
                    outcome = "NOT BUILT"
                elif run_checks(fault.checks, build, log):
                    outcome = "MISSED"
                else:
                    outcome = "caught"
            finally:
                with open(path, "w") as f:
                    f.write(original)
            results.append((fault, outcome))
            print(f"{outcome:>36}  {fault.name} ({time.monotonic() - started:.0f} s)",
                  flush=True)
        # The copy is back to what it was; its build must be again too.
        build_targets(targets, build, log)
    finally:
        if not options.keep:
            shutil.rmtree(scratch, ignore_errors=True)

    caught = sum(1 for _, outcome in results if outcome == "caught")
    print(f"{caught} of {len(results)} faults caught")
    return 0 if caught == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
