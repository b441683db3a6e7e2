"""An Rlogin-like host that flushes its output: after the connection string it
answers NUL, then for every line "go N" it reads, it sends text, the urgent
byte 2 (flush), and more text, so that the client must drop exactly the text
before the urgent mark. Prints its port on the first line of standard output."""
import socket
import sys

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
listener.settimeout(120)
conn, _ = listener.accept()
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

data = b""
while data.count(b"\0") < 4:
    more = conn.recv(256)
    if not more:
        sys.exit(1)
    data += more
conn.sendall(b"\0")

# A client that types at once may have its first line arrive with the
# connection string, in the same read: it is kept.
pending = data.split(b"\0", 4)[4]
while True:
    while b"\r" in pending:
        line, pending = pending.split(b"\r", 1)
        line = line.lstrip(b"\0\n").decode("latin-1")
        if not line.startswith("go "):
            continue
        n = line[3:]
        conn.sendall(("flushed-%s " % n).encode() * 20)
        conn.send(b"\x02", socket.MSG_OOB)
        conn.sendall(("after-mark-%s$ " % n).encode())
    more = conn.recv(256)
    if not more:
        break
    pending += more
