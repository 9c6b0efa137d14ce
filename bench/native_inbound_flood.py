#!/usr/bin/python3
"""Resident memory of a device whose native listener a peer floods: the peer opens SESSIONS inbound
sessions that nobody adopts and sends FRAMES frames of 65,518 bytes on each, as fast as the device
reads them. Prints the device's resident memory before, at its highest during, and after the flood.

    bench/native_inbound_flood.py build/default/tests/peers/native_session_driver [SESSIONS [FRAMES]]

Runs against the line-oriented session driver of the peer tests, with the independent Python peer
(tests/peers/native_peer.py, python3-dissononce) as the flood.
"""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers"))
import native_peer as peer  # noqa: E402

PAYLOAD = bytes(65_518)


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def flood(port, frames, sessions_out):
    try:
        session = peer.initiate(("127.0.0.1", port))
    except (peer.ConnectionEnded, OSError):
        return
    sessions_out.append(session)
    # A write that waits this long has met the device's back-pressure, or the device closed it.
    session.sock.settimeout(3)
    for _ in range(frames):
        try:
            session.sock.sendall(peer.frame(session.seal(bytes([peer.OPS]) + PAYLOAD)))
        except OSError:
            return


def main():
    driver = sys.argv[1]
    sessions = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 1024
    device = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(device.stdout.readline().split()[1])
    time.sleep(0.5)
    before = resident_mib(device.pid)

    opened = []
    threads = [threading.Thread(target=flood, args=(port, frames, opened)) for _ in range(sessions)]
    highest = before
    for thread in threads:
        thread.start()
    while any(thread.is_alive() for thread in threads):
        highest = max(highest, resident_mib(device.pid))
        time.sleep(0.05)
    time.sleep(1)
    after = resident_mib(device.pid)
    device.stdin.write("poll\n")
    device.stdin.flush()
    waiting = device.stdout.readline().count("sessionId")
    print(f"sessions opened {sessions}, frames each {frames}, waiting for adoption {waiting}")
    print(f"resident MiB: before {before:.1f}, highest {highest:.1f}, after {after:.1f}")
    for session in opened:
        session.close()
    device.stdin.close()
    device.wait(timeout=60)


if __name__ == "__main__":
    main()
