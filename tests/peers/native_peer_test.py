#!/usr/bin/env python3
"""Runs the native sessions of one device (native_session_driver) against the independent peer in
native_peer.py: the handshake both ways, lanes and their inbox, back-pressure, the session cap, the
sweep of un-adopted sessions and the ends of a session.

  native_peer_test.py --driver PATH [unittest options]

Exits 77 (skipped) when python3-dissononce is not installed.
"""

import argparse
import base64
import importlib.util
import json
import os
import re
import socket
import struct
import subprocess
import sys
import time
import unittest

# Only a missing dissononce skips; with it installed, any failure to import the peer is a failure.
if importlib.util.find_spec("dissononce") is None:
    print("SKIPPED: python3-dissononce is not installed")
    sys.exit(77)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import native_peer as peer  # noqa: E402

DRIVER = None
# A bound on waiting for an event, never a measure.
PATIENCE = 60
SESSION_ID = re.compile(r"ns-(\d+)-(\d+)")
# Both directions a session can be opened in: our connect to the Python responder, and the Python
# initiator into our listener.
DIRECTIONS = ("outbound", "inbound")


def b64(data):
    return base64.b64encode(data).decode()


def message(lane, data):
    return {"lane": lane, "data": b64(data)}


def eventually(probe, what):
    """Asks probe until it gives something other than None; fails after PATIENCE seconds."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        got = probe()
        if got is not None:
            return got
        time.sleep(0.01)
    raise AssertionError(f"{what} never happened")


class Device:
    def __init__(self, *arguments):
        self.process = subprocess.Popen([DRIVER, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")
        first = self.process.stdout.readline().split()
        assert first and first[0] == "port", first
        self.port = int(first[1])

    def call(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def ok(self, line):
        reply = self.call(line)
        if "ok" not in reply:
            raise AssertionError(f"{line}: {reply}")
        return reply["ok"]

    def error(self, line):
        reply = self.call(line)
        if "error" not in reply:
            raise AssertionError(f"{line}: expected an error, got {reply}")
        return reply["error"]

    def wait_for_inbound(self, count):
        def listed():
            sessions = self.ok("poll")
            return sessions if len(sessions) >= count else None
        return eventually(listed, f"{count} inbound sessions")

    def wait_for_death(self, session_id):
        """Waits until the session's pump has ended. Each probe that finds it alive sends the peer
        a presence message, which the peer is free to ignore."""
        eventually(lambda: True if self.call(f"send {session_id} presence").get("error") == "session closed"
                   else None, f"the end of {session_id}")

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=PATIENCE)
        self.process.stdout.close()
        # A driver that crashed on its way out (sanitizer reports included) fails the test.
        if code != 0:
            raise AssertionError(f"the driver ended with {code}")


def queues_of(local_port, remote_port):
    """(bytes sent and not yet acknowledged, bytes received and not yet read by the owner) of the
    loopback socket local_port -> remote_port, as the kernel lists them."""
    with open("/proc/net/tcp") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            local, remote = int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16)
            if (local, remote) == (local_port, remote_port):
                sent, received = fields[4].split(":")
                return int(sent, 16), int(received, 16)
    raise AssertionError(f"no socket {local_port} -> {remote_port}")


class DeviceTest(unittest.TestCase):
    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.responder = peer.Responder()
        self.addCleanup(self.responder.close)

    def connect(self):
        """Our connect to the Python responder: gives the reply and the peer's session."""
        reply = self.device.ok(f"connect 127.0.0.1 {self.responder.port}")
        session = self.responder.next_session()
        self.addCleanup(session.close)
        return reply, session

    def initiate(self):
        session = peer.initiate(("127.0.0.1", self.device.port))
        self.addCleanup(session.close)
        return session

    def accept(self):
        """The Python initiator into our listener; the session is adopted, as the page would."""
        session = self.initiate()
        [listed] = self.device.wait_for_inbound(1)
        self.assertTrue(self.device.ok(f"adopt {listed['sessionId']}"))
        return listed, session

    def open_session(self, direction):
        reply, session = self.connect() if direction == "outbound" else self.accept()
        return reply["sessionId"], session


