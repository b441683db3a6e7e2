#!/usr/bin/env python3
"""An HTTP server on loopback that answers every request with a picture of
100000 bytes and then sends it one byte every 20 seconds. It listens on a
port the system chooses, prints that port, and notes the request line of
each connection in the file named on the command line."""
import socket
import sys
import threading
import time

requests_path = sys.argv[1]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)


def serve(conn):
    with conn:
        data = b""
        while b"\r\n\r\n" not in data:
            piece = conn.recv(4096)
            if not piece:
                return
            data += piece
        with open(requests_path, "a") as log:
            log.write(data.split(b"\r\n", 1)[0].decode("latin-1") + "\n")
        try:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: image/bmp\r\n"
                         b"Content-Length: 100000\r\n\r\n")
            for _ in range(100000):
                conn.sendall(b"B")
                time.sleep(20)
        except OSError:
            pass


while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
