#!/usr/bin/python3
"""A throwaway FTP server for the upload tests: one user, one home folder, a
free port on 127.0.0.1 printed on stdout. Optional explicit TLS with a
self-signed certificate made on the spot, and a data channel that stops
reading after a number of bytes (a stalled server)."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(path):
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    with open(path, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls-cert", help="write a self-signed certificate here and require TLS")
    parser.add_argument("--log", help="append one line per connection and per received file")
    parser.add_argument("--stall-after", type=int, default=0,
                        help="stop reading a data connection after this many bytes")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")

    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler

        make_certificate(args.tls_cert)
        handler = type("Handler", (TLS_FTPHandler,), {})
        handler.certfile = args.tls_cert
        handler.tls_control_required = True
        handler.tls_data_required = True
        # pyftpdlib's data channel resets TLS 1.3 handshakes that resume the
        # control channel's session.
        from OpenSSL import SSL

        handler.ssl_options = SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | SSL.OP_NO_TLSv1_3
    else:
        handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # a wrong password answers at once

    if args.log:
        log = open(args.log, "a", buffering=1, encoding="utf-8")

        def on_connect(self):
            log.write("CONNECT\n")

        def on_file_received(self, path):
            log.write("RECEIVED %s %s\n" % ("TEXT" if self._current_type == "a" else "BINARY", path))

        handler.on_connect = on_connect
        handler.on_file_received = on_file_received

    if args.stall_after > 0:
        limit = args.stall_after

        class StallingDTPHandler(DTPHandler):
            def handle_read(self):
                super().handle_read()
                if self.tot_bytes_received >= limit:
                    self.del_channel()  # the socket stays open but is never read again

            handle_read_event = handle_read

        handler.dtp_handler = StallingDTPHandler

    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    sys.stdout.close()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
