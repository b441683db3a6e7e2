#!/usr/bin/python3
"""A Telnet server for the tests: AUTHENTICATION with SRP (RFC 2941, 2944,
2945) and ENCRYPT (RFC 2946) with the CAST-128 and 40-bit CAST feedback types
(RFC 2949, 2950), written from the RFCs. Where the client's documented
behaviour differs from the RFCs, the server follows the client: the session
key's halves are taken from the last byte of the secret backwards, and OFB64
runs from a zero block under the key alone.

Usage: telnet_srp_server.py PORT USER PASSWORD [options as key=value]
  types=10,11,8,9   the SUPPORT list it sends (the order the client picks by)
  auth=5,0          the (type,modifier) pairs of its AUTHENTICATION SEND
  encrypt=1         0: refuses ENCRYPT (WONT and DONT)
  accept=1          0: never answers RESPONSE
  iv=8              length of the IV it sends (7 makes a bad one)
  split=0           1: sends every REPLY one byte per segment
  stall=0           seconds to stop for in the middle of PARAMS
  unasked=0         REJECTs it sends before its SEND, when no login is asked for
  encoding=utf-8    the character set of the user name and password (latin-1: code page host)
As a server in the middle that does not know the password:
  group=smooth      a 1037-bit prime whose n-1 has only small factors
  attack=gn         g = n and B = 1, so that S = 1: takes any proof and
                    forges its own from that S
  B=0|1|n           sends that B in CHALLENGE
After the first line the client types (answered as usual):
  then=request-end  asks the client to stop encrypting (REQUEST-END)
  then=end          stops encrypting its own output (END) and sends
                    "injected in clear" unencrypted
  then=ivok         sends FB64_IV_OK for the client's running stream again
  then=reaccept     sends its ACCEPT (the same proof) again
  then=rechallenge  sends its CHALLENGE again
  then=reparams     sends its PARAMS again
One connection is served; every line the client types is answered with
"got: LINE", and the log (stdout) records each step.
"""
import hashlib
import os
import random
import socket
import sys
import time

from Cryptodome.Cipher import CAST

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
AUTH, ENCRYPT = 37, 38
# The published 1024-bit SRP group (g = 2).
N_HEX = ("EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813"
         "D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885"
         "C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3")


