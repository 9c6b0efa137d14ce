#!/usr/bin/env python3
"""Runs the nearby exchange of one device (nearby_exchange_driver) against the independent peer in
nearby_peer.py: good and bad frames into its listener, and its invites answered by the peer.

  nearby_peer_test.py --driver PATH [unittest options]
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nearby_peer as peer  # noqa: E402

DRIVER = None
# A bound on waiting for an event, never a measure.
PATIENCE = 60


class Device:
    def __init__(self):
        self.process = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")
        first = self.process.stdout.readline().split()
        assert first[0] == "port", first
        self.port = int(first[1])

    def call(self, **request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def invites(self):
        return self.call(op="poll")["ok"]["invites"]

    def wait_for_invites(self, count):
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            invites = self.invites()
            if len(invites) >= count:
                return invites
            time.sleep(0.01)
        raise AssertionError("the invite never arrived")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=PATIENCE)
        self.process.stdout.close()


class IntoTheListener(unittest.TestCase):
    """The peer invites; the device queues, answers or closes without a word."""

    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)

    def test_reply_reaches_the_peer(self):
        token = 'peer "token" \\ \t é 😀 /'
        with peer.connect(self.device.port) as sock:
            sock.sendall(peer.frame(peer.invite(token, "nonce-reply")))
            [listed] = self.device.wait_for_invites(1)
            self.assertEqual(listed["fromName"], "Someone")
            self.assertEqual(listed["token"], token)
            self.assertEqual(len(listed["exchangeId"]), 12)
            self.assertEqual(self.device.call(op="reply", exchangeId=listed["exchangeId"], token="ok \u0001"),
                             {"ok": None})
            body = peer.read_frame(sock)
        # Byte for byte as the exchange writes it, and read back by a general JSON reader.
        self.assertEqual(body, b'{"v":1,"kind":"reply","token":"ok \\u0001"}')
        self.assertEqual(json.loads(body), {"v": 1, "kind": "reply", "token": "ok \u0001"})
        self.assertEqual(self.device.invites(), [])

    def test_decline_reaches_the_peer(self):
        with peer.connect(self.device.port) as sock:
            sock.sendall(peer.frame(peer.invite("t", "nonce-decline")))
            [listed] = self.device.wait_for_invites(1)
            self.device.call(op="decline", exchangeId=listed["exchangeId"])
            self.assertEqual(peer.read_frame(sock), b'{"v":1,"kind":"decline"}')

    def test_array_form_and_unlisted_keys_are_taken(self):
        now = int(time.time() * 1000)
        bodies = [
            json.dumps([1, "invite", "array", now, "nonce-array"]).encode(),
            json.dumps({"nonce": "nonce-extra", "extra": {"deep": [[[]]]}, "exp": now, "v": 1,
                        "token": "extra", "kind": "invite", "more": None}).encode(),
        ]
        sockets = []
        for body in bodies:
            sock = peer.connect(self.device.port)
            sockets.append(sock)
            sock.sendall(peer.frame(body))
        invites = self.device.wait_for_invites(2)
        self.assertEqual(sorted(i["token"] for i in invites), ["array", "extra"])
        for listed in invites:
            self.device.call(op="decline", exchangeId=listed["exchangeId"])
        for sock in sockets:
            self.assertEqual(peer.read_frame(sock), b'{"v":1,"kind":"decline"}')
            sock.close()

    def test_bad_frames_are_closed_without_a_word(self):
        now = int(time.time() * 1000)
        bad = [
            b"\x00\x00\x00\x00",
            struct.pack(">I", peer.FRAME_LIMIT + 1),
            peer.frame(b"not json"),
            peer.frame(peer.reply("t")),
            peer.frame(peer.decline()),
            peer.frame(b'{"v":1,"kind":"invite","token":"a","token":"b","exp":%d,"nonce":"dup"}' % now),
            peer.frame(b'{"v":1.0,"kind":"invite","token":"a","exp":%d,"nonce":"float"}' % now),
            peer.frame(peer.message(v=2, kind="invite", token="t", exp=now, nonce="v2")),
            peer.frame(peer.message(v=1, kind="invite", token="t", exp=now - 30001, nonce="late")),
            peer.frame(peer.message(v=1, kind="invite", token="t", exp=now + 200000, nonce="early")),
            peer.frame(peer.message(v=1, kind="invite", token="t" * 16385, exp=now, nonce="big")),
            peer.frame(peer.message(v=1, kind="invite", token="", exp=now, nonce="empty")),
            peer.frame(peer.message(v=1, kind="invite", token="t", exp=now, nonce="n" * 129)),
            peer.frame(b'{"v":1,"kind":"invite","token":"\xc3","exp":%d,"nonce":"utf8"}' % now),
        ]
        for data in bad:
            with peer.connect(self.device.port) as sock:
                sock.sendall(data)
                self.assertIsNone(peer.read_frame(sock), data[:60])
        self.assertEqual(self.device.invites(), [])

    def test_a_nonce_is_queued_once(self):
        body = peer.frame(peer.invite("t", "nonce-once"))
        with peer.connect(self.device.port) as first:
            first.sendall(body)
            [listed] = self.device.wait_for_invites(1)
            self.device.call(op="decline", exchangeId=listed["exchangeId"])
            self.assertEqual(peer.read_frame(first), b'{"v":1,"kind":"decline"}')
        with peer.connect(self.device.port) as again:
            again.sendall(body)
            self.assertIsNone(peer.read_frame(again))


class OutOfTheDevice(unittest.TestCase):
    """The device invites; the peer reads its invite and answers."""

    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.listener = peer.Listener()
        self.addCleanup(self.listener.close)

    def invite_answered_with(self, answer_bytes, token="device token é \"q\""):
        seen = {}

        def serve():
            conn = self.listener.accept()
            with conn:
                body = peer.read_frame(conn)
                seen["raw"] = body
                seen["message"] = json.loads(body)
                if answer_bytes is not None:
                    conn.sendall(answer_bytes)

        thread = threading.Thread(target=serve)
        thread.start()
        result = self.device.call(op="invite", port=self.listener.port, token=token)
        thread.join(PATIENCE)
        return result, seen

    def test_the_invite_as_written_and_a_reply(self):
        before = int(time.time() * 1000)
        result, seen = self.invite_answered_with(peer.frame(peer.reply("peer token 😀")))
        self.assertEqual(result, {"ok": "peer token 😀"})
        sent = seen["message"]
        self.assertEqual(list(sent), ["v", "kind", "token", "exp", "nonce"])
        self.assertEqual((sent["v"], sent["kind"], sent["token"]), (1, "invite", 'device token é "q"'))
        self.assertEqual(len(sent["nonce"]), 16)
        self.assertTrue(set(sent["nonce"]) <= set("abcdefghijklmnopqrstuvwxyz234567"))
        self.assertGreaterEqual(sent["exp"], before + 120000)
        self.assertIn('"token":"device token é \\"q\\""'.encode(), seen["raw"])

    def test_answers_and_their_messages(self):
        cases = [
            (peer.frame(peer.decline()), {"error": "They declined."}),
            (peer.frame(peer.invite("t", "n")), {"error": "That device answered with the wrong message."}),
            (peer.frame(peer.reply("")), {"error": "token out of range"}),
            (peer.frame(b'{"v":1,"kind":"reply"}'), {"error": "missing token"}),
            (peer.frame(b"[1,2"), {"error": "unparseable message"}),
            (peer.frame(peer.message(v=3, kind="reply", token="t")), {"error": "unsupported message version"}),
            (peer.frame(peer.message(v=1, kind="maybe")), {"error": "unknown message kind"}),
            (b"\x00\x00\x00\x00", {"error": "No answer from that device."}),
            (struct.pack(">I", 10) + b"short", {"error": "No answer from that device."}),
            (None, {"error": "No answer from that device."}),
        ]
        for answer_bytes, expected in cases:
            result, _ = self.invite_answered_with(answer_bytes)
            self.assertEqual(result, expected, answer_bytes)


def main():
    global DRIVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    DRIVER = args.driver
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
