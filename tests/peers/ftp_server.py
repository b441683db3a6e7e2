#!/usr/bin/python3
"""A pyftpdlib server on loopback for the FTP tests.

Usage: ftp_server.py [--bind=ADDRESS] [--pass-log=FILE] ROOT USER PASSWORD
                     [BYTES_PER_SECOND]
Listens on a free port of 127.0.0.1 (or ADDRESS, another loopback address)
and prints it on the first line; the user may read and write under ROOT.
With BYTES_PER_SECOND the data connections are throttled to that rate (the
cancel tests). With --pass-log every USER and PASS the server is given is
appended to FILE as one line "user<TAB>password", so a test sees which
password a client sent where. Runs until killed.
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


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    bind = "127.0.0.1"
    authorizer = LoggingAuthorizer()
    for option in options:
        name, _, value = option.partition("=")
        if name == "--bind":
            bind = value
        elif name == "--pass-log":
            authorizer.pass_log = value
    root, user, password = args[0:3]
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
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
