#!/usr/bin/python3
"""Our mDNS responder against python3-zeroconf and against itself, in two network namespaces of
this test's own joined by a veth pair (10.77.0.1 and 10.77.0.2, fd77::1 and fd77::2). Every
multicast stays inside the pair. Root only: exits 77 (SKIPPED) elsewhere.

  mdns_netns_test.py --driver PATH_TO_mdns_driver
"""
import argparse
import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "mdns_zeroconf_peer.py")
sys.path.insert(0, HERE)
from netns_pair import find_ip, run_cases_in_pairs  # noqa: E402

ADDRESS_A, ADDRESS_B = "10.77.0.1", "10.77.0.2"
SERVICE_TYPE = "_zarvi._tcp.local."
WAIT = 30  # seconds for one awaited event; a failure, not a measurement


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(77)


class LineProcess:
    """A process in a namespace that speaks JSON lines; each line read goes to a queue."""

    def __init__(self, ns, args, name):
        self.name = name
        self.seen = []
        self.lines = queue.Queue()
        self.process = subprocess.Popen(["ip", "netns", "exec", ns, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.lines.put(json.loads(line))
            except json.JSONDecodeError:
                self.lines.put({"unparsed": line})
        self.lines.put(None)

    def send(self, value):
        self.process.stdin.write((value if isinstance(value, str) else json.dumps(value)) + "\n")
        self.process.stdin.flush()

    def expect(self, what, matches, within=WAIT):
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                raise AssertionError(f"{self.name} ended while waiting for {what}; saw {self.seen}")
            self.seen.append(line)
            if matches(line):
                return line
        raise AssertionError(f"{self.name}: no {what} within {within} s; saw {self.seen}")

    def request(self, value):
        self.send(value)
        answer = self.expect(f"an answer to {value}", lambda line: "ok" in line or "error" in line)
        if "error" in answer:
            raise AssertionError(f"{self.name}: {value} failed: {answer['error']}")
        return answer["ok"]

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=10)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.process.kill()
                self.process.wait()


def driver(pair_ns, path, name, *args):
    process = LineProcess(pair_ns, [path, *args], name)
    process.expect("ready", lambda line: line.get("event") == "ready")
    return process


OUR_TXT = [["v", "1"], ["n", "Ana"], ["k", "d"], ["t", "5000"]]


def zeroconf_sees_our_advert_and_its_goodbye(pair, path):
    ours = driver(pair.a, path, "driver A")
    theirs = LineProcess(pair.b, ["/usr/bin/python3", PEER, "browse", ADDRESS_B], "zeroconf browser")
    try:
        full = ours.request({"op": "register", "instance": "zarvi-aaaaaaaaaa", "port": 4242, "txt": OUR_TXT})
        assert full == "zarvi-aaaaaaaaaa." + SERVICE_TYPE, full
        added = theirs.expect("the advert", lambda line: line.get("event") == "added" and line["name"] == full)
        assert added["port"] == 4242, added
        assert ADDRESS_A in added["addresses"], added
        assert added["txt"] == OUR_TXT, added
        ours.request({"op": "unregister", "name": full})
        theirs.expect("the goodbye", lambda line: line.get("event") == "removed" and line["name"] == full)
    finally:
        ours.close()
        theirs.close()


def we_resolve_a_zeroconf_service_and_its_removal(pair, path):
    ours = driver(pair.a, path, "driver A")
    theirs = None
    try:
        ours.request({"op": "browse", "type": SERVICE_TYPE})
        theirs = LineProcess(pair.b, ["/usr/bin/python3", PEER, "register", ADDRESS_B, "zed-peer", "5555"],
                             "zeroconf responder")
        theirs.expect("registered", lambda line: line.get("event") == "registered")
        full = "zed-peer." + SERVICE_TYPE
        resolved = ours.expect("the zeroconf service",
                               lambda line: line.get("event") == "resolved" and line["fullName"] == full)
        assert resolved["port"] == 5555, resolved
        assert resolved["addresses"] == [ADDRESS_B], resolved
        assert resolved["txt"] == [["v", "1"], ["n", "Zed"], ["k", "m"], ["t", "6000"]], resolved
        theirs.send("unregister")
        ours.expect("its removal", lambda line: line.get("event") == "removed" and line["fullName"] == full
                    and line["serviceType"] == SERVICE_TYPE)
    finally:
        ours.close()
        if theirs:
            theirs.close()


# A peer is usually advertising already when the page starts browsing: its adverts were sent
# before we listened, so only the answers to our own queries can tell us of it.
FOUND_SOON = 5  # seconds: the first query goes out at once and is answered within a second


def we_find_a_zeroconf_service_that_was_advertised_before_we_browsed(pair, path):
    for interfaces in ("one", "all"):
        theirs = LineProcess(pair.b, ["/usr/bin/python3", PEER, "register", ADDRESS_B, f"zed-{interfaces}", "5556",
                                      interfaces], f"zeroconf responder on {interfaces} interface(s)")
        ours = None
        try:
            theirs.expect("registered", lambda line: line.get("event") == "registered")
            # Past zeroconf's probes and announcements: nothing of it is on the wire any more.
            time.sleep(3)
            ours = driver(pair.a, path, "driver A")
            full = f"zed-{interfaces}." + SERVICE_TYPE
            ours.request({"op": "browse", "type": SERVICE_TYPE})
            resolved = ours.expect(f"the zeroconf service on {interfaces} interface(s)",
                                   lambda line: line.get("event") == "resolved" and line["fullName"] == full,
                                   within=FOUND_SOON)
            assert resolved["port"] == 5556 and resolved["addresses"] == [ADDRESS_B], resolved
            assert resolved["txt"] == [["v", "1"], ["n", "Zed"], ["k", "m"], ["t", "6000"]], resolved
        finally:
            if ours:
                ours.close()
            theirs.close()


def advertised_and_resolved(advertiser, browser, instance, port, what):
    """The browser browses, then the advertiser registers `instance`: its full name, and the
    browser's resolved event for it."""
    browser.request({"op": "browse", "type": SERVICE_TYPE})
    full = advertiser.request({"op": "register", "instance": instance, "port": port, "txt": OUR_TXT})
    resolved = browser.expect(what, lambda line: line.get("event") == "resolved" and line["fullName"] == full)
    return full, resolved


def two_responders_see_each_other(pair, path):
    advertiser = driver(pair.a, path, "driver A")
    browser = driver(pair.b, path, "driver B")
    try:
        full, resolved = advertised_and_resolved(advertiser, browser, "zarvi-bbbbbbbbbb", 4343,
                                                 "the other responder's advert")
        assert resolved["port"] == 4343, resolved
        assert resolved["txt"] == OUR_TXT, resolved
        addresses = resolved["addresses"]
        assert addresses[0] == ADDRESS_A, resolved
        families = [":" in address for address in addresses]
        assert families == sorted(families), f"IPv4 first: {addresses}"
        assert "fd77::1" in addresses, resolved
        # The advertiser's end: dropping the responder says goodbye for what is still registered.
        advertiser.close()
        browser.expect("the goodbye at exit", lambda line: line.get("event") == "removed" and line["fullName"] == full)
    finally:
        advertiser.close()
        browser.close()


def two_responders_meet_over_ipv6_alone(pair, path):
    advertiser = driver(pair.a, path, "driver A (IPv6)", "--family", "ipv6")
    browser = driver(pair.b, path, "driver B (IPv6)", "--family", "ipv6")
    try:
        full, resolved = advertised_and_resolved(advertiser, browser, "zarvi-cccccccccc", 4444, "the advert over IPv6")
        # The records name both families even though only IPv6 carried them.
        assert resolved["addresses"][0] == ADDRESS_A and "fd77::1" in resolved["addresses"], resolved
        advertiser.request({"op": "unregister", "name": full})
        browser.expect("the goodbye over IPv6", lambda line: line.get("event") == "removed" and line["fullName"] == full)
    finally:
        advertiser.close()
        browser.close()


def two_responders_on_one_host_see_each_other(pair, path):
    advertiser = driver(pair.a, path, "driver A1")
    browser = driver(pair.a, path, "driver A2")
    try:
        _, resolved = advertised_and_resolved(advertiser, browser, "zarvi-dddddddddd", 4545,
                                              "the advert of a process on the same host")
        assert resolved["port"] == 4545 and resolved["addresses"][0] == ADDRESS_A, resolved
    finally:
        advertiser.close()
        browser.close()


# Holds UDP 5353 on IPv4 and IPv6 without address reuse, as a program that keeps the port to itself.
PORT_HOLDER = """
import socket, sys
held = []
for family, address in ((socket.AF_INET, "0.0.0.0"), (socket.AF_INET6, "::")):
    s = socket.socket(family, socket.SOCK_DGRAM)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    s.bind((address, 5353))
    held.append(s)
print('{"event": "holding"}', flush=True)
sys.stdin.read()
"""


def no_socket_says_mdns_unavailable_with_the_system_text(pair, path):
    holder = LineProcess(pair.a, ["/usr/bin/python3", "-c", PORT_HOLDER], "port holder")
    process = None
    try:
        holder.expect("the port held", lambda line: line.get("event") == "holding")
        process = LineProcess(pair.a, [path], "driver without a port")
        line = process.expect("the error", lambda line: line.get("event") in ("error", "ready"))
        assert line == {"event": "error", "text": "mDNS unavailable: Address already in use"}, line
        assert process.process.wait(timeout=WAIT) == 1
    finally:
        if process:
            process.close()
        holder.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        skip("network namespaces need root")
    if find_ip() is None:
        skip("no `ip` (iproute2)")
    if subprocess.run(["/usr/bin/python3", "-c", "import zeroconf"], stderr=subprocess.DEVNULL).returncode != 0:
        skip("python3-zeroconf is not installed (scripts/setup installs it)")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    cases = [zeroconf_sees_our_advert_and_its_goodbye, we_resolve_a_zeroconf_service_and_its_removal,
             we_find_a_zeroconf_service_that_was_advertised_before_we_browsed,
             two_responders_see_each_other, two_responders_meet_over_ipv6_alone,
             two_responders_on_one_host_see_each_other,
             no_socket_says_mdns_unavailable_with_the_system_text]
    run_cases_in_pairs(cases, "zmdns", args.driver)


if __name__ == "__main__":
    main()