def probably_prime(n, rounds=20):
    if n < 4:
        return n in (2, 3)
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    rng = random.Random(n)
    for _ in range(rounds):
        x = pow(rng.randrange(2, n - 2), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def smooth_prime(bits, seed=47):
    """A prime n whose n-1 is a product of primes below 2^16: the discrete
    logarithm of A falls apart into small ones (Pohlig-Hellman)."""
    sieve = bytearray([1]) * (1 << 16)
    sieve[0:2] = b"\0\0"
    for i in range(2, 256):
        if sieve[i]:
            sieve[i * i::i] = bytearray(len(sieve[i * i::i]))
    primes = [i for i in range(1 << 16) if sieve[i]]
    rng = random.Random(seed)
    while True:
        n = 2
        while n.bit_length() < bits - 16:
            n *= rng.choice(primes)
        for p in primes:
            c = n * p
            if c.bit_length() == bits - 1 and probably_prime(2 * c + 1):
                return 2 * c + 1


def log(*parts):
    print(*parts, flush=True)


def sha1(*chunks):
    h = hashlib.sha1()
    for c in chunks:
        h.update(c)
    return h.digest()


def to_bytes(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big") if n else b""


def session_key(secret):
    """The interleaved hash, halves taken from the last byte backwards."""
    t = secret.lstrip(b"\0")
    k = len(t) // 2
    e = bytes(t[len(t) - 2 * i - 1] for i in range(k))
    f = bytes(t[len(t) - 2 * i - 2] for i in range(k))
    g, h = sha1(e), sha1(f)
    return bytes(b for pair in zip(g, h) for b in pair)


class Stream:
    """One direction of a 64-bit feedback mode over single CAST blocks."""

    def __init__(self, key, ofb):
        self.cipher = CAST.new(key, CAST.MODE_ECB)
        self.ofb = ofb
        self.out = bytearray(8)
        self.fb = bytearray(8)
        self.index = 8

    def set_iv(self, iv):
        self.out = bytearray(iv)
        self.index = 8

    def _next(self):
        if self.ofb:
            self.fb = bytearray(self.cipher.encrypt(bytes(self.fb)))
        else:
            self.fb = bytearray(self.cipher.encrypt(bytes(self.out)))
        self.index = 0

    def encrypt(self, data):
        res = bytearray()
        for b in data:
            if self.index == 8:
                self._next()
            c = b ^ self.fb[self.index]
            if not self.ofb:
                self.out[self.index] = c
            self.index += 1
            res.append(c)
        return bytes(res)

    def decrypt(self, data):
        res = bytearray()
        for c in data:
            if self.index == 8:
                self._next()
            if not self.ofb:
                self.out[self.index] = c
            res.append(c ^ self.fb[self.index])
            self.index += 1
        return bytes(res)


def self_check():
    """The hand-made streams agree with the library's own CFB and OFB modes."""
    key, iv = os.urandom(16), os.urandom(8)
    data = os.urandom(64)
    s = Stream(key, False)
    s.set_iv(iv)
    ref = CAST.new(key, CAST.MODE_CFB, iv=iv, segment_size=64).encrypt(data)
    assert s.encrypt(data) == ref
    s = Stream(key, True)
    ref = CAST.new(key, CAST.MODE_OFB, iv=bytes(8)).encrypt(data)
    assert s.encrypt(data) == ref


def sub(option, body):
    out = bytearray([IAC, SB, option])
    for b in body:
        out.append(b)
        if b == IAC:
            out.append(IAC)
    out += bytes([IAC, SE])
    return bytes(out)


class Server:
    def __init__(self, conn, user, password, opts):
        self.conn = conn
        encoding = opts.get("encoding", "utf-8")
        self.user = user.encode(encoding)
        self.password = password.encode(encoding)
        self.types = [int(t) for t in opts.get("types", "10,11,8,9").split(",")]
        pairs = [int(v) for v in opts.get("auth", "5,0").split(",")]
        self.auth_pairs = bytes(pairs)
        self.encrypt_on = opts.get("encrypt", "1") == "1"
        self.accept = opts.get("accept", "1") == "1"
        self.iv_len = int(opts.get("iv", "8"))
        self.split = opts.get("split", "0") == "1"
        self.stall = float(opts.get("stall", "0"))
        self.unasked = int(opts.get("unasked", "0"))
        self.attack = opts.get("attack", "")
        self.forced_b = opts.get("B")
        self.then = opts.get("then", "")
        self.lines = 0
        self.n = smooth_prime(1037) if opts.get("group") == "smooth" else int(N_HEX, 16)
        self.g = self.n if self.attack == "gn" else 2
        self.salt = bytes(range(1, 17))
        x = int.from_bytes(sha1(self.salt, sha1(self.user + b":" + self.password)), "big")
        self.v = pow(self.g, x, self.n)
        self.key = None
        self.enc = None      # our output stream, once started
        self.dec = None      # our input stream, once the client started
        self.dec_pending = None
        self.out_type = None
        self.client_types = []
        self.in_type = None
        self.line = bytearray()
        self.names = None

    # -- output
    def send(self, data):
        if self.enc is not None:
            data = self.enc.encrypt(data)
        self.conn.sendall(data)

    def send_reply(self, data):
        if self.split:
            for i in range(len(data)):
                self.send(data[i:i + 1])
                time.sleep(0.002)
        else:
            self.send(data)

    # -- input
    def read_byte(self):
        b = self.conn.recv(1)
        if not b:
            raise EOFError
        if self.dec is not None:
            b = self.dec.decrypt(b)
        return b[0]

    def serve(self):
        self.send(bytes([IAC, DO, AUTH]))
        if self.encrypt_on:
            self.send(bytes([IAC, WILL, ENCRYPT, IAC, DO, ENCRYPT]))
        self.send(bytes([IAC, WILL, 1]))  # the server echoes
        while True:
            b = self.read_byte()
            if b == IAC:
                self.command()
            else:
                self.data(b)

    def command(self):
        c = self.read_byte()
        if c in (WILL, WONT, DO, DONT):
            opt = self.read_byte()
            log("OPT", {WILL: "WILL", WONT: "WONT", DO: "DO", DONT: "DONT"}[c], opt)
            self.option(c, opt)
        elif c == SB:
            body = bytearray()
            while True:
                b = self.read_byte()
                if b == IAC:
                    b2 = self.read_byte()
                    if b2 == SE:
                        break
                    body.append(b2)
                else:
                    body.append(b)
            self.subneg(bytes(body))
        elif c == IAC:
            self.data(IAC)

    def option(self, c, opt):
        if opt == AUTH and c == WILL:
            for _ in range(self.unasked):
                self.reply(1, b"Your password has expired. Call the help desk and read them it.")
            if self.unasked:
                log("SENT-UNASKED", self.unasked)
            self.send(sub(AUTH, bytes([1]) + self.auth_pairs))
        elif opt == ENCRYPT and not self.encrypt_on and c in (WILL, DO):
            self.send(bytes([IAC, DONT if c == WILL else WONT, ENCRYPT]))
        elif opt == ENCRYPT and c == WILL:
            # The client will encrypt: tell it what we can decrypt.
            self.send(sub(ENCRYPT, bytes([1]) + bytes(self.types)))

    def subneg(self, body):
        opt = body[0]
        if opt == AUTH:
            self.auth(body[1:])
        elif opt == ENCRYPT:
            self.encrypt(body[1:])
        elif opt == 24:
            pass

    # -- SRP
    def auth(self, body):
        kind = body[0]
        if kind == 3:  # NAME
            self.names = body[1:]
            log("NAME", self.names.decode("latin-1"))
            return
        if kind != 0:
            return
        atype, mod, cmd, data = body[1], body[2], body[3] if len(body) > 3 else None, body[4:]
        log("IS", atype, mod, cmd, len(data))
        if atype == 0:
            log("NULL-IS")
            return
        if cmd == 0:  # AUTH
            params = b""
            for field in (to_bytes(self.n), to_bytes(self.g), self.salt):
                params += len(field).to_bytes(2, "big") + field
            self.params = params
            self.reply(9, params)
        elif cmd == 8:  # EXP
            self.A = data
            a = int.from_bytes(data, "big")
            b = int.from_bytes(os.urandom(32), "big")
            B = (self.v + pow(self.g, b, self.n)) % self.n
            if self.attack == "gn":
                B = 1
            elif self.forced_b is not None:
                B = {"0": 0, "1": 1, "n": self.n}[self.forced_b]
            self.B = to_bytes(B)
            u = int.from_bytes(sha1(self.B)[:4], "big")
            S = pow(a * pow(self.v, u, self.n), b, self.n)
            if self.attack == "gn":
                S = 1  # (B - v)^e with B = 1 and v = g^x mod n = 0
            self.session = session_key(to_bytes(S))
            # An empty B is sent as one zero byte.
            self.reply(3, self.B or b"\0")
        elif cmd == 4:  # RESPONSE
            hn, hg = sha1(to_bytes(self.n)), sha1(to_bytes(self.g))
            m1 = sha1(bytes(x ^ y for x, y in zip(hn, hg)), sha1(self.user), self.salt, self.A,
                      self.B, self.session)
            if self.attack == "gn":
                # The proof is taken as it comes: the forged answer needs
                # only S, which the attack fixed.
                m1 = data
                log("FORGED")
            elif data != m1 or self.names != self.user:
                log("REJECT")
                self.reply(1, b"bad password")
                return
            if not self.accept:
                log("SILENT")
                return
            self.proof = sha1(self.A, m1, self.session)
            self.reply(2, self.proof)
            self.key = self.session
            log("ACCEPT")
            self.start_output()
            self.maybe_client_is()

    def reply(self, cmd, data):
        message = sub(AUTH, bytes([2, 5, 0, cmd]) + data)
        if self.stall and cmd == 9:
            self.send(message[:8])
            log("STALLED")
            time.sleep(self.stall)
            message = message[8:]
        self.send_reply(message)

    # -- ENCRYPT
    def key_for(self, t, ours):
        k = 16 if t >= 10 else 5
        first, second = self.key[:k], self.key[k:2 * k]
        # The server encrypts with the second key and decrypts with the first.
        return second if ours else first

    def start_output(self):
        """Sends our IV for the first type the client listed that we have."""
        if self.key is None or self.out_type is None or self.enc is not None:
            return
        t = self.out_type
        k = 16 if t >= 10 else 5
        feed = self.key[2 * k:2 * k + 8]
        iv = CAST.new(self.key_for(t, True), CAST.MODE_ECB).encrypt(feed)
        self.iv = iv
        self.send(sub(ENCRYPT, bytes([0, t, 1]) + iv[:self.iv_len]))

    def maybe_client_is(self):
        if self.dec_pending is not None and self.key is not None:
            t, iv = self.dec_pending
            self.dec_pending = None
            self.client_iv(t, iv)

    def client_iv(self, t, iv):
        s = Stream(self.key_for(t, False), t in (9, 11))
        s.set_iv(iv)
        self.in_stream = s
        self.in_type = t
        self.send(sub(ENCRYPT, bytes([2, t, 2])))

    def encrypt(self, body):
        cmd, data = body[0], body[1:]
        log("ENC", cmd, data.hex())
        if cmd == 1:  # SUPPORT: what the client can decrypt
            self.client_types = list(data)
            for t in self.types:
                if t in self.client_types:
                    self.out_type = t
                    break
            self.start_output()
        elif cmd == 0:  # IS: the client's IV for what it sends
            t, code, iv = data[0], data[1], data[2:]
            if code == 1 and len(iv) == 8:
                if self.key is None:
                    self.dec_pending = (t, iv)
                else:
                    self.client_iv(t, iv)
        elif cmd == 2:  # REPLY to our IV
            t, code = data[0], data[1]
            if code == 2:
                self.send(sub(ENCRYPT, bytes([7, 0])))  # ENC_KEYID 0
            else:
                log("IV-BAD")
        elif cmd == 7:  # ENC_KEYID from the client: agree
            self.send(sub(ENCRYPT, bytes([8]) + data))
        elif cmd == 8:  # DEC_KEYID: the client agreed to our key id
            t = self.out_type
            s = Stream(self.key_for(t, True), t in (9, 11))
            s.set_iv(self.iv)
            self.send(sub(ENCRYPT, bytes([3, 0])))  # START with key id 0
            self.enc = s
            log("OUTPUT-ENCRYPTED", t)
            self.send(b"\r\nsecret banner\r\n$ ")
        elif cmd == 3:  # START: what follows from the client is encrypted
            self.dec = self.in_stream
            log("INPUT-ENCRYPTED", self.in_type)
        elif cmd == 4:  # END: what follows from the client is clear text
            self.dec = None
            log("CLIENT-END")
        elif cmd == 5:  # REQUEST-START
            pass

    def after_first_line(self):
        if self.then == "request-end":
            self.send(sub(ENCRYPT, bytes([6])))
            log("SENT-REQUEST-END")
        elif self.then == "end":
            self.send(sub(ENCRYPT, bytes([4])))
            self.enc = None
            self.send(b"\r\ninjected in clear\r\n$ ")
            log("SENT-END")
        elif self.then == "ivok":
            self.send(sub(ENCRYPT, bytes([2, self.in_type, 2])))
            log("SENT-IVOK")
        elif self.then in ("reaccept", "rechallenge", "reparams"):
            kind, body = {"reaccept": (2, self.proof), "rechallenge": (3, self.B or b"\0"),
                          "reparams": (9, self.params)}[self.then]
            self.reply(kind, body)
            log("SENT-" + self.then.upper())

    def data(self, b):
        if b in (10, 0):
            return
        if b == 13:
            text = self.line.decode("latin-1")
            log("LINE", text)
            self.send(("\r\ngot: " + text + "\r\n$ ").encode("latin-1"))
            self.line = bytearray()
            self.lines += 1
            if self.lines == 1:
                self.after_first_line()
        else:
            self.line.append(b)


def main():
    self_check()
    port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    opts = dict(a.split("=", 1) for a in sys.argv[4:])
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(1)
    log("LISTENING", port)
    conn, _ = srv.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        Server(conn, user, password, opts).serve()
    except (EOFError, ConnectionError):
        log("CLOSED")


if __name__ == "__main__":
    main()