class Handshake(DeviceTest):
    def test_our_connect_shows_the_responders_plate(self):
        reply, session = self.connect()
        self.assertEqual(list(reply), ["sessionId", "plateHex"])
        self.assertRegex(reply["sessionId"], SESSION_ID)
        self.assertRegex(session.plate, r"^[0-9a-f]{64}$")
        self.assertEqual(reply["plateHex"], session.plate)
        self.assertEqual(self.device.ok(f"plate {reply['sessionId']}"), session.plate)
        # Our own connects are adopted: never listed as inbound.
        self.assertEqual(self.device.ok("poll"), [])

    def test_the_initiator_into_our_listener_is_listed_with_its_plate_until_adopted(self):
        session = self.initiate()
        [listed] = self.device.wait_for_inbound(1)
        self.assertEqual(list(listed), ["sessionId", "plateHex"])
        self.assertEqual(listed["plateHex"], session.plate)
        self.assertEqual(self.device.ok(f"plate {listed['sessionId']}"), session.plate)
        self.assertEqual(self.device.ok("poll"), [listed])
        self.assertTrue(self.device.ok(f"adopt {listed['sessionId']}"))
        self.assertEqual(self.device.ok("poll"), [])
        self.assertFalse(self.device.ok("adopt ns-0-999"))

    def test_two_connections_show_different_plates(self):
        first, _ = self.connect()
        second, _ = self.connect()
        self.assertNotEqual(first["plateHex"], second["plateHex"])
        self.assertNotEqual(first["sessionId"], second["sessionId"])


    def test_a_broken_commitment_is_cut_off_and_registers_nothing(self):
        address = ("127.0.0.1", self.device.port)
        for length in (31, 33, 5000):
            with self.subTest(commitment_length=length):
                with socket.create_connection(address, timeout=peer.PATIENCE) as sock:
                    sock.sendall(peer.frame(bytes(length)))
                    with self.assertRaises(peer.ConnectionEnded):
                        peer.read_exactly(sock, 1)
        with self.subTest("commits to one key, authenticates another"):
            cheat = peer.initiate(address, commitment=peer.X25519DH().generate_keypair().public.data)
            self.addCleanup(cheat.close)
            self.assertEqual(cheat.wait_for_end(), [])
        self.assertEqual(self.device.ok("size"), 0)
        self.assertEqual(self.device.ok("poll"), [])

    def test_a_17th_handshake_at_once_is_closed_until_one_ends(self):
        address = ("127.0.0.1", self.device.port)
        # Sixteen connections that never send their commitment, each holding a handshake.
        silent = [socket.create_connection(address, timeout=peer.PATIENCE) for _ in range(16)]
        for sock in silent:
            self.addCleanup(sock.close)
        # Accepted after them (the accept loop takes connections in order), so refused.
        with self.assertRaises(peer.ConnectionEnded):
            peer.initiate(address)
        silent[0].close()

        def try_again():
            try:
                return peer.initiate(address)
            except peer.ConnectionEnded:
                return None
        session = eventually(try_again, "a handshake after one ended")
        self.addCleanup(session.close)
        [listed] = self.device.wait_for_inbound(1)
        self.assertEqual(listed["plateHex"], session.plate)


