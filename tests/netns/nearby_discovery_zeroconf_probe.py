#!/usr/bin/python3
"""Resolves one advert with Debian's python3-zeroconf, an mDNS implementation that is not ours.

  nearby_discovery_zeroconf_probe.py FULL_NAME [SECONDS]

Prints one JSON line: {"port": N, "addresses": [...], "txt": [[key, value], ...]} with the TXT
entries in the order they stand in the record (values as text, or null for a key without "="),
or {"error": "..."} when the service did not resolve in time. Exits 0 either way.
"""

import json
import sys

from zeroconf import IPVersion, ServiceInfo, Zeroconf

SERVICE_TYPE = "_zarvi._tcp.local."


def txt_entries(raw):
    entries, at = [], 0
    while at < len(raw):
        length = raw[at]
        entry = raw[at + 1:at + 1 + length]
        at += 1 + length
        if not entry:
            continue
        key, sep, value = entry.partition(b"=")
        entries.append([key.decode(errors="replace"), value.decode(errors="replace") if sep else None])
    return entries


def main():
    full_name = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    zc = Zeroconf(ip_version=IPVersion.V4Only)
    try:
        info = ServiceInfo(SERVICE_TYPE, full_name)
        if not info.request(zc, int(seconds * 1000)):
            print(json.dumps({"error": f"{full_name} did not resolve"}), flush=True)
            return 0
        print(json.dumps({"port": info.port, "addresses": info.parsed_addresses(),
                          "txt": txt_entries(info.text or b"")}), flush=True)
    finally:
        zc.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
