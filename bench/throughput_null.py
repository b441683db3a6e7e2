"""A telnet client of the throughput benchmark (bench/throughput.sh) that shows nothing: it reads
the socket in large pieces, refuses every option and answers each device-attributes request
(ESC [ c). Its rate is the most the host and the loopback connection can carry.

Usage: throughput_null.py HOST PORT
"""
import socket
import sys

IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251
DA, REPLY = b"\x1b[c", b"\x1b[?1;2c"

sock = socket.create_connection((sys.argv[1], int(sys.argv[2])))
tail = b""  # the end of the last piece, for a request cut in two
while True:
    piece = sock.recv(1 << 20)
    if not piece:
        break
    at = piece.find(IAC)
    while at >= 0:  # only negotiation at the start; the host doubles IAC in its data
        verb = piece[at + 1] if at + 1 < len(piece) else None
        option = piece[at + 2] if at + 2 < len(piece) else None
        if verb in (DO, WILL) and option is not None:
            sock.sendall(bytes([IAC, WONT if verb == DO else DONT, option]))
        at = piece.find(IAC, at + 3 if verb != IAC else at + 2)
    window = tail + piece
    for _ in range(window.count(DA)):
        sock.sendall(REPLY)
    tail = window[-2:]