class Lanes(DeviceTest):
    def test_received_messages_reliable_lanes_first_then_presence(self):
        cases = [
            ([(peer.OPS, b"o"), (peer.PRESENCE, b"p1"), (peer.BEAM, b"b"), (peer.PRESENCE, b"p2")],
             [message("ops", b"o"), message("beam", b"b"), message("presence", b"p1"),
              message("presence", b"p2")]),
            ([(peer.BEAM, b""), (peer.OPS, bytes(range(256)))],
             [{"lane": "beam", "data": ""}, message("ops", bytes(range(256)))]),
            ([(peer.PRESENCE, b"p%d" % i) for i in range(300)],
             [message("presence", b"p%d" % i) for i in range(44, 300)]),
        ]
        for direction in DIRECTIONS:
            for sent, expected in cases:
                with self.subTest(direction=direction, sent=len(sent)):
                    session_id, session = self.open_session(direction)
                    session.send_many(sent)
                    # The end of the stream after the messages: once the pump has met it, every
                    # message before it is filed.
                    session.finish_sending()
                    self.device.wait_for_death(session_id)
                    self.assertEqual(self.device.ok(f"recv {session_id}"), expected)
                    self.assertEqual(self.device.ok(f"recv {session_id}"), [])

    def test_our_messages_arrive_with_their_lane_byte(self):
        cases = [
            ("ops", "QUJD", (peer.OPS, b"ABC")),
            ("presence", "QQ==", (peer.PRESENCE, b"A")),
            ("beam", "", (peer.BEAM, b"")),
            ("beam", b64(bytes(range(256)) * 255), (peer.BEAM, bytes(range(256)) * 255)),
        ]
        for direction in DIRECTIONS:
            session_id, session = self.open_session(direction)
            for lane, data, expected in cases:
                with self.subTest(direction=direction, lane=lane, data=data[:8]):
                    self.assertIsNone(self.device.ok(f"send {session_id} {lane} {data}".rstrip()))
                    self.assertEqual(session.receive(), expected)

    def test_a_full_reliable_queue_holds_the_rest_back_until_received(self):
        session_id, session = self.open_session("inbound")
        # Frames of one size, so that the bytes left unread say how many frames the pump took.
        session.send_many([(peer.OPS, b"%04d" % i) for i in range(1030)])
        frame_size = 4 + 1 + 4 + 16
        driver_port, peer_port = session.sock.getpeername()[1], session.sock.getsockname()[1]

        def pump_waits():
            # Once the driver's side has acknowledged every byte, what it leaves unread only
            # shrinks: the pump files 1,024, reads the 1,025th and waits for room, 5 frames unread.
            unacknowledged, _ = queues_of(peer_port, driver_port)
            _, unread = queues_of(driver_port, peer_port)
            return True if unacknowledged == 0 and unread == 5 * frame_size else None
        eventually(pump_waits, "the pump waiting with 1,024 messages filed")
        self.assertEqual(self.device.ok(f"recv {session_id}"),
                         [message("ops", b"%04d" % i) for i in range(1024)])
        rest = []

        def the_rest():
            rest.extend(self.device.ok(f"recv {session_id}"))
            return True if len(rest) >= 6 else None
        eventually(the_rest, "the remaining 6 messages")
        self.assertEqual(rest, [message("ops", b"%04d" % i) for i in range(1024, 1030)])

    def test_a_frame_that_cannot_be_opened_kills_the_session_and_keeps_what_came_before(self):
        def tampered(session):
            sealed = bytearray(session.seal(b"\x01tampered"))
            sealed[-1] ^= 1
            return peer.frame(bytes(sealed))
        cases = {
            "lane byte 0": lambda session: peer.frame(session.seal(b"\x00no lane")),
            "lane byte 4": lambda session: peer.frame(session.seal(b"\x04no lane")),
            "no lane byte": lambda session: peer.frame(session.seal(b"")),
            "wrong tag": tampered,
            "shorter than a tag": lambda session: peer.frame(bytes(15)),
            "length 0": lambda session: struct.pack(">I", 0),
            "length 81,921": lambda session: struct.pack(">I", peer.MAX_TRANSPORT_FRAME + 1),
        }
        for name, bad_frame in cases.items():
            with self.subTest(name):
                session_id, session = self.open_session("outbound")
                session.send(peer.OPS, b"before")
                peer.send_all(session.sock, bad_frame(session))
                self.device.wait_for_death(session_id)
                self.assertEqual(self.device.ok(f"recv {session_id}"), [message("ops", b"before")])
                self.assertEqual(self.device.error(f"send {session_id} ops QQ=="), "session closed")
                self.device.ok(f"close {session_id}")

    def test_the_largest_payload_passes_both_ways(self):
        largest = bytes(range(256)) * 255 + bytes(range(238))
        self.assertEqual(len(largest), 65_518)
        session_id, session = self.open_session("inbound")
        self.assertIsNone(self.device.ok(f"send {session_id} beam {b64(largest)}"))
        self.assertEqual(session.receive(), (peer.BEAM, largest))
        self.assertTrue(self.device.error(f"send {session_id} beam {b64(largest + b'!')}")
                        .startswith("noise encrypt: "))
        # Nothing was sent for the refused one: the next message opens with the next nonce.
        self.assertIsNone(self.device.ok(f"send {session_id} ops QQ=="))
        self.assertEqual(session.receive(), (peer.OPS, b"A"))

        session.send(peer.OPS, largest)
        session.finish_sending()
        self.device.wait_for_death(session_id)
        self.assertEqual(self.device.ok(f"recv {session_id}"), [message("ops", largest)])


