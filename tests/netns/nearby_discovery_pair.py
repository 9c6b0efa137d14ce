#!/usr/bin/env python3
"""Runs one command on the first of two devices: two fresh network namespaces joined by a veth pair.

  nearby_discovery_pair.py [--timeout SECONDS] -- COMMAND ARGS...

Device A holds 10.77.0.1/24 and fd77::1/64, device B 10.77.0.2/24 and fd77::2/64, each on its end
of the pair ("veth0" in both namespaces, multicast on, IPv6 without duplicate detection), with lo up.
Nothing else is reachable from either side. COMMAND runs inside A with

  ZARVI_PEER_NETNS       the path of B's namespace (for setns, or `ip netns exec` by name)
  ZARVI_PEER_NETNS_NAME  B's name
  ZARVI_NETNS_NAME       A's name

and exits with COMMAND's status (124 past --timeout). Exits 77 with "SKIPPED: reason" when it cannot
run here (not root, no `ip`, no namespaces). Always removes both namespaces and what COMMAND left.
"""

import argparse
import os
import secrets
import shutil
import signal
import subprocess
import sys

SKIP_STATUS = 77
TIMEOUT_STATUS = 124
STOP_PATIENCE = 10
DEVICES = (("a", "10.77.0.1/24", "fd77::1/64"), ("b", "10.77.0.2/24", "fd77::2/64"))
ENABLE_IPV6 = """\
for name in ("all", "default"):
    for key, value in (("disable_ipv6", "0"), ("accept_dad", "0")):
        with open(f"/proc/sys/net/ipv6/conf/{name}/{key}", "w") as switch:
            switch.write(value)
"""


def say(message):
    print(f"nearby_discovery_pair: {message}", file=sys.stderr, flush=True)


def find_ip():
    for candidate in (shutil.which("ip"), "/usr/sbin/ip", "/sbin/ip"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def run(argv, what):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{what}: {result.stderr.strip()}")


def stop_group(process):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(STOP_PATIENCE)
            return
        except subprocess.TimeoutExpired:
            say(f"the command (pid {process.pid}) did not end on {sig.name}")


def set_up(ip, names):
    for name in names.values():
        run([ip, "netns", "add", name], f"add namespace {name}")
        run([ip, "netns", "exec", name, sys.executable, "-c", ENABLE_IPV6], f"enable IPv6 in {name}")
        run([ip, "-n", name, "link", "set", "lo", "up"], f"bring lo up in {name}")
    run([ip, "-n", names["a"], "link", "add", "veth0", "type", "veth", "peer", "name", "veth0", "netns",
         names["b"]], "add the veth pair")
    for device, v4, v6 in DEVICES:
        name = names[device]
        run([ip, "-n", name, "addr", "add", v4, "dev", "veth0"], f"add {v4}")
        run([ip, "-n", name, "addr", "add", v6, "dev", "veth0", "nodad"], f"add {v6}")
        run([ip, "-n", name, "link", "set", "veth0", "multicast", "on", "up"], f"bring veth0 up in {name}")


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

    tag = f"{os.getpid()}-{secrets.token_hex(2)}"
    names = {device: f"zdisc-{tag}-{device}" for device, _, _ in DEVICES}
    process = None
    try:
        try:
            set_up(ip, names)
        except RuntimeError as failure:
            if not os.path.exists(f"/run/netns/{names['a']}"):
                print(f"SKIPPED: cannot create a network namespace: {failure}", flush=True)
                return SKIP_STATUS
            raise
        environment = dict(os.environ, ZARVI_PEER_NETNS=f"/run/netns/{names['b']}",
                           ZARVI_PEER_NETNS_NAME=names["b"], ZARVI_NETNS_NAME=names["a"])
        process = subprocess.Popen([ip, "netns", "exec", names["a"], *command], env=environment,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            status = process.wait(args.timeout)
        except subprocess.TimeoutExpired:
            say(f"the command did not end within {args.timeout} s")
            status = TIMEOUT_STATUS
        return status if status >= 0 else 128 - status
    finally:
        if process is not None:
            stop_group(process)
        for name in names.values():
            subprocess.run([ip, "netns", "delete", name], stdin=subprocess.DEVNULL, capture_output=True)


if __name__ == "__main__":
    sys.exit(main())
