#!/usr/bin/python3
"""The test by link under a crowd and under an attack, through nginx (TLS on loopback, the
site file the package ships) in front of tintoral-server on a SQLite register:

class     CLASS subjects behind one address (one school router) open their links at the same
          moment: each loads the page as a browser does (the page, its style, its script and
          the first screen: 4 requests). Prints how many of the requests were refused and the
          time until the last subject had its first screen.
slowloris CONNECTIONS connections from the same address that finish TLS, send a request line
          and then a header line every 5 s, never the end of the head, each opened again as
          soon as nginx closes it, for SECONDS; meanwhile an honest subject opens a new
          connection every quarter of a second (a subject's pace) and asks for its screen.
          Prints the honest requests' p50, p99 and how many failed (and why: a status, or
          no reply within 15 s), and how many attack connections nginx closed.

Bounded in count and time, loopback only.

usage: bench/link_attack.py [--build DIR] [--class 40] [--connections 1500] [--seconds 30] [--cases class,slowloris]
"""
import argparse
import http.client
import os
import resource
import selectors
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/link"))
import linkkit as kit  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def page_load(port, token):
    """The four requests of a browser opening a link, on one connection: their statuses."""
    client = kit.Client(port, tls=True)
    statuses = []
    for path in ("/t/" + token, "/s/link.css", "/s/link.js", "/t/%s/state" % token):
        status, _, _ = client.request("GET", path)
        statuses.append(status)
    return statuses


def class_case(nginx, tokens):
    barrier = threading.Barrier(len(tokens))
    statuses, lock = [], threading.Lock()
    started = [0.0]

    def subject(token):
        barrier.wait()
        if not started[0]:
            started[0] = time.perf_counter()
        try:
            got = page_load(nginx.port, token)
        except OSError as e:
            got = ["error: %s" % e] * 4
        with lock:
            statuses.extend(got)

    threads = [threading.Thread(target=subject, args=(t,)) for t in tokens]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    elapsed = time.perf_counter() - started[0]
    refused = [s for s in statuses if s != 200]
    by_status = {}
    for s in refused:
        by_status[s] = by_status.get(s, 0) + 1
    print("class: %d subjects from one address, %d requests: %d refused %s, all first screens in %.0f ms"
          % (len(tokens), len(statuses), len(refused), by_status or "", elapsed * 1000), flush=True)


def slowloris_case(nginx, token, connections, seconds):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, connections + 256)), hard))
    stop = threading.Event()
    closed = [0]
    opened = [0]
    failed = [0]

    context = ssl._create_unverified_context()
    head = b"GET /t/%s/state HTTP/1.1\r\nHost: 127.0.0.1\r\n" % token.encode()

    def attacker(count):
        """Connections that finish TLS, send a request line and then one header line every
        5 s, never the end of the head; each opened again once nginx closes it."""
        selector = selectors.DefaultSelector()

        def open_one():
            try:
                s = context.wrap_socket(socket.create_connection(("127.0.0.1", nginx.port), 5))
                s.sendall(head)
            except OSError:
                with lock:
                    failed[0] += 1
                return False
            selector.register(s, selectors.EVENT_READ)
            with lock:
                opened[0] += 1
            return True

        missing = 0
        for _ in range(count):
            if stop.is_set():
                break
            missing += not open_one()
        trickle = time.monotonic() + 5
        while not stop.is_set():
            for key, _ in selector.select(0.2):
                s = key.fileobj
                s.setblocking(False)
                try:
                    if s.recv(4096):
                        continue  # TLS's session tickets, or a reply: the connection stays
                except (ssl.SSLWantReadError, BlockingIOError):
                    continue
                except OSError:
                    pass
                finally:
                    s.setblocking(True)
                    s.settimeout(5)
                selector.unregister(s)
                s.close()
                with lock:
                    closed[0] += 1
                missing += 1
            while missing and not stop.is_set() and open_one():
                missing -= 1
            if time.monotonic() >= trickle:
                trickle = time.monotonic() + 5
                for key in list(selector.get_map().values()):
                    try:
                        key.fileobj.send(b"X-Slow: 1\r\n")
                    except OSError:
                        pass
        for key in list(selector.get_map().values()):
            key.fileobj.close()

    lock = threading.Lock()
    threads = [threading.Thread(target=attacker, args=(connections // 4 + (k < connections % 4),)) for k in range(4)]
    for t in threads:
        t.start()
    for _ in range(600):  # until the connections are open, at most a minute
        if opened[0] >= connections or (failed[0] and opened[0] + failed[0] >= connections):
            break
        time.sleep(0.1)
    times, failures, reasons = [], 0, {}
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        t0 = time.perf_counter()
        try:
            connection = http.client.HTTPSConnection("127.0.0.1", nginx.port, context=ssl._create_unverified_context(),
                                                     timeout=15)
            connection.request("GET", "/t/%s/state" % token)
            reply = connection.getresponse()
            reply.read()
            connection.close()
            if reply.status != 200:
                failures += 1
                reasons[reply.status] = reasons.get(reply.status, 0) + 1
            else:
                times.append(time.perf_counter() - t0)
        except OSError as e:
            failures += 1
            reasons[type(e).__name__] = reasons.get(type(e).__name__, 0) + 1
        time.sleep(0.25)
    stop.set()
    for t in threads:
        t.join(30)
    honest = len(times) + failures
    if times:
        print("slowloris: %d connections for %d s; honest subject: %d requests, p50 %.1f ms, p99 %.1f ms, %d failed %s; "
              "attack connections closed by nginx: %d, refused while opening: %d"
              % (connections, seconds, honest, percentile(times, 50) * 1000, percentile(times, 99) * 1000, failures,
                 reasons or "", closed[0], failed[0]), flush=True)
    else:
        print("slowloris: %d connections for %d s; honest subject: %d requests, every one failed; "
              "attack connections closed by nginx: %d, refused while opening: %d"
              % (connections, seconds, honest, closed[0], failed[0]), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=None)
    parser.add_argument("--class", dest="size", type=int, default=40)
    parser.add_argument("--connections", type=int, default=1500)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--cases", default="class,slowloris")
    args = parser.parse_args()
    if args.build:
        kit.BUILD = args.build
        kit.CLI = os.path.join(args.build, "tintoral-cli")
        kit.SERVER = os.path.join(args.build, "tintoral-server")
    args.connections = min(args.connections, 20000)
    args.seconds = min(args.seconds, 120)
    cases = args.cases.split(",")
    with kit.Workdir() as work:
        register = os.path.join(work, "register.sqlite")
        kit.add_subject(register, "Класс")
        tokens = [kit.create_link(register, "Класс")[2] for _ in range(args.size + 1)]
        server = kit.Server(register)
        nginx = kit.Nginx(os.path.join(work, "nginx"), [server.port])
        try:
            if "class" in cases:
                class_case(nginx, tokens[:args.size])
            if "slowloris" in cases:
                time.sleep(1.5)  # the class's requests no longer count against the address
                slowloris_case(nginx, tokens[args.size], args.connections, args.seconds)
        finally:
            nginx.stop()
            server.stop()
        # After the attack: no log may hold a token (every token the runs used).
        logs = [open(os.path.join(folder, name), "rb").read() for folder, _, names in os.walk(nginx.dir)
                for name in names if name.endswith(".log")]
        logs.append(server.proc.stderr.read())
        found = sum(log.count(token.encode()) for log in logs for token in tokens)
        print("logs: %d files, %d bytes, tokens in them: %d" % (len(logs), sum(map(len, logs)), found), flush=True)


if __name__ == "__main__":
    main()