class Ends(DeviceTest):
    def test_close_ends_the_connection_and_forgets_the_session(self):
        for direction in DIRECTIONS:
            with self.subTest(direction=direction):
                session_id, session = self.open_session(direction)
                self.assertIsNone(self.device.ok(f"close {session_id}"))
                self.assertEqual(session.wait_for_end(), [])
                self.assertIsNone(self.device.ok(f"plate {session_id}"))
                self.assertEqual(self.device.error(f"recv {session_id}"), "no such session")
                self.assertEqual(self.device.error(f"send {session_id} ops QQ=="), "no such session")
                self.assertFalse(self.device.ok(f"adopt {session_id}"))
                self.assertIsNone(self.device.ok(f"close {session_id}"))
                self.assertEqual(self.device.ok("size"), 0)

    def test_a_peer_that_closes_leaves_a_dead_session_with_its_queue(self):
        session_id, session = self.open_session("outbound")
        session.send_many([(peer.BEAM, b"last words"), (peer.PRESENCE, b"gone")])
        session.finish_sending()
        self.device.wait_for_death(session_id)
        session.close()
        self.assertEqual(self.device.error(f"send {session_id} ops QQ=="), "session closed")
        self.assertEqual(self.device.ok(f"recv {session_id}"),
                         [message("beam", b"last words"), message("presence", b"gone")])
        # Dead, yet registered until closed.
        self.assertEqual(self.device.ok("size"), 1)
        self.assertEqual(self.device.ok(f"plate {session_id}"), session.plate)


class FailedWrite(unittest.TestCase):
    def test_a_write_that_fails_ends_the_session_and_keeps_the_record(self):
        # A short write time-out, so that a peer that stops reading makes a send fail soon.
        device = Device("200")
        self.addCleanup(device.close)
        responder = peer.Responder()
        self.addCleanup(responder.close)
        reply = device.ok(f"connect 127.0.0.1 {responder.port}")
        session_id = reply["sessionId"]
        session = responder.next_session()
        self.addCleanup(session.close)

        # The peer reads nothing: once both socket buffers are full, a send runs out of time.
        chunk = b64(bytes(65_518))
        failure = eventually(lambda: device.call(f"send {session_id} beam {chunk}").get("error"),
                             "a send that fails")
        self.assertNotIn(failure, ("session closed", "no such session"))
        self.assertEqual(device.error(f"send {session_id} ops QQ=="), "session closed")
        # The connection was shut down: after what was buffered, the peer reads its end.
        session.wait_for_end()
        self.assertEqual(device.ok("size"), 1)
        self.assertEqual(device.ok(f"plate {session_id}"), session.plate)
        self.assertEqual(device.ok(f"recv {session_id}"), [])


class Registry(DeviceTest):
    CLOCK = 1_700_000_000_000

    def test_the_65th_session_is_refused_until_one_is_closed(self):
        self.device.ok(f"clock {self.CLOCK}")
        replies = [self.connect()[0] for _ in range(64)]
        self.assertEqual([reply["sessionId"] for reply in replies],
                         [f"ns-{self.CLOCK}-{n}" for n in range(64)])
        self.assertEqual(self.device.ok("size"), 64)

        # Our connect: the handshake finishes, the registration is refused and the peer cut off.
        self.assertEqual(self.device.error(f"connect 127.0.0.1 {self.responder.port}"),
                         "too many native sessions")
        refused = self.responder.next_session()
        self.addCleanup(refused.close)
        self.assertEqual(refused.wait_for_end(), [])
        # An initiator into our listener: cut off the same way, with nothing listed.
        self.assertEqual(self.initiate().wait_for_end(), [])
        self.assertEqual(self.device.ok("size"), 64)
        self.assertEqual(self.device.ok("poll"), [])

        self.assertIsNone(self.device.ok(f"close {replies[0]['sessionId']}"))
        self.assertEqual(self.device.ok("size"), 63)
        reply, _ = self.connect()
        # The counter went on through both refused registrations.
        self.assertEqual(reply["sessionId"], f"ns-{self.CLOCK}-66")
        self.assertEqual(self.device.ok("size"), 64)

    def test_unadopted_sessions_are_swept_after_30_seconds(self):
        self.device.ok(f"clock {self.CLOCK}")
        adopted_id, _ = self.open_session("inbound")
        waiting = self.initiate()
        listed = self.device.wait_for_inbound(1)
        self.assertEqual([entry["plateHex"] for entry in listed], [waiting.plate])
        self.assertTrue(listed[0]["sessionId"].startswith(f"ns-{self.CLOCK}-"))

        self.device.ok(f"clock {self.CLOCK + 30_000}")
        self.assertEqual(self.device.ok("poll"), listed)
        self.device.ok(f"clock {self.CLOCK + 30_001}")
        self.assertEqual(self.device.ok("poll"), [])
        self.assertEqual(waiting.wait_for_end(), [])
        self.assertIsNone(self.device.ok(f"plate {listed[0]['sessionId']}"))
        # The adopted one, as old, stays.
        self.assertEqual(self.device.ok("size"), 1)
        self.assertIsNotNone(self.device.ok(f"plate {adopted_id}"))


def main():
    global DRIVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    DRIVER = args.driver
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
