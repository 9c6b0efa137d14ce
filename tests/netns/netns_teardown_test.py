#!/usr/bin/env python3
"""netns_run.py seen from outside: exit status passed through, and nothing left behind, whether the
command succeeds, fails, overstays its time, leaves a daemon or the runner is ended by SIGTERM.

  netns_teardown_test.py [unittest options]

Exits 77 when the runner reports SKIPPED here.
"""

import os
import shutil
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "netns_run.py")
PATIENCE = 120  # bounds each wait for the runner; nothing here measures time

# The command reports what the teardown must remove: namespace name, state folder, its own pid.
REPORT = ("import os; print(os.environ['ZARVI_NETNS_NAME'], os.environ['ZARVI_NETNS_STATE'], "
          "os.getpid(), flush=True)")


def start_runner(script, *options):
    return subprocess.Popen([sys.executable, RUNNER, *options, "--", sys.executable, "-c", script],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def namespaces():
    listing = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE, text=True, check=True)
    return {line.split()[0] for line in listing.stdout.splitlines() if line.strip()}


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for our purposes: it holds no namespace and no socket.
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


def processes_naming(text):
    """Live processes whose command line holds text (the servers get the state folder)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if text.encode() in cmdline.read() and alive(int(entry)):
                    found.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, NotADirectoryError, ValueError):
            pass
    return found


class Teardown(unittest.TestCase):
    def assert_gone(self, name, state, *pids):
        self.assertNotIn(name, namespaces())
        self.assertFalse(os.path.exists(os.path.join("/etc/netns", name)))
        for pid in pids:
            self.assertFalse(alive(pid), f"process {pid} outlived the run")
        self.assertEqual(processes_naming(state), [], "the servers outlived the run")

    def run_to_end(self, script, *options):
        runner = start_runner(script, *options)
        out, err = runner.communicate(timeout=PATIENCE)
        name, state, pid = out.split()[:3]
        return runner.returncode, name, state, int(pid), err

    def test_success_removes_everything(self):
        status, name, state, pid, _ = self.run_to_end(REPORT)
        self.assertEqual(status, 0)
        self.assert_gone(name, state, pid)
        self.assertFalse(os.path.exists(state))

    def test_failure_passes_the_status_through_and_keeps_the_state(self):
        status, name, state, pid, err = self.run_to_end(REPORT + "; raise SystemExit(3)")
        try:
            self.assertEqual(status, 3)
            self.assert_gone(name, state, pid)
            self.assertIn(f"netns_run: state kept in {state}", err)
            self.assertTrue(os.path.exists(os.path.join(state, "requests.log")))
        finally:
            shutil.rmtree(state, ignore_errors=True)

    def test_keep_keeps_the_state_of_a_success(self):
        status, name, state, pid, _ = self.run_to_end(REPORT, "--keep")
        try:
            self.assertEqual(status, 0)
            self.assert_gone(name, state, pid)
            self.assertTrue(os.path.isdir(state))
        finally:
            shutil.rmtree(state, ignore_errors=True)

    def test_timeout_ends_the_command(self):
        status, name, state, pid, err = self.run_to_end(REPORT + "; import time; time.sleep(600)",
                                                        "--timeout", "1")
        try:
            self.assertEqual(status, 124)
            self.assert_gone(name, state, pid)
        finally:
            shutil.rmtree(state, ignore_errors=True)

    def test_a_daemon_left_by_the_command_is_ended(self):
        script = ("import os, subprocess, sys; "
                  "d = subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(600)'], "
                  "start_new_session=True); "
                  "print(os.environ['ZARVI_NETNS_NAME'], os.environ['ZARVI_NETNS_STATE'], d.pid, "
                  "flush=True)")
        status, name, state, daemon, err = self.run_to_end(script)
        self.assertEqual(status, 0)
        self.assert_gone(name, state, daemon)
        self.assertIn("ending processes left in the namespace", err)

    def test_sigterm_tears_down(self):
        runner = start_runner(REPORT + "; import time; time.sleep(600)")
        try:
            name, state, pid = runner.stdout.readline().split()
            runner.send_signal(signal.SIGTERM)
            _, err = runner.communicate(timeout=PATIENCE)
        finally:
            if runner.poll() is None:
                runner.kill()
        try:
            self.assertEqual(runner.returncode, 128 + signal.SIGTERM)
            self.assertIn("interrupted by SIGTERM", err)
            self.assert_gone(name, state, int(pid))
        finally:
            shutil.rmtree(state, ignore_errors=True)


def runner_skips():
    probe = subprocess.run([sys.executable, RUNNER, "--", "true"], stdout=subprocess.PIPE, text=True)
    if probe.returncode == 77:
        print(probe.stdout.strip())
        return True
    return False


if __name__ == "__main__":
    if runner_skips():
        sys.exit(77)
    unittest.main(verbosity=2)
