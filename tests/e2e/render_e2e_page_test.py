#!/usr/bin/env python3
"""The real `zarvi --render-server` with job pages that cannot be loaded.

  render_e2e_page_test.py --zarvi PATH [unittest options]

A job whose page cannot be loaded ends at once with "the tool page could not be loaded: {reason}"
and frees the slot for the next job. The server runs with a job time limit far beyond the
client's patience, so a job that waited out its limit instead fails the test on the client's
time-out rather than by a measured delay.
"""

import argparse
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import render_client_test as driver  # noqa: E402
from render_client import RenderClient, RenderFailed, read_endpoint  # noqa: E402
from render_real_server_test import Xvfb  # noqa: E402


class PageThatCannotLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": "3600", "ZARVI_RENDER_IDLE": "0"})
        cls.client = RenderClient(read_endpoint(cls.server.endpoint_path), timeout=driver.PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_ends_the_job_at_once_and_frees_the_slot(self):
        cases = [
            ("text=a\u0000b", "the tool page could not be loaded: its address contains a NUL character"),
            ("\u0000", "the tool page could not be loaded: its address contains a NUL character"),
        ]
        for query, message in cases:
            with self.subTest(query=query):
                with self.assertRaises(RenderFailed) as failed:
                    self.client.render(tool_id="echo-text", query=query)
                self.assertEqual(failed.exception.message, message)
                self.assertEqual(self.client.render(tool_id="echo-text", params={"text": "next"})["bytes"], b"next")


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--zarvi", required=True)
    known, rest = parser.parse_known_args()
    display = Xvfb()
    try:
        driver.SERVER, driver.SERVER_ARGS = known.zarvi, ["--render-server"]
        driver.SERVER_ENV.update({"DISPLAY": display.display, "NO_AT_BRIDGE": "1",
                                  "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
                                  "GDK_BACKEND": "x11"})
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    finally:
        display.stop()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    main()
