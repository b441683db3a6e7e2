#!/usr/bin/python3
"""An FTP server (RFC 959) on loopback that misbehaves in one chosen way.

Usage: hostile_ftp_server.py MODE
Listens on a free port of 127.0.0.1 and prints it on the first line; every
connection gets the same treatment, until the server is killed:

  long227  logs anyone in, then answers PASV with "227 " and 5,000 digits
  silent   accepts and never says a word
  endless  sends a "220-" line every 50 ms, forever, never the last line
  cut426   logs anyone in and starts each RETR, sends part of a file (100,000
           bytes) on the data connection, closes it and replies 426
  stall    as cut426, but sends one byte of the file and then nothing, ever
  stor552  takes each STOR's data to its end and then replies 552
  cwdsilent  never answers CWD
  cwdendless answers CWD with a "250-" line every 10 ms, forever
  listendless  sends LIST lines, about 1 MB a second, for two minutes
               (longer than any test waits)
  list100k  lists 100,000 files

Any user and password are taken. Each LIST of listendless and list100k adds
the line "LIST" to the output. The data connection may be passive (PASV)
or active (PORT).
"""
import socket
import sys
import threading
import time

PART = bytes((i * 7 + 3) & 255 for i in range(100000))


def send(conn, line):
    conn.sendall(line.encode("latin-1") + b"\r\n")


def lines(conn):
    buffer = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buffer += data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            yield line.rstrip(b"\r").decode("latin-1")


def serve(conn, mode):
    if mode == "silent":
        while conn.recv(4096):
            pass
        return
    if mode == "endless":
        n = 0
        while True:
            send(conn, "220-still greeting you %d" % n)
            n += 1
            time.sleep(0.05)
    send(conn, "220 ready")
    data_listener = None
    data_to = None
    for line in lines(conn):
        verb, _, arg = line.partition(" ")
        verb = verb.upper()
        if verb == "USER":
            send(conn, "331 password please")
        elif verb == "PASS":
            send(conn, "230 logged in")
        elif verb in ("TYPE", "MODE", "STRU", "NOOP"):
            send(conn, "200 ok")
        elif verb == "PWD":
            send(conn, '257 "/" is here')
        elif verb == "CWD" and mode == "cwdsilent":
            while conn.recv(4096):
                pass
            return
        elif verb == "CWD" and mode == "cwdendless":
            n = 0
            while True:
                send(conn, "250-still changing %d" % n)
                n += 1
                time.sleep(0.01)
        elif verb == "CWD":
            send(conn, "250 ok")
        elif verb == "SYST":
            send(conn, "215 UNIX Type: L8")
        elif verb == "QUIT":
            send(conn, "221 bye")
            return
        elif verb == "ABOR":
            send(conn, "226 aborted")
        elif verb == "PASV":
            if mode == "long227":
                send(conn, "227 " + "9" * 5000)
                continue
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            port = data_listener.getsockname()[1]
            send(conn, "227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif verb == "PORT":
            parts = arg.split(",")
            data_to = (".".join(parts[:4]), int(parts[4]) * 256 + int(parts[5]))
            send(conn, "200 ok")
        elif verb in ("RETR", "LIST", "NLST", "STOR"):
            send(conn, "150 opening data connection")
            if data_listener is not None:
                data, _ = data_listener.accept()
                data_listener.close()
                data_listener = None
            else:
                data = socket.create_connection(data_to)
            if verb == "STOR":
                while data.recv(65536):
                    pass
                data.close()
                send(conn, "552 Requested file action aborted: exceeded storage allocation"
                     if mode == "stor552" else "226 stored")
            elif verb == "RETR" and mode == "stall":
                data.sendall(PART[:1])
                while conn.recv(4096):
                    pass
                return
            elif verb == "LIST" and mode in ("listendless", "list100k"):
                # A line of its own after the port: a test that stops the
                # listing knows it has begun.
                print("LIST", flush=True)
                count = 100000 if mode == "list100k" else None
                until = time.monotonic() + 120
                n = 0
                try:
                    while n < count if count else time.monotonic() < until:
                        data.sendall(b"".join(
                            b"-rw-r--r-- 1 u u 1000 Jan 01 2020 file%07d.txt\r\n" % (n + i)
                            for i in range(100)))
                        n += 100
                        if not count:
                            time.sleep(0.005)
                    data.close()
                    send(conn, "226 done")
                except OSError:
                    data.close()
                    send(conn, "426 listing cut")
            elif verb == "RETR":
                data.sendall(PART)
                data.close()
                time.sleep(0.1)
                send(conn, "426 Connection closed; transfer aborted")
            else:
                data.close()
                send(conn, "226 done")
        else:
            send(conn, "502 not implemented")


def run(conn, mode):
    try:
        serve(conn, mode)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    mode = sys.argv[1]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=run, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
