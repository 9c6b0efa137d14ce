#!/usr/bin/python3
"""Our mDNS responder beside Debian's avahi-daemon on one host, the way most Linux desktops run:
both on UDP 5353 in namespace A of a veth pair of this test's own (10.77.0.1 and 10.77.0.2).

avahi-daemon runs with a D-Bus system bus of the test's own (DBUS_SYSTEM_BUS_ADDRESS) and in a
mount namespace of its own whose /run is a fresh tmpfs (its pid file and socket sit at fixed paths
there), so nothing of the host's daemon or bus is touched. Every multicast stays inside the pair.
Root only: exits 77 (SKIPPED) elsewhere.

  mdns_avahi_netns_test.py --driver PATH_TO_mdns_driver
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from mdns_netns_test import ADDRESS_A, FOUND_SOON, OUR_TXT, SERVICE_TYPE, WAIT, LineProcess, driver  # noqa: E402
from netns_pair import find_ip, run_cases_in_pairs  # noqa: E402
from netns_run import stop_group  # noqa: E402

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="org.freedesktop.Avahi"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
host-name=avahi-a
domain-name=local
use-ipv4=yes
use-ipv6=yes
allow-interfaces=veth0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no

[reflector]
enable-reflector=no
"""

# A private mount namespace whose /run is a fresh tmpfs: the daemon's fixed paths
# (/run/avahi-daemon/pid and socket) are its own there, whatever the host runs.
AVAHI_IN_OWN_RUN = 'mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && exec avahi-daemon "$@"'


