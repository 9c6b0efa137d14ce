#!/usr/bin/env python3
"""Runs one command inside a fresh network namespace holding the test network of netns_network.py.

  netns_run.py [--state-dir DIR] [--keep] [--timeout SECONDS] -- COMMAND ARGS...

Creates a namespace of its own, puts the table's addresses on its loopback interface, gives it its
own hosts file, resolv.conf (the stub DNS server) and ssl folder (trusting the test CA and nothing
else), starts netns_servers.py inside it, waits until every listener is up and runs COMMAND inside
it with

  ZARVI_NETNS_STATE  the state folder (logs of the servers, certificates)
  ZARVI_NETNS_CA     the test CA certificate
  ZARVI_NETNS_NAME   the namespace's name

and without proxy or CA-bundle variables. Exits with COMMAND's status (128 + N when a signal N ended
it, 124 when --timeout passed). Always tears down what it made: its processes, the namespace,
/etc/netns/<name>, and the state folder unless --keep or a failure (it then says where the folder
is). SIGINT and SIGTERM tear down too. Exits 77 with "SKIPPED: reason" when it cannot run here.
"""

import argparse
import os
import secrets
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netns_certs  # noqa: E402
import netns_network as net  # noqa: E402

SKIP_STATUS = 77
TIMEOUT_STATUS = 124
ETC_NETNS = "/etc/netns"
SERVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "netns_servers.py")
# Generous: it bounds a wait for an event (the servers' "ready"), it does not measure anything.
READY_PATIENCE = 60
STOP_PATIENCE = 10
# The namespace has no route to any proxy, and the system store inside it is the test CA alone.
DROPPED_ENVIRONMENT = ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy",
                       "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "FTP_PROXY",
                       "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE")
ENABLE_IPV6 = """\
import os
for name in ("all", "default", "lo"):
    with open(f"/proc/sys/net/ipv6/conf/{name}/disable_ipv6", "w") as switch:
        switch.write("0")
"""


class Skipped(Exception):
    pass


class SetupFailed(Exception):
    pass


class Interrupted(Exception):
    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def say(message):
    print(f"netns_run: {message}", file=sys.stderr, flush=True)


