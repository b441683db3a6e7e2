"""A host on loopback that does not answer a connection: its listening queue is full (it never
accepts, and two connections of its own fill the queue), so the kernel drops the first packet of
every other connection and the connecting side waits as it would for a host that is down. Once
a probe of its own has waited a second unanswered, it writes its port to PORTFILE and stays until
stopped.

Usage: silent_host.py PORTFILE"""
import socket
import sys
import time

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(0)
port = listener.getsockname()[1]
fillers = []
for _ in range(2):
    filler = socket.socket()
    filler.setblocking(False)
    filler.connect_ex(("127.0.0.1", port))
    fillers.append(filler)
time.sleep(0.2)
probe = socket.socket()
probe.settimeout(1.0)
try:
    probe.connect(("127.0.0.1", port))
    sys.exit("a connection was answered: the queue did not fill")
except socket.timeout:
    pass
probe.close()
with open(sys.argv[1], "w") as f:
    f.write(f"{port}\n")
while True:
    time.sleep(60)
