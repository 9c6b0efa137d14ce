"""An independent peer of the native transport, written from its wire format alone, on Debian's
python3-dissononce.

On the wire, every frame is a 4-byte big-endian length N and N bytes of body. The initiator first
sends, in plain, a frame whose body is its fresh 32-byte static X25519 public key (the commitment).
Both sides then run Noise_XX_25519_ChaChaPoly_BLAKE2s with the commitment as prologue and empty
payloads, one handshake message per frame; the responder checks that the static key the initiator
authenticated is the one it committed to. After that, every frame holds one Noise transport message
whose plaintext is a lane byte (1 ops, 2 presence, 3 beam) followed by the payload. Both sides show
the handshake hash as the plate: lower-case hex.

Importing this module raises ImportError when dissononce is missing.
"""

import queue
import socket
import struct
import threading

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.blake2s import Blake2sHash
from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState

OPS, PRESENCE, BEAM = 1, 2, 3
LANE_NAMES = {OPS: "ops", PRESENCE: "presence", BEAM: "beam"}
MAX_HANDSHAKE_FRAME = 4096
MAX_TRANSPORT_FRAME = 81920
COMMITMENT_LENGTH = 32
# A bound on waiting for the other side, never a measure.
PATIENCE = 60


class ConnectionEnded(Exception):
    """The other side closed or reset the connection."""


class HandshakeRefused(Exception):
    """The other side broke the handshake rules."""


def frame(body):
    return struct.pack(">I", len(body)) + body


def send_all(sock, data):
    try:
        sock.sendall(data)
    except (ConnectionResetError, BrokenPipeError) as reset:
        raise ConnectionEnded(str(reset)) from reset


def read_exactly(sock, length):
    data = bytearray()
    while len(data) < length:
        try:
            chunk = sock.recv(length - len(data))
        except (ConnectionResetError, BrokenPipeError) as reset:
            raise ConnectionEnded(str(reset)) from reset
        if not chunk:
            raise ConnectionEnded("end of stream")
        data += chunk
    return bytes(data)


def read_frame(sock, limit):
    (length,) = struct.unpack(">I", read_exactly(sock, 4))
    if length == 0 or length > limit:
        raise HandshakeRefused(f"frame length {length} out of range")
    return read_exactly(sock, length)


def _handshake_state(initiator, prologue, static):
    dh = X25519DH()
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), Blake2sHash()), dh)
    state.initialize(XXHandshakePattern(), initiator, prologue, s=static)
    return state


def _write_handshake(sock, state):
    buffer = bytearray()
    ciphers = state.write_message(b"", buffer)
    send_all(sock, frame(bytes(buffer)))
    return ciphers


def _read_handshake(sock, state):
    return state.read_message(read_frame(sock, MAX_HANDSHAKE_FRAME), bytearray())


class Session:
    """One side of a finished handshake: sends and receives lane messages."""

    def __init__(self, sock, send_cipher, receive_cipher, handshake_hash):
        self.sock = sock
        self._send = send_cipher
        self._receive = receive_cipher
        self.handshake_hash = handshake_hash
        self.plate = handshake_hash.hex()

    def seal(self, plaintext):
        return self._send.encrypt_with_ad(b"", plaintext)

    def send_plaintext(self, plaintext):
        send_all(self.sock, frame(self.seal(plaintext)))

    def send(self, lane, payload=b""):
        self.send_plaintext(bytes([lane]) + payload)

    def send_many(self, messages):
        """Sends (lane, payload) pairs in one write, so that they all are on their way at once."""
        send_all(self.sock, b"".join(frame(self.seal(bytes([lane]) + payload)) for lane, payload in messages))

    def receive(self):
        """The next (lane byte, payload); ConnectionEnded when the other side closed."""
        plaintext = self._receive.decrypt_with_ad(b"", read_frame(self.sock, MAX_TRANSPORT_FRAME))
        if not plaintext:
            raise HandshakeRefused("empty transport plaintext")
        return plaintext[0], plaintext[1:]

    def wait_for_end(self):
        """Waits until the other side ends the connection; gives what arrived before."""
        received = []
        try:
            while True:
                received.append(self.receive())
        except ConnectionEnded:
            return received

    def finish_sending(self):
        """Half-closes: the other side reads the end of the stream after everything sent so far."""
        self.sock.shutdown(socket.SHUT_WR)

    def close(self):
        self.sock.close()


def initiate(address, commitment=None):
    """Connects to a native listener at (host, port) and runs the initiator's side. A commitment
    given here is sent (and used as prologue) in place of the static key's, as a cheat would."""
    sock = socket.create_connection(address, timeout=PATIENCE)
    try:
        static = X25519DH().generate_keypair()
        commitment = static.public.data if commitment is None else commitment
        send_all(sock, frame(commitment))
        state = _handshake_state(True, commitment, static)
        _write_handshake(sock, state)
        _read_handshake(sock, state)
        send, receive = _write_handshake(sock, state)
        return Session(sock, send, receive, state.symmetricstate.get_handshake_hash())
    except BaseException:
        sock.close()
        raise


def respond(sock):
    """Runs the responder's side on an accepted connection."""
    commitment = read_frame(sock, MAX_HANDSHAKE_FRAME)
    if len(commitment) != COMMITMENT_LENGTH:
        raise HandshakeRefused("invalid static commitment")
    state = _handshake_state(False, commitment, X25519DH().generate_keypair())
    _read_handshake(sock, state)
    _write_handshake(sock, state)
    receive, send = _read_handshake(sock, state)
    if state.rs is None or state.rs.data != commitment:
        raise HandshakeRefused("static commitment mismatch")
    return Session(sock, send, receive, state.symmetricstate.get_handshake_hash())


class Responder:
    """A native listener on loopback: every accepted connection runs the responder's side on a
    thread of its own; finished sessions (or the exception that ended a handshake) are queued."""

    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._results = queue.Queue()
        threading.Thread(target=self._accept_loop, daemon=True).start()

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            sock.settimeout(PATIENCE)
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, sock):
        try:
            self._results.put(respond(sock))
        except Exception as failure:  # handed to the test that waits for it
            sock.close()
            self._results.put(failure)

    def next_session(self):
        result = self._results.get(timeout=PATIENCE)
        if isinstance(result, Exception):
            raise result
        return result

    def close(self):
        self._listener.close()
