#!/usr/bin/env python3
"""Which CPUs of this machine run at full speed right now.

Usage: cpu_probe.py COUNT

Times the same short piece of interpreted work pinned to each CPU in turn (the best of three
tries) and prints, as a taskset list, the fastest CPUs up to COUNT of them that run at least
0.85 of the fastest one's rate, then how many CPUs ran that fast. On a machine whose virtual
CPUs share their cores with others, a CPU runs code with many branches at two speeds far apart
(about 1.6 times), and which CPUs are slow changes from one minute to the next; a plain
arithmetic loop barely sees it, an interpreter's loop sees it as a terminal's byte path does.
"""
import os
import sys
import time


def work():
    total = 0
    for i in range(100000):
        total += i % 7 if i & 1 else i % 5
    return total


def rate_on(cpu):
    os.sched_setaffinity(0, {cpu})
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return 1.0 / best


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    count = int(sys.argv[1])
    allowed = os.sched_getaffinity(0)
    cpus = sorted(allowed)
    if count < 1:
        sys.exit("COUNT is at least 1")
    rates = {cpu: rate_on(cpu) for cpu in cpus}
    os.sched_setaffinity(0, allowed)
    fastest = max(rates.values())
    full = [c for c in sorted(cpus, key=lambda c: -rates[c]) if rates[c] >= 0.85 * fastest]
    print(",".join(str(c) for c in sorted(full[:count])), len(full))


main()
