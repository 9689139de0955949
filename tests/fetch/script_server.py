#!/usr/bin/env python3
"""A scripted HTTP server for the download tests: records the exact bytes of every request and plays
the replies a test scripted for it, piece by piece.

    script_server.py FOLDER -- COMMAND [ARGS...]

Listens on 127.0.0.1 at a free port, runs COMMAND with VANTREL_FETCH_PORT (the port) and
VANTREL_FETCH_FOLDER (FOLDER) in its environment, stops when it ends and exits with its status.

FOLDER/script, read at every connection, holds the replies by request target:

    route TARGET        the request line's target, e.g. /updates/saver2/KorvaList.txt
    piece HEX           bytes to send, each piece after a short pause (so that pieces arrive apart)
    stall               after the pieces, send nothing and wait until the client closes

A target without a route is answered 404. Each request is written to FOLDER/requests/NNNN.bin as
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


def read_script(folder):
    routes = {}
    current = None
    try:
        with open(os.path.join(folder, "script"), encoding="ascii") as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                if words[0] == "route":
                    current = {"pieces": [], "stall": False}
                    routes[words[1]] = current
                elif words[0] == "piece" and current is not None:
                    current["pieces"].append(bytes.fromhex(words[1] if len(words) > 1 else ""))
                elif words[0] == "stall" and current is not None:
                    current["stall"] = True
    except FileNotFoundError:
        pass
    return routes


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


def serve_one(connection, folder, recorder):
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
        route = read_script(folder).get(target)
        if route is None:
            route = {"pieces": [b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"], "stall": False}
        closed = False
        try:
            for i, piece in enumerate(route["pieces"]):
                if i:
                    time.sleep(PIECE_PAUSE)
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


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    recorder = Recorder(folder)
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
            threading.Thread(target=serve_one, args=(connection, folder, recorder), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    environment = dict(os.environ, VANTREL_FETCH_PORT=str(port), VANTREL_FETCH_FOLDER=folder)
    status = subprocess.call(sys.argv[3:], env=environment)
    listener.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
