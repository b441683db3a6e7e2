#!/usr/bin/python3
"""A pyftpdlib server on loopback for the FTP tests.

Usage: ftp_server.py [--bind=ADDRESS] [--pass-log=FILE] [--latin1] ROOT USER PASSWORD
                     [BYTES_PER_SECOND]
Listens on a free port of 127.0.0.1 (or ADDRESS, another loopback address)
and prints it on the first line; the user may read and write under ROOT.
With BYTES_PER_SECOND the data connections are throttled to that rate (the
cancel tests). With --pass-log every USER and PASS the server is given is
appended to FILE as one line "user<TAB>password", so a test sees which
password a client sent where. With --latin1 the server reads the names in
its commands as Latin-1 and lists no UTF8 among its features (RFC 2640): a
server of a code page. Runs until killed.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class LoggingAuthorizer(DummyAuthorizer):
    """Records every login attempt before checking it."""

    pass_log = None

    def validate_authentication(self, username, password, handler):
        if self.pass_log:
            with open(self.pass_log, "a", encoding="latin-1") as log:
                log.write("%s\t%s\n" % (username, password))
        return DummyAuthorizer.validate_authentication(self, username, password, handler)


class Latin1Handler(FTPHandler):
    """Reads command lines as Latin-1 and does not announce UTF8."""

    def decode(self, bytes):
        return bytes.decode("latin-1")

    def ftp_FEAT(self, line):
        self.push("211-Features supported:\r\n EPRT\r\n EPSV\r\n PASV\r\n SIZE\r\n")
        self.respond("211 End FEAT.")


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    bind = "127.0.0.1"
    authorizer = LoggingAuthorizer()
    handler = FTPHandler
    for option in options:
        name, _, value = option.partition("=")
        if name == "--bind":
            bind = value
        elif name == "--pass-log":
            authorizer.pass_log = value
        elif name == "--latin1":
            handler = Latin1Handler
    root, user, password = args[0:3]
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    if len(args) > 3:
        dtp = ThrottledDTPHandler
        dtp.read_limit = int(args[3])
        dtp.write_limit = int(args[3])
        handler.dtp_handler = dtp
    server = FTPServer((bind, 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
