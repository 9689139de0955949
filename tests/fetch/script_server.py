#!/usr/bin/env python3
"""A scripted HTTP server for the download tests: records the exact bytes of every request and plays
the replies a test scripted for it, piece by piece.

    script_server.py FOLDER -- COMMAND [ARGS...]

Listens on 127.0.0.1 at a free port, runs COMMAND with VANTREL_FETCH_PORT (the port) and
VANTREL_FETCH_FOLDER (FOLDER) in its environment, stops when it ends and exits with its status.

FOLDER/script, read at every connection, holds the replies by request target:

    route TARGET        the request line's target, e.g. /updates/saver2/KorvaList.txt
    piece HEX           bytes to send, each piece after a short pause (so that pieces arrive apart)
    gap MS              the pause between this route's pieces in milliseconds (100 unless given)
    stall               after the pieces, send nothing and keep the connection open: a close of the
                        client is noted, but this side stays silent (no close of its own, as a hung
                        server's) until CLIENT_WAIT has passed

A target with several routes gets them in turn, one a request, the last one again for every request
after it; a new script starts the turns afresh. A target without a route is answered 404. Each request is written to FOLDER/requests/NNNN.bin as
received (up to and including its empty line); a stalled connection that the client closed is
marked by FOLDER/requests/NNNN.closed.
"""
import os
import socket
import subprocess
import sys
import threading
import time

PIECE_PAUSE = 0.1   # seconds between pieces
READ_LIMIT = 65536
CLIENT_WAIT = 30.0  # seconds a connection may wait for its request or, stalled, for its close


def parse_script(text):
    """The replies of every target, in the order the script gives them."""
    routes = {}
    current = None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "route":
            current = {"pieces": [], "stall": False, "gap": PIECE_PAUSE}
            routes.setdefault(words[1], []).append(current)
        elif words[0] == "piece" and current is not None:
            current["pieces"].append(bytes.fromhex(words[1] if len(words) > 1 else ""))
        elif words[0] == "gap" and current is not None:
            current["gap"] = int(words[1]) / 1000.0
        elif words[0] == "stall" and current is not None:
            current["stall"] = True
    return routes


class Script:
    """The script file and how many requests of each target it has answered."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "script")
        self.lock = threading.Lock()
        self.text = None
        self.turns = {}

    def reply_for(self, target):
        try:
            with open(self.path, encoding="ascii") as f:
                text = f.read()
        except FileNotFoundError:
            text = ""
        with self.lock:
            if text != self.text:
                self.text = text
                self.turns = {}
            replies = parse_script(text).get(target)
            if not replies:
                return None
            turn = self.turns.get(target, 0)
            self.turns[target] = turn + 1
            return replies[min(turn, len(replies) - 1)]


class Recorder:
    def __init__(self, folder):
        self.folder = os.path.join(folder, "requests")
        os.makedirs(self.folder, exist_ok=True)
        self.lock = threading.Lock()
        self.count = 0

    def record(self, data):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.folder, "%04d" % self.count)
        with open(stem + ".tmp", "wb") as f:
            f.write(data)
        os.replace(stem + ".tmp", stem + ".bin")
        return stem


def serve_one(connection, script, recorder):
    with connection:
        connection.settimeout(CLIENT_WAIT)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        data = b""
        try:
            while b"\r\n\r\n" not in data and len(data) < READ_LIMIT:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        end = data.find(b"\r\n\r\n")
        request = data[: end + 4] if end >= 0 else data
        stem = recorder.record(request)
        words = request.split(b"\r\n", 1)[0].split(b" ")
        target = words[1].decode("latin-1") if len(words) > 1 else ""
        route = script.reply_for(target)
        if route is None:
            route = {"pieces": [b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"], "stall": False,
                     "gap": PIECE_PAUSE}
        started = time.monotonic()
        closed = False
        try:
            for i, piece in enumerate(route["pieces"]):
                if i:
                    time.sleep(route["gap"])
                connection.sendall(piece)
            if route["stall"]:
                while connection.recv(4096):
                    pass
                closed = True
        except socket.timeout:
            pass
        except OSError:
            closed = True  # reset by the client
        if route["stall"] and closed:
            open(stem + ".closed", "wb").close()
            # Silent to the end: the client's close gets no close back until the wait is over.
            time.sleep(max(0.0, CLIENT_WAIT - (time.monotonic() - started)))


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    recorder = Recorder(folder)
    script = Script(folder)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]

    def accept_loop():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve_one, args=(connection, script, recorder), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    environment = dict(os.environ, VANTREL_FETCH_PORT=str(port), VANTREL_FETCH_FOLDER=folder)
    status = subprocess.call(sys.argv[3:], env=environment)
    listener.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