def find_ip():
    for candidate in (shutil.which("ip"), "/usr/sbin/ip", "/sbin/ip"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def run_checked(argv, what):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise SetupFailed(f"{what}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode()


def stop_group(process, what):
    """Ends a process we started in its own process group, and the group with it."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(STOP_PATIENCE)
            return
        except subprocess.TimeoutExpired:
            say(f"{what} (pid {process.pid}) did not end on {sig.name}")


class Run:
    def __init__(self, args, ip):
        self.args, self.ip = args, ip
        self.name = f"zarvi-{os.getpid()}-{secrets.token_hex(2)}"
        self.state_dir = None
        self.state_dir_created = False
        self.namespace_added = False
        self.etc_root_created = False
        self.etc_dir = None
        self.servers = None
        self.command = None
        self.failed = False

    # -- set-up --------------------------------------------------------------------------------

    def make_state_dir(self):
        if self.args.state_dir:
            path = os.path.abspath(self.args.state_dir)
            if os.path.exists(path):
                if os.listdir(path):
                    raise SetupFailed(f"state folder {path} is not empty")
            else:
                os.mkdir(path, 0o700)
                self.state_dir_created = True
            self.state_dir = path
        else:
            self.state_dir = tempfile.mkdtemp(prefix="zarvi-netns-")
            self.state_dir_created = True

    def add_namespace(self):
        self.namespace_added = True  # from here on teardown deletes it, even if `ip` is interrupted
        result = subprocess.run([self.ip, "netns", "add", self.name], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            self.namespace_added = False
            raise Skipped("cannot create a network namespace: "
                          + result.stderr.decode(errors="replace").strip())
        run_checked([self.ip, "-n", self.name, "link", "set", "lo", "up"], "bring lo up")
        if not os.path.isdir("/proc/sys/net/ipv6"):
            raise Skipped("this kernel has no IPv6")
        run_checked(self.exec_argv([sys.executable, "-c", ENABLE_IPV6]), "enable IPv6")
        commands = []
        for address in net.namespace_addresses():
            if net.is_ipv6(address):
                # nodad: a tentative address cannot be bound until duplicate detection ends.
                commands.append(f"addr add {address}/128 dev lo nodad\n")
            else:
                commands.append(f"addr add {address}/32 dev lo\n")
        result = subprocess.run([self.ip, "-n", self.name, "-batch", "-"], input="".join(commands),
                                text=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise SetupFailed(f"add the addresses: {result.stderr.strip()}")

    def write_etc(self, ca_cert):
        path = os.path.join(ETC_NETNS, self.name)
        while self.etc_dir is None:
            try:
                os.mkdir(ETC_NETNS, 0o755)
                self.etc_root_created = True
            except FileExistsError:
                pass
            try:
                os.mkdir(path, 0o755)
                self.etc_dir = path
            except FileNotFoundError:
                pass  # a run that made /etc/netns removed it just now: make it again
        write_file(os.path.join(path, "hosts"), net.hosts_file())
        write_file(os.path.join(path, "resolv.conf"), net.resolv_conf())
        # `ip netns exec` only replaces files that exist in /etc; without one, glibc's default
        # order (dns, then files) still stays inside the namespace.
        if os.path.isfile("/etc/nsswitch.conf"):
            with open("/etc/nsswitch.conf") as system:
                write_file(os.path.join(path, "nsswitch.conf"), net.nsswitch_conf(system.read()))
        ssl_dir = os.path.join(path, "ssl")
        certs = os.path.join(ssl_dir, "certs")
        os.makedirs(certs, 0o755)
        os.mkdir(os.path.join(ssl_dir, "private"), 0o700)
        shutil.copyfile(ca_cert, os.path.join(certs, "ca-certificates.crt"))
        os.symlink("ca-certificates.crt",
                   os.path.join(certs, netns_certs.subject_hash(ca_cert) + ".0"))
        system_config = "/etc/ssl/openssl.cnf"
        if os.path.isfile(system_config):
            shutil.copyfile(system_config, os.path.join(ssl_dir, "openssl.cnf"))
        else:
            write_file(os.path.join(ssl_dir, "openssl.cnf"), "")

    def exec_argv(self, argv):
        return [self.ip, "netns", "exec", self.name, *argv]

    def start_servers(self):
        self.servers = subprocess.Popen(
            self.exec_argv([sys.executable, SERVERS, "--state-dir", self.state_dir]),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + READY_PATIENCE
        with selectors.DefaultSelector() as selector:
            selector.register(self.servers.stdout, selectors.EVENT_READ)
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise SetupFailed("the servers did not get ready")
                if selector.select(left):
                    line = self.servers.stdout.readline()
                    if line == b"ready\n":
                        return
                    if not line:
                        raise SetupFailed("the servers ended before they were ready")

    # -- the run -------------------------------------------------------------------------------

    def execute(self):
        self.make_state_dir()
        ca_cert = netns_certs.make_certificates(self.state_dir, net.certificate_names(),
                                                net.certificate_addresses())
        self.add_namespace()
        self.write_etc(ca_cert)
        self.start_servers()
        environment = {k: v for k, v in os.environ.items() if k not in DROPPED_ENVIRONMENT}
        environment.update({"ZARVI_NETNS_STATE": self.state_dir, "ZARVI_NETNS_CA": ca_cert,
                            "ZARVI_NETNS_NAME": self.name})
        # Its own process group, so that teardown can end whatever the command started.
        self.command = subprocess.Popen(self.exec_argv(self.args.command), env=environment,
                                        start_new_session=True)
        try:
            status = self.command.wait(self.args.timeout)
        except subprocess.TimeoutExpired:
            say(f"the command did not end within {self.args.timeout} s")
            return TIMEOUT_STATUS
        return 128 - status if status < 0 else status

    # -- teardown ------------------------------------------------------------------------------

    def teardown(self):
        stop_group(self.command, "the command")
        stop_group(self.servers, "the servers")
        if self.servers is not None:
            self.servers.stdout.close()
        if self.namespace_added:
            self.end_strays()
            result = subprocess.run([self.ip, "netns", "delete", self.name],
                                    stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if result.returncode != 0:
                say(f"could not delete namespace {self.name}: {result.stderr.decode().strip()}")
        if self.etc_dir is not None:
            shutil.rmtree(self.etc_dir, ignore_errors=True)
        if self.etc_root_created:
            try:
                os.rmdir(ETC_NETNS)
            except OSError:
                pass  # another run's folder is in it
        self.remove_state()

    def end_strays(self):
        """Processes that the command left in the namespace outside its process group (a daemon
        that made its own session): they can only descend from this run, and would keep the
        namespace alive."""
        listing = subprocess.run([self.ip, "netns", "pids", self.name], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        pids = [int(p) for p in listing.stdout.split()]
        if not pids:
            return
        say(f"ending processes left in the namespace: {' '.join(map(str, pids))}")
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def remove_state(self):
        if self.state_dir is None:
            return
        if self.args.keep or self.failed:
            say(f"state kept in {self.state_dir}")
            return
        if self.state_dir_created:
            shutil.rmtree(self.state_dir, ignore_errors=True)
            return
        for entry in os.listdir(self.state_dir):
            path = os.path.join(self.state_dir, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)


def write_file(path, text):
    with open(path, "w") as file:
        file.write(text)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        usage="netns_run.py [--state-dir DIR] [--keep] [--timeout SECONDS] -- COMMAND ARGS...")
    parser.add_argument("--state-dir", help="state folder (default: a new temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the state folder")
    parser.add_argument("--timeout", type=float, default=None,
                        help="end the command after this many seconds")
    if "--" not in argv:
        parser.error("missing -- COMMAND")
    split = argv.index("--")
    args = parser.parse_args(argv[:split])
    args.command = argv[split + 1:]
    if not args.command:
        parser.error("missing COMMAND after --")
    return args


def main(argv):
    args = parse_arguments(argv)
    if os.geteuid() != 0:
        print("SKIPPED: network namespaces need root", flush=True)
        return SKIP_STATUS
    ip = find_ip()
    if ip is None:
        print("SKIPPED: the ip program (iproute2) is missing", flush=True)
        return SKIP_STATUS
    if shutil.which("openssl") is None:
        print("SKIPPED: the openssl program is missing", flush=True)
        return SKIP_STATUS

    def interrupt(signum, _frame):
        raise Interrupted(signum)

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupt)
    run = Run(args, ip)
    status = 1
    try:
        status = run.execute()
    except Skipped as reason:
        print(f"SKIPPED: {reason}", flush=True)
        status = SKIP_STATUS
    except SetupFailed as error:
        say(str(error))
    except Interrupted as interruption:
        say(f"interrupted by {interruption}; tearing down")
        status = 128 + interruption.signum
    except Exception:
        traceback.print_exc()
    finally:
        # A second signal must not cut the teardown short.
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        run.failed = status not in (0, SKIP_STATUS)
        run.teardown()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
