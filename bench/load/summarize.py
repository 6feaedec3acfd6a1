#!/usr/bin/env python3
"""Summarises the RESULT lines of a load run (bench/load/run.sh): per case and connection
count, the median over the rounds of each server's requests per second and latencies, the
errors summed over the rounds, and FormcastSite's figures as ratios to nginx's. The click case
is counted in clicks (two requests each: the post and the page it leads to); its latencies
are those of single requests.

Input lines: case connections server round requests seconds p50_us p99_us connect read write
timeout status"""
import statistics
import sys

runs = {}
for line in sys.stdin:
    fields = line.split()
    if len(fields) != 13:
        continue
    case, connections, server = fields[0], int(fields[1]), fields[2]
    requests, seconds = int(fields[4]), float(fields[5])
    p50, p99 = int(fields[6]), int(fields[7])
    errors = [int(f) for f in fields[8:13]]
    per_unit = 2 if case == "click" else 1
    runs.setdefault((case, connections, server), []).append(
        (requests / per_unit / seconds, p50, p99, errors, requests))

cases = []
for case, connections, _ in runs:
    if (case, connections) not in cases:
        cases.append((case, connections))


def median(values):
    return statistics.median(values) if values else float("nan")


print("%-8s %4s %-12s %10s %9s %9s %8s %8s %9s" %
      ("case", "conn", "server", "per s", "p50 ms", "p99 ms", "sockerr", "status", "requests"))
ratios = []
for case, connections in cases:
    figures = {}
    for server in ("FormcastSite", "nginx"):
        rounds = runs.get((case, connections, server), [])
        rate = median([r[0] for r in rounds])
        p50 = median([r[1] for r in rounds]) / 1000
        p99 = median([r[2] for r in rounds]) / 1000
        socket_errors = sum(sum(r[3][:4]) for r in rounds)
        status_errors = sum(r[3][4] for r in rounds)
        total = sum(r[4] for r in rounds)
        figures[server] = (rate, p99)
        print("%-8s %4d %-12s %10.0f %9.2f %9.2f %8d %8d %9d" %
              (case, connections, server, rate, p50, p99, socket_errors, status_errors, total))
    site, nginx = figures["FormcastSite"], figures["nginx"]
    ratios.append((case, connections, site[0] / nginx[0], site[1] / nginx[1]))

print()
print("%-8s %4s %16s %16s" % ("case", "conn", "rate site/nginx", "p99 site/nginx"))
for case, connections, rate, p99 in ratios:
    print("%-8s %4d %16.2f %16.2f" % (case, connections, rate, p99))
