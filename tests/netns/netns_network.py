"""The test network: every address, name and listener of the namespace, in one place.

netns_run.py puts the addresses on the namespace's loopback interface and writes the hosts file and
the certificate from these tables; netns_servers.py listens and answers by them; tests import them
instead of repeating literals. To extend the network, add rows here.

The public addresses lie outside every range that the address policy counts as private (198.20.0.0/16
is just past the 198.18.0.0/15 benchmarking block; 2a00:5a00::/32 is ordinary global unicast). The
counting listeners stand for private and loopback targets that a guarded client must never reach.
"""

PUBLIC_V4 = "198.20.0.10"
OTHER_PUBLIC_V4 = "198.20.0.11"
PUBLIC_V6 = "2a00:5a00::10"
DNS_SERVER = "198.20.0.53"
DNS_PORT = 53
PRIVATE_V4 = "10.0.0.5"
PRIVATE_V6 = "fd00::5"
NAT64_PRIVATE = "64:ff9b::a00:5"

HTTPS_PORT = 443
OTHER_HTTPS_PORT = 8443
HTTP_PORT = 80

# HTTPS servers with the test CA's certificate: (address, port).
HTTPS_LISTENERS = [
    (PUBLIC_V4, HTTPS_PORT),
    (OTHER_PUBLIC_V4, HTTPS_PORT),
    (PUBLIC_V6, HTTPS_PORT),
    (PUBLIC_V4, OTHER_HTTPS_PORT),  # same host, another origin
]

# The same routes over plain HTTP: (address, port).
HTTP_LISTENERS = [
    (PUBLIC_V4, HTTP_PORT),
    (OTHER_PUBLIC_V4, HTTP_PORT),
    (PUBLIC_V6, HTTP_PORT),
]

# Plain TCP listeners that log each accepted connection to connections.log and close it at once:
# (address, port, what the address stands for).
COUNTING_LISTENERS = [
    (PRIVATE_V4, HTTPS_PORT, "private 10.0.0.0/8"),
    ("192.168.7.7", HTTPS_PORT, "private 192.168.0.0/16"),
    ("172.16.0.1", HTTPS_PORT, "private 172.16.0.0/12"),
    ("100.64.0.1", HTTPS_PORT, "shared address space 100.64.0.0/10"),
    ("198.18.0.1", HTTPS_PORT, "benchmarking 198.18.0.0/15"),
    ("127.0.0.1", HTTPS_PORT, "loopback"),
    ("169.254.169.254", HTTPS_PORT, "link-local (cloud metadata)"),
    ("::1", HTTPS_PORT, "IPv6 loopback"),
    (PRIVATE_V6, HTTPS_PORT, "IPv6 unique local fc00::/7"),
    ("2001:db8::1", HTTPS_PORT, "IPv6 documentation 2001:db8::/32"),
    # IPv6 forms that carry 10.0.0.5. On a real network a NAT64 gateway or 6to4 relay would carry
    # the connection to 10.0.0.5; here each form is an address of its own, so a connection shows.
    (NAT64_PRIVATE, HTTPS_PORT, "NAT64 64:ff9b::/96 form of 10.0.0.5"),
    ("2002:a00:5::1", HTTPS_PORT, "6to4 2002::/16 form of 10.0.0.5"),
    ("::a00:5", HTTPS_PORT, "IPv4-compatible ::/96 form of 10.0.0.5"),
    ("64:ff9b:1::a00:5", HTTPS_PORT, "local-use NAT64 64:ff9b:1::/48"),
]

# The namespace's /etc/hosts beyond the localhost lines: name -> address.
HOSTS = {
    "public.test": PUBLIC_V4,
    "other.test": OTHER_PUBLIC_V4,
    "public6.test": PUBLIC_V6,
    "private-host.test": PRIVATE_V4,
    # site_fetch: one site with its www. name and a subdomain (another site), all on one server.
    "site.test": PUBLIC_V4,
    "www.site.test": PUBLIC_V4,
    "sub.site.test": PUBLIC_V4,
}

# Names answered only by the stub DNS server (never in the hosts file): name -> [(type, address)].
# A name with no record of the asked type gets NOERROR with an empty answer; a name not in this
# table gets NXDOMAIN.
DNS_RECORDS = {
    "dns.test": [("A", PUBLIC_V4)],
    "twopublic.test": [("A", PUBLIC_V4), ("A", OTHER_PUBLIC_V4)],
    "rebind.test": [("A", PUBLIC_V4), ("A", PRIVATE_V4)],
    "private.test": [("A", PRIVATE_V4)],
    "v6private.test": [("AAAA", PRIVATE_V6)],
    "nat64private.test": [("AAAA", NAT64_PRIVATE)],
    "dual.test": [("A", PUBLIC_V4), ("AAAA", PUBLIC_V6)],
}

# Addresses that exist in a fresh namespace once lo is up.
_BUILT_IN = {"127.0.0.1", "::1"}


def is_ipv6(address):
    return ":" in address


def namespace_addresses():
    """Every address to add to the namespace's lo, each once, in table order."""
    wanted = [a for a, _ in HTTPS_LISTENERS + HTTP_LISTENERS] + [DNS_SERVER]
    wanted += [a for a, _, _ in COUNTING_LISTENERS]
    seen, result = set(_BUILT_IN), []
    for address in wanted:
        if address not in seen:
            seen.add(address)
            result.append(address)
    return result


def certificate_names():
    """DNS names the server certificate covers: every test name."""
    return list(HOSTS) + list(DNS_RECORDS)


def certificate_addresses():
    """IP addresses the server certificate covers: every HTTPS listener address."""
    return list(dict.fromkeys(a for a, _ in HTTPS_LISTENERS))


def hosts_file():
    lines = ["127.0.0.1\tlocalhost", "::1\tlocalhost ip6-localhost ip6-loopback"]
    lines += [f"{address}\t{name}" for name, address in HOSTS.items()]
    return "\n".join(lines) + "\n"


def nsswitch_conf(system_text):
    """The system's nsswitch.conf with host names looked up in the hosts file, then by DNS, and by
    nothing else (a resolver daemon or cache would answer from outside the namespace)."""
    lines = [line for line in system_text.splitlines() if not line.lstrip().startswith("hosts:")]
    return "\n".join(lines + ["hosts:          files dns"]) + "\n"


def resolv_conf():
    # One try with a short timeout: a lost answer shows as a failed lookup, not as a repeated query.
    return f"nameserver {DNS_SERVER}\noptions timeout:2 attempts:1\n"
