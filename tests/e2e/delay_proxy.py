#!/usr/bin/env python3
"""A socket proxy that holds every chunk for DELAY seconds in each direction, like a
remote display. Usage: delay_proxy.py LISTEN_SOCKET TARGET_SOCKET DELAY"""
import os
import socket
import sys
import threading
import time

listen, target, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])


def pump(src, dst):
    pending = []  # (due, bytes); empty bytes pass the end on
    ready = threading.Condition()

    def send():
        while True:
            with ready:
                while not pending:
                    ready.wait()
                due, data = pending[0]
            time.sleep(max(0.0, due - time.monotonic()))
            with ready:
                pending.pop(0)
            try:
                if not data:
                    dst.shutdown(socket.SHUT_WR)
                    return
                dst.sendall(data)
            except OSError:
                return

    threading.Thread(target=send, daemon=True).start()
    while True:
        try:
            data = src.recv(65536)
        except OSError:
            data = b""
        with ready:
            pending.append((time.monotonic() + delay, data))
            ready.notify()
        if not data:
            return


server = socket.socket(socket.AF_UNIX)
server.bind(listen)
server.listen(64)
while True:
    client, _ = server.accept()
    upstream = socket.socket(socket.AF_UNIX)
    upstream.connect(target)
    threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
    threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
