#!/usr/bin/env python3
"""Runs a command and fails when it leaves a process running.

usage: scripts/leaves-nothing.py COMMAND [ARGUMENT...]

This process becomes the reaper of the command's orphaned descendants
(PR_SET_CHILD_SUBREAPER), so that whatever the command started and did not
end comes to it, however it was detached: a daemon that forked twice, a
server whose test program was killed. Once the command has ended, it waits
(generously) for those to end by themselves, then names each one still
running, ends it and exits with 1. Otherwise it exits with the command's
status.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
GRACE_SECONDS = 30


def children():
    """The running children of this process: (pid, name, command line)."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # it ended meanwhile
        # "pid (comm) state ppid ...": comm may hold anything, so split at the last ')'.
        name = stat[stat.find("(") + 1 : stat.rfind(")")]
        state, ppid = stat[stat.rfind(")") + 2 :].split()[:2]
        if ppid == me and state != "Z":
            found.append((int(entry), name, cmdline))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("leaves-nothing: cannot become a subreaper", file=sys.stderr)
        return 2
    status = subprocess.call(sys.argv[1:])

    deadline = time.monotonic() + GRACE_SECONDS
    while True:
        reap()
        left = children()
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if not left:
        return status
    print(f"leaves-nothing: {len(left)} process(es) left running by {' '.join(sys.argv[1:])}:", file=sys.stderr)
    for pid, name, cmdline in left:
        print(f"  {pid} {name}: {cmdline}", file=sys.stderr)
        os.kill(pid, signal.SIGTERM)
    time.sleep(1)
    for pid, _, _ in children():
        os.kill(pid, signal.SIGKILL)
    reap()
    return 1


if __name__ == "__main__":
    sys.exit(main())
