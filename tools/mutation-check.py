#!/usr/bin/env python3
"""Checks that the test suite catches a list of small, plausible faults in the engine.

The working tree is copied into a scratch directory and built there once. Each fault is then
applied to the copy alone (an exact text replaced in one engine file), the test programs that
guard it are built and run, and the fault is undone. A fault is caught when one of its test
programs fails. Before any fault, the same programs must pass on the unchanged copy.

    python3 tools/mutation-check.py [--keep] [--only NAME...] [--build-type TYPE]

Exits 0 only when every fault was applied, built and caught. Nothing outside the scratch
directory (a fresh temporary directory, removed at the end unless --keep) is written.
"""

import argparse
import dataclasses
import os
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--only", nargs="*", default=[], help="faults whose name holds a word")
    parser.add_argument("--build-type", default="RelWithDebInfo")
    options = parser.parse_args()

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
