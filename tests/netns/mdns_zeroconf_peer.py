#!/usr/bin/python3
"""python3-zeroconf as an independent mDNS peer, run inside a test namespace by mdns_netns_test.py.

  mdns_zeroconf_peer.py browse ADDRESS
      prints {"event":"added",...} with the resolved service (TXT entries in record order) and
      {"event":"removed","name":...}; ends when standard input closes.
  mdns_zeroconf_peer.py register ADDRESS INSTANCE PORT [all]
      registers INSTANCE._zarvi._tcp.local. on ADDRESS (zeroconf needs explicit addresses), prints
      {"event":"registered"}; the line "unregister" withdraws it ({"event":"unregistered"}); ends
      when standard input closes. With "all", zeroconf listens and answers on every interface
      (InterfaceChoice.All) rather than on ADDRESS's alone.
"""
import json
import queue
import socket
import sys
import threading

from zeroconf import InterfaceChoice, IPVersion, ServiceBrowser, ServiceInfo, ServiceStateChange, Zeroconf

SERVICE_TYPE = "_zarvi._tcp.local."


def say(value):
    print(json.dumps(value), flush=True)


def txt_in_order(raw):
    entries, i = [], 0
    while raw and i < len(raw):
        length = raw[i]
        text = raw[i + 1:i + 1 + length].decode("utf-8", "replace")
        i += 1 + length
        key, _, value = text.partition("=")
        entries.append([key, value])
    return entries


def browse(zc):
    changes = queue.Queue()

    def on_change(zeroconf, service_type, name, state_change):
        changes.put((name, state_change))

    ServiceBrowser(zc, SERVICE_TYPE, handlers=[on_change])
    stdin_closed = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stdin_closed.set()), daemon=True).start()
    while not stdin_closed.is_set():
        try:
            name, state_change = changes.get(timeout=0.2)
        except queue.Empty:
            continue
        if state_change is ServiceStateChange.Removed:
            say({"event": "removed", "name": name})
            continue
        info = zc.get_service_info(SERVICE_TYPE, name, timeout=5000)
        if info is None:
            say({"event": "unresolved", "name": name})
            continue
        say({"event": "added", "name": name, "port": info.port,
             "addresses": info.parsed_addresses(), "txt": txt_in_order(info.text)})


def register(zc, address, instance, port):
    info = ServiceInfo(SERVICE_TYPE, f"{instance}.{SERVICE_TYPE}", port=port,
                       addresses=[socket.inet_aton(address)], server=f"{instance}.local.",
                       properties={"v": "1", "n": "Zed", "k": "m", "t": "6000"})
    zc.register_service(info)
    say({"event": "registered"})
    for line in sys.stdin:
        if line.strip() == "unregister":
            zc.unregister_service(info)
            say({"event": "unregistered"})


def main():
    mode, address = sys.argv[1], sys.argv[2]
    every_interface = sys.argv[5:6] == ["all"]
    zc = Zeroconf(interfaces=InterfaceChoice.All if every_interface else [address], ip_version=IPVersion.V4Only)
    try:
        if mode == "browse":
            browse(zc)
        else:
            register(zc, address, sys.argv[3], int(sys.argv[4]))
    finally:
        zc.close()


if __name__ == "__main__":
    main()
