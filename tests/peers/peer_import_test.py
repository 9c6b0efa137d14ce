#!/usr/bin/env python3
"""The peer tests skip only when python3-dissononce is missing: with a dissononce that is there but
cannot give what a peer imports, each fails and shows the import error.

  peer_import_test.py
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
HOLLOW = os.path.join(HERE, "..", "fixtures", "peers", "hollow_dissononce")
PEER_TESTS = ["native_peer_test.py", "noise_peer_test.py"]
SKIPPED = 77


class PeerImportTest(unittest.TestCase):
    def test_a_dissononce_that_cannot_be_imported_fails_the_peer_test(self):
        for script in PEER_TESTS:
            with self.subTest(script=script):
                done = subprocess.run([sys.executable, os.path.join(HERE, script), "--driver", "/nonexistent"],
                                      env=dict(os.environ, PYTHONPATH=HOLLOW), capture_output=True, text=True,
                                      timeout=60, check=False)
                self.assertNotEqual(done.returncode, SKIPPED, done.stdout)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn("ModuleNotFoundError: No module named 'dissononce.", done.stderr)


if __name__ == "__main__":
    unittest.main()
