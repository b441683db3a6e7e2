#!/usr/bin/python3
"""A pyftpdlib server on loopback for the FTP tests.

Usage: ftp_server.py ROOT USER PASSWORD [BYTES_PER_SECOND]
Listens on a free port of 127.0.0.1 and prints it on the first line; the
user may read and write under ROOT. With BYTES_PER_SECOND the data
connections are throttled to that rate (the cancel tests). Runs until killed.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    if len(sys.argv) > 4:
        dtp = ThrottledDTPHandler
        dtp.read_limit = int(sys.argv[4])
        dtp.write_limit = int(sys.argv[4])
        handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
