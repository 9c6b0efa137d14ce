#!/usr/bin/env python3
"""Two devices on one link: two fresh network namespaces joined by a veth pair.

  netns_pair.py [--timeout SECONDS] -- COMMAND ARGS...

Device A holds 10.77.0.1/24 and fd77::1/64, device B 10.77.0.2/24 and fd77::2/64, each on its end
of the pair ("veth0" in both namespaces, multicast on, IPv6 without duplicate detection), with lo up.
Nothing else is reachable from either side. COMMAND runs inside A with

  ZARVI_PEER_NETNS       the path of B's namespace (for setns, or `ip netns exec` by name)
  ZARVI_PEER_NETNS_NAME  B's name
  ZARVI_NETNS_NAME       A's name

and exits with COMMAND's status (124 past --timeout). Exits 77 with "SKIPPED: reason" when it cannot
run here (not root, no `ip`, no namespaces). Always removes both namespaces and what COMMAND left.

A test that wants a fresh pair per case uses `NamespacePair` directly.
"""

import argparse
import os
import secrets
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netns_run import (SKIP_STATUS, TIMEOUT_STATUS, SetupFailed, find_ip, run_checked, say,  # noqa: E402
                       stop_group)

DEVICES = (("a", "10.77.0.1/24", "fd77::1/64"), ("b", "10.77.0.2/24", "fd77::2/64"))
ENABLE_IPV6 = """\
for name in ("all", "default"):
    for key, value in (("disable_ipv6", "0"), ("accept_dad", "0")):
        with open(f"/proc/sys/net/ipv6/conf/{name}/{key}", "w") as switch:
            switch.write(value)
"""


class NamespacePair:
    """Namespaces `a` and `b` joined by a veth pair; close() removes both (and the pair with them)."""

    def __init__(self, ip, prefix="zpair"):
        self.ip = ip
        tag = f"{os.getpid()}-{secrets.token_hex(2)}"
        self.a, self.b = (f"{prefix}-{tag}-{device}" for device, _, _ in DEVICES)
        self.made = []

    def open(self):
        ip = self.ip
        for name in (self.a, self.b):
            run_checked([ip, "netns", "add", name], f"add namespace {name}")
            self.made.append(name)
            run_checked([ip, "netns", "exec", name, sys.executable, "-c", ENABLE_IPV6], f"enable IPv6 in {name}")
            run_checked([ip, "-n", name, "link", "set", "lo", "up"], f"bring lo up in {name}")
        run_checked([ip, "-n", self.a, "link", "add", "veth0", "type", "veth", "peer", "name", "veth0", "netns",
                     self.b], "add the veth pair")
        for name, (_, v4, v6) in zip((self.a, self.b), DEVICES):
            run_checked([ip, "-n", name, "addr", "add", v4, "dev", "veth0"], f"add {v4}")
            run_checked([ip, "-n", name, "addr", "add", v6, "dev", "veth0", "nodad"], f"add {v6}")
            run_checked([ip, "-n", name, "link", "set", "veth0", "multicast", "on", "up"], f"bring veth0 up in {name}")

    def close(self):
        for name in self.made:
            subprocess.run([self.ip, "netns", "delete", name], stdin=subprocess.DEVNULL, capture_output=True)
        self.made = []


def run_cases_in_pairs(cases, prefix, *args):
    """Runs each case as case(pair, *args) in a fresh pair, says PASS or FAIL for each, and exits 1
    when any failed."""
    passed = failed = 0
    for case in cases:
        pair = NamespacePair(find_ip(), prefix)
        try:
            pair.open()
            case(pair, *args)
            print(f"PASS {case.__name__}", flush=True)
            passed += 1
        except AssertionError as error:
            print(f"FAIL {case.__name__}: {error}", flush=True)
            failed += 1
        finally:
            pair.close()
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=None)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    if os.geteuid() != 0:
        print("SKIPPED: network namespaces need root", flush=True)
        return SKIP_STATUS
    ip = find_ip()
    if ip is None:
        print("SKIPPED: no `ip` program", flush=True)
        return SKIP_STATUS

    pair = NamespacePair(ip, "zdisc")
    process = None
    try:
        try:
            pair.open()
        except SetupFailed as failure:
            if not pair.made:
                print(f"SKIPPED: cannot create a network namespace: {failure}", flush=True)
                return SKIP_STATUS
            raise
        environment = dict(os.environ, ZARVI_PEER_NETNS=f"/run/netns/{pair.b}",
                           ZARVI_PEER_NETNS_NAME=pair.b, ZARVI_NETNS_NAME=pair.a)
        process = subprocess.Popen([ip, "netns", "exec", pair.a, *command], env=environment,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            status = process.wait(args.timeout)
        except subprocess.TimeoutExpired:
            say(f"the command did not end within {args.timeout} s")
            status = TIMEOUT_STATUS
        return status if status >= 0 else 128 - status
    finally:
        stop_group(process, "the command")
        pair.close()


if __name__ == "__main__":
    sys.exit(main())
