"""The test CA and the server certificate, made with the openssl program in the state folder.

Both keys stay in the state folder (0700); only the CA certificate is copied into the namespace's
ssl folder, as the one certificate it trusts.
"""

import os
import subprocess

CA_CERT = "ca.pem"
CA_KEY = "ca.key"
SERVER_CERT = "server.pem"
SERVER_KEY = "server.key"

_CONFIG = """\
[req]
distinguished_name = dn
prompt = no

[dn]
CN = {common_name}

[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
subjectAltName = {alt_names}
"""


def _openssl(*args):
    result = subprocess.run(["openssl", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def _write_config(path, common_name, names, addresses):
    alt_names = ", ".join([f"DNS:{n}" for n in names] + [f"IP:{a}" for a in addresses])
    with open(path, "w") as config:
        config.write(_CONFIG.format(common_name=common_name, alt_names=alt_names))


def make_certificates(state_dir, names, addresses):
    """Writes ca.pem/ca.key and server.pem/server.key into state_dir; returns the CA cert path."""
    ca_config = os.path.join(state_dir, "ca.cnf")
    server_config = os.path.join(state_dir, "server.cnf")
    _write_config(ca_config, "Zarvi Test CA", names, addresses)
    _write_config(server_config, names[0], names, addresses)
    ca_cert, ca_key = os.path.join(state_dir, CA_CERT), os.path.join(state_dir, CA_KEY)
    cert, key = os.path.join(state_dir, SERVER_CERT), os.path.join(state_dir, SERVER_KEY)
    csr = os.path.join(state_dir, "server.csr")
    old_umask = os.umask(0o077)
    try:
        _openssl("req", "-x509", "-config", ca_config, "-extensions", "ca_ext",
                 "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", ca_key, "-out", ca_cert, "-days", "7")
        _openssl("req", "-new", "-config", server_config,
                 "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", key, "-out", csr)
        serial = "0x" + os.urandom(16).hex()
        _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-set_serial", serial,
                 "-extfile", server_config, "-extensions", "server_ext", "-days", "7", "-out", cert)
    finally:
        os.umask(old_umask)
    os.chmod(ca_cert, 0o644)
    os.chmod(cert, 0o644)
    return ca_cert


def subject_hash(cert_path):
    """The name under which OpenSSL looks the certificate up in a certs folder (without ".0")."""
    return _openssl("x509", "-hash", "-noout", "-in", cert_path).decode().strip()