class Host:
    """A's D-Bus system bus and avahi-daemon; processes started with `run` see that bus."""

    def __init__(self, pair):
        self.pair = pair
        self.folder = tempfile.mkdtemp(prefix="zarvi-avahi-")
        self.processes = []
        self.log = os.path.join(self.folder, "avahi.log")
        self.environment = None

    def open(self):
        socket = os.path.join(self.folder, "system_bus")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(socket=socket))
        self.environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={socket}")
        self.bus = self.start(["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}"], in_namespace=False)
        self.wait_for(lambda: os.path.exists(socket), "the bus socket")
        avahi_config = os.path.join(self.folder, "avahi-daemon.conf")
        with open(avahi_config, "w") as out:
            out.write(AVAHI_CONFIG)
        self.daemon = self.start(["unshare", "--mount", "--propagation", "private", "sh", "-c", AVAHI_IN_OWN_RUN,
                                  "avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "-f", avahi_config],
                                 log=self.log)
        # Up once it has taken its name on the bus and said so.
        self.wait_for(lambda: "Server startup complete" in self.daemon_log(), "avahi-daemon's start")

    def daemon_log(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, errors="replace") as log:
            return log.read()

    def wait_for(self, done, what):
        deadline = time.monotonic() + WAIT
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {WAIT} s; avahi said: {self.daemon_log()}")
            time.sleep(0.1)

    def start(self, argv, in_namespace=True, log=None):
        prefix = ["ip", "netns", "exec", self.pair.a] if in_namespace else []
        output = open(log, "w") if log else subprocess.DEVNULL
        process = subprocess.Popen([*prefix, *argv], env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def run(self, argv):
        return subprocess.run(["ip", "netns", "exec", self.pair.a, *argv], env=self.environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)

    def close(self):
        for process in reversed(self.processes):
            stop_group(process, " ".join(process.args[:6]))
        shutil.rmtree(self.folder, ignore_errors=True)


def browse_resolved(host, wanted):
    """avahi-browse's resolved lines (-rpt) for the instances in `wanted`, by instance name, as
    {"address": ..., "port": ..., "txt": [entries as printed]}, asked again until all are there."""
    deadline = time.monotonic() + WAIT
    seen = {}
    while time.monotonic() < deadline:
        result = host.run(["avahi-browse", "-rpt", SERVICE_TYPE.removesuffix(".local.")])
        for line in result.stdout.splitlines():
            fields = line.split(";")
            if fields[0] != "=" or fields[2] != "IPv4" or fields[3] not in wanted:
                continue
            txt = [entry.strip('"') for entry in fields[9].split('" "')] if fields[9] else []
            seen[fields[3]] = {"address": fields[7], "port": int(fields[8]), "txt": txt}
        if all(name in seen for name in wanted):
            return seen
        time.sleep(0.5)
    raise AssertionError(f"avahi-browse did not resolve {wanted} within {WAIT} s; saw {seen}")


def publish(host, instance, port, txt):
    log = os.path.join(host.folder, f"publish-{instance}.log")
    process = host.start(["avahi-publish", "-s", instance, SERVICE_TYPE.removesuffix(".local."), str(port),
                          *[f"{key}={value}" for key, value in txt]], log=log)

    def established():
        with open(log, errors="replace") as out:
            return "Established" in out.read()
    host.wait_for(established, f"avahi-publish's {instance}")
    return process


def our_responder_starts_beside_avahi_and_avahi_sees_our_advert(pair, path):
    host = Host(pair)
    ours = None
    try:
        host.open()
        ours = driver(pair.a, path, "driver beside avahi")  # "ready", not "mDNS unavailable: ..."
        # avahi-browse prints TXT entries in an order of its own: an advert of avahi's own, with
        # the same keys in the same order as ours, shows that order.
        theirs = [["v", "2"], ["n", "Pia"], ["k", "m"], ["t", "7000"]]
        publish(host, "avahi-pia", 4646, theirs)
        full = ours.request({"op": "register", "instance": "zarvi-eeeeeeeeee", "port": 4747, "txt": OUR_TXT})
        assert full == "zarvi-eeeeeeeeee." + SERVICE_TYPE, full
        seen = browse_resolved(host, ["avahi-pia", "zarvi-eeeeeeeeee"])
        printed = seen["avahi-pia"]["txt"]
        order = [[f"{key}={value}" for key, value in theirs].index(entry) for entry in printed]
        assert sorted(order) == [0, 1, 2, 3], printed
        assert seen["zarvi-eeeeeeeeee"]["txt"] == [f"{OUR_TXT[i][0]}={OUR_TXT[i][1]}" for i in order], seen
        assert seen["zarvi-eeeeeeeeee"]["port"] == 4747 and seen["zarvi-eeeeeeeeee"]["address"] == ADDRESS_A, seen
    finally:
        if ours:
            ours.close()
        host.close()


def we_find_an_avahi_service_published_before_we_browsed_and_its_removal(pair, path):
    host = Host(pair)
    ours = None
    try:
        host.open()
        published = publish(host, "avahi-early", 4848, [["v", "1"], ["n", "Avi"], ["k", "d"], ["t", "7100"]])
        # Past its announcements: only the answers to our own queries can tell of it.
        time.sleep(3)
        ours = driver(pair.a, path, "driver beside avahi")
        ours.request({"op": "browse", "type": SERVICE_TYPE})
        full = "avahi-early." + SERVICE_TYPE
        # avahi may answer with its IPv6 address first: the service is reported again once the
        # IPv4 address is known too.
        resolved = ours.expect("avahi's service with its IPv4 address",
                               lambda line: line.get("event") == "resolved" and line["fullName"] == full
                               and ADDRESS_A in line["addresses"], within=FOUND_SOON)
        assert resolved["port"] == 4848, resolved
        assert resolved["addresses"][0] == ADDRESS_A, resolved
        assert resolved["txt"] == [["v", "1"], ["n", "Avi"], ["k", "d"], ["t", "7100"]], resolved
        stop_group(published, "avahi-publish")
        ours.expect("its removal", lambda line: line.get("event") == "removed" and line["fullName"] == full)
    finally:
        if ours:
            ours.close()
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("SKIPPED: network and mount namespaces need root", flush=True)
        sys.exit(77)
    if find_ip() is None:
        print("SKIPPED: no `ip` (iproute2)", flush=True)
        sys.exit(77)
    for program in ("avahi-daemon", "avahi-browse", "avahi-publish", "dbus-daemon", "unshare"):
        if shutil.which(program) is None:
            print(f"SKIPPED: no {program} (scripts/setup installs it)", flush=True)
            sys.exit(77)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    cases = [our_responder_starts_beside_avahi_and_avahi_sees_our_advert,
             we_find_an_avahi_service_published_before_we_browsed_and_its_removal]
    run_cases_in_pairs(cases, "zavahi", args.driver)


if __name__ == "__main__":
    main()
