"""A server on loopback that never completes an SSH login: with "text" it
streams lines that hold no identification; with "ignore" it sends a valid
identification and then SSH_MSG_IGNORE packets without end; with "lying" it
sends a valid identification and then a packet whose length claims a
megabyte, and writes "CLOSED" once the client has closed the connection.

Usage: ssh_chatter_server.py PORT text|ignore|lying"""
import socket
import sys
import time

port, mode = int(sys.argv[1]), sys.argv[2]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(4)
# An ignore packet in clear: length 12, padding 6, type 2, an empty string.
IGNORE = bytes.fromhex("0000000c06020000000000000000000000")[:16]
while True:
    conn, _ = listener.accept()
    try:
        if mode == "lying":
            conn.sendall(b"SSH-2.0-chatter\r\n" + bytes.fromhex("00100010") + bytes(60))
            while conn.recv(4096):
                pass
            print("CLOSED", flush=True)
        elif mode == "text":
            while True:
                conn.sendall(b"Welcome, this is a chatty server and no SSH one\r\n" * 64)
        else:
            conn.sendall(b"SSH-2.0-chatter\r\n")
            while True:
                conn.sendall(IGNORE * 64)
                time.sleep(0.005)
    except OSError:
        pass
    finally:
        conn.close()
