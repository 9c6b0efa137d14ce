#!/usr/bin/env python3
"""Runs our Noise implementation (noise_driver) against Debian's python3-dissononce: the XX
handshake both ways, equal handshake hashes, transport messages in both directions, and the
failures the driver must report.

  noise_peer_test.py --driver PATH [unittest options]

Exits 77 (skipped) when dissononce is not installed.
"""

import argparse
import importlib.util
import os
import struct
import subprocess
import sys
import unittest

# Only a missing dissononce skips; with it installed, any failure to import from it is a failure.
if importlib.util.find_spec("dissononce") is None:
    print("SKIPPED: python3-dissononce is not installed")
    sys.exit(77)
from dissononce.cipher.chachapoly import ChaChaPolyCipher  # noqa: E402
from dissononce.dh.x25519.x25519 import X25519DH  # noqa: E402
from dissononce.hash.blake2s import Blake2sHash  # noqa: E402
from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern  # noqa: E402
from dissononce.processing.impl.cipherstate import CipherState  # noqa: E402
from dissononce.processing.impl.handshakestate import HandshakeState  # noqa: E402
from dissononce.processing.impl.symmetricstate import SymmetricState  # noqa: E402

DRIVER = None
PROLOGUE = b"zarvi noise peer test"
# A bound on waiting for the driver, never a measure.
PATIENCE = 60
MAX_MESSAGE = 65535


class Driver:
    def __init__(self, role):
        self.process = subprocess.Popen([DRIVER, role, PROLOGUE.hex()], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.static = self.expect(b"K")

    def send(self, kind, body=b""):
        self.process.stdin.write(struct.pack(">I", len(body) + 1) + kind + body)
        self.process.stdin.flush()

    def receive(self):
        header = self.process.stdout.read(4)
        if len(header) != 4:
            raise AssertionError("the driver closed its output")
        (length,) = struct.unpack(">I", header)
        body = self.process.stdout.read(length)
        return body[:1], body[1:]

    def expect(self, kind):
        got, body = self.receive()
        if got != kind:
            raise AssertionError(f"expected {kind!r}, got {got!r}: {body!r}")
        return body

    def expect_error(self):
        return self.expect(b"E").decode()

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=PATIENCE)
        self.process.stdout.close()
        return code


def peer(initiator):
    dh = X25519DH()
    keys = dh.generate_keypair()
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)
    state.initialize(XXHandshakePattern(), initiator, PROLOGUE, s=keys)
    return state, keys


def write(state):
    buffer = bytearray()
    result = state.write_message(b"", buffer)
    return bytes(buffer), result


def handshake(test, we_initiate):
    """Runs the three messages; gives the driver, the peer's two cipher states (send, receive)."""
    driver = Driver("initiator" if we_initiate else "responder")
    test.addCleanup(driver.close)
    state, keys = peer(initiator=not we_initiate)
    if we_initiate:
        state.read_message(driver.expect(b"h"), bytearray())
        message2, _ = write(state)
        driver.send(b"h", message2)
        ciphers = state.read_message(driver.expect(b"h"), bytearray())
        receive, send = ciphers
    else:
        message1, _ = write(state)
        driver.send(b"h", message1)
        state.read_message(driver.expect(b"h"), bytearray())
        message3, ciphers = write(state)
        driver.send(b"h", message3)
        send, receive = ciphers
    summary = driver.expect(b"H")
    test.assertEqual(summary[:32], state.symmetricstate.get_handshake_hash())
    test.assertEqual(summary[32:], keys.public.data)
    test.assertEqual(state.rs.data, driver.static)
    return driver, send, receive


class Handshake(unittest.TestCase):
    def test_both_ways_with_equal_hashes_and_messages_both_directions(self):
        for we_initiate in (True, False):
            with self.subTest(we_initiate=we_initiate):
                driver, send, receive = handshake(self, we_initiate)
                for text in (b"\x01hello", b"", b"\x03" + bytes(range(256)) * 40):
                    driver.send(b"m", send.encrypt_with_ad(b"", text))
                    self.assertEqual(receive.decrypt_with_ad(b"", driver.expect(b"M")), b"echo:" + text)

    def test_too_short_handshake_messages_are_refused(self):
        driver = Driver("responder")
        self.addCleanup(driver.close)
        driver.send(b"h", bytes(31))
        self.assertEqual(driver.expect_error(), "hs1: message too short")

        driver = Driver("initiator")
        self.addCleanup(driver.close)
        state, _ = peer(initiator=False)
        state.read_message(driver.expect(b"h"), bytearray())
        message2, _ = write(state)
        driver.send(b"h", message2[:80])
        self.assertEqual(driver.expect_error(), "hs2: message too short")

    def test_a_tampered_static_key_in_message_3_is_refused(self):
        driver = Driver("responder")
        self.addCleanup(driver.close)
        state, _ = peer(initiator=True)
        message1, _ = write(state)
        driver.send(b"h", message1)
        state.read_message(driver.expect(b"h"), bytearray())
        message3, _ = write(state)
        driver.send(b"h", bytes([message3[0] ^ 1]) + message3[1:])
        self.assertEqual(driver.expect_error(), "hs3: decryption failed: wrong tag")


class Transport(unittest.TestCase):
    def setUp(self):
        self.driver, self.send, self.receive = handshake(self, we_initiate=True)

    def echo(self, message):
        self.driver.send(b"m", message)
        return self.receive.decrypt_with_ad(b"", self.driver.expect(b"M"))

    def test_a_wrong_tag_is_refused_and_uses_up_no_nonce(self):
        message = self.send.encrypt_with_ad(b"", b"\x02presence")
        self.driver.send(b"m", message[:-1] + bytes([message[-1] ^ 1]))
        self.assertEqual(self.driver.expect_error(), "decryption failed: wrong tag")
        self.assertEqual(self.echo(message), b"echo:\x02presence")

    def test_a_message_out_of_order_is_refused(self):
        first = self.send.encrypt_with_ad(b"", b"\x01first")
        second = self.send.encrypt_with_ad(b"", b"\x01second")
        self.driver.send(b"m", second)
        self.assertEqual(self.driver.expect_error(), "decryption failed: wrong tag")
        self.assertEqual(self.echo(first), b"echo:\x01first")
        self.assertEqual(self.echo(second), b"echo:\x01second")

    def test_too_short_messages_are_refused(self):
        for length in (0, 1, 15):
            with self.subTest(length=length):
                self.driver.send(b"m", bytes(length))
                self.assertEqual(self.driver.expect_error(), "message too short")

    def test_payload_length_is_limited_by_the_message_limit(self):
        self.driver.send(b"x", struct.pack(">I", MAX_MESSAGE - 16))
        message = self.driver.expect(b"M")
        self.assertEqual(len(message), MAX_MESSAGE)
        self.assertEqual(self.receive.decrypt_with_ad(b"", message), b"\x5a" * (MAX_MESSAGE - 16))
        self.driver.send(b"x", struct.pack(">I", MAX_MESSAGE - 15))
        self.assertEqual(self.driver.expect_error(), "message too long")
        # A too-long payload uses up no nonce either.
        self.assertEqual(self.echo(self.send.encrypt_with_ad(b"", b"\x01after")), b"echo:\x01after")


def main():
    global DRIVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    DRIVER = args.driver
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
