"""tintoral-server on its own, as a misconfigured site would leave it facing the network:
requests over its limits, bodies of any size, slow and idle connections, and no descriptor
left. Raw sockets on loopback against a real server."""
import json
import os
import resource
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkkit as kit  # noqa: E402

IDLE = 1.0  # the server's --idle-timeout in these tests


def peak_memory_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise AssertionError("no VmHWM")


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Raw:
    """One connection of bytes, read until the server closes it or `timeout` passes."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), 5)

    def send(self, data):
        self.sock.sendall(data)

    def read_until_closed(self, timeout=5):
        """What the server sent and whether it closed the connection within `timeout`."""
        self.sock.settimeout(timeout)
        data = b""
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return data, True
                data += chunk
        except ConnectionResetError:
            return data, True
        except socket.timeout:
            pass
        return data, False

    def close(self):
        self.sock.close()


def status_of(reply):
    return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None


class ServerLimits(unittest.TestCase):
    def setUp(self):
        self.work = kit.Workdir()
        self.dir = self.work.__enter__()
        self.register = os.path.join(self.dir, "register.sqlite")
        kit.add_subject(self.register, "Сидоров")
        _, _, self.token = kit.create_link(self.register, "Сидоров")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.work.__exit__(None, None, None)

    def start(self, **kwargs):
        server = kit.Server(self.register, args=["--idle-timeout", str(IDLE)], **kwargs)
        self.servers.append(server)
        return server

    def answer_head(self, extra=b""):
        return (b"POST /t/%s/answer HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" % self.token.encode()
                + extra)

    def test_a_request_over_a_limit_is_answered_and_closed_before_it_is_read(self):
        server = self.start()
        client = kit.Client(server.port)
        _, before = client.state(self.token)
        get = b"GET /t/%s/state HTTP/1.1\r\nHost: 127.0.0.1\r\n" % self.token.encode()
        table = [
            ("a head over 8 KiB", get + b"X-Big: " + b"a" * 8200 + b"\r\n\r\n", 431),
            ("a head over 8 KiB with no line end", get + b"X-Big: " + b"a" * 9000, 431),
            ("empty lines and no request", b"\r\n" * 4200, 431),
            ("65 header lines", get + b"".join(b"X-%d: 1\r\n" % k for k in range(65)) + b"\r\n", 431),
            # Nothing of the body is sent: the head alone is refused.
            ("a Content-Length over 16 KiB", self.answer_head(b"Content-Length: 67108864\r\n\r\n"), 413),
            ("chunks over 16 KiB", self.answer_head(b"Transfer-Encoding: chunked\r\n\r\n") + b"1000\r\n" + b" " * 4096 + b"\r\n"
             + b"3001\r\n", 413),
            ("a chunk size that is no number", self.answer_head(b"Transfer-Encoding: chunked\r\n\r\n") + b"zz\r\n", 400),
            ("a chunk longer than its size", self.answer_head(b"Transfer-Encoding: chunked\r\n\r\n") + b"2\r\n{}}\r\n", 400),
            ("Content-Length and chunks", self.answer_head(b"Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}"), 400),
            ("two Content-Lengths", self.answer_head(b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}"), 400),
            ("a Content-Length that is no number", self.answer_head(b"Content-Length: -1\r\n\r\n"), 400),
            ("another transfer coding", self.answer_head(b"Transfer-Encoding: gzip\r\n\r\n"), 501),
            ("a folded header line", get + b"X-A: 1\r\n continued\r\n\r\n", 400),
        ]
        for what, request, status in table:
            raw = Raw(server.port)
            raw.send(request)
            reply, closed = raw.read_until_closed(timeout=IDLE / 2)
            raw.close()
            self.assertEqual(status_of(reply), status, "%s: %r" % (what, reply[:200]))
            self.assertTrue(closed, what)
            head, _, body = reply.partition(b"\r\n\r\n")
            self.assertIn(b"\r\ncontent-security-policy: default-src 'self'; frame-ancestors 'none'", head.lower(), what)
            self.assertIn(b"\r\nx-content-type-options: nosniff", head.lower(), what)
            self.assertEqual(body.count(b"\n"), 1, what)
        self.assertEqual(client.state(self.token)[1], before, "the test changed")

    def test_requests_within_the_limits_go_through(self):
        server = self.start()
        client = kit.Client(server.port)
        _, state = client.state(self.token)
        answer = json.dumps(kit.Player().answer_fields(state)).encode()
        get = b"GET /t/%s/state HTTP/1.1\r\nHost: 127.0.0.1\r\n" % self.token.encode()
        raw = Raw(server.port)
        # Two requests in one write (the second one's head just under 8 KiB), then an answer
        # in two chunks: three replies on one connection.
        padding = b"X-Pad: " + b"p" * (8 * 1024 - len(get) - 64) + b"\r\n"
        raw.send(get + b"\r\n" + get + padding + b"\r\n")
        raw.send(self.answer_head(b"Transfer-Encoding: chunked\r\n\r\n") + b"%x\r\n%s\r\n" % (5, answer[:5])
                 + b"%x\r\n%s\r\n0\r\n\r\n" % (len(answer) - 5, answer[5:]))
        reply, closed = raw.read_until_closed(timeout=IDLE / 2)
        raw.close()
        self.assertEqual(reply.count(b"HTTP/1.1 200 OK"), 3, reply)
        self.assertFalse(closed, reply[-300:])
        self.assertEqual(client.state(self.token)[1]["screen"], 1, "the chunked answer was taken")

    def test_a_huge_body_is_not_read_into_memory(self):
        server = self.start()
        kit.Client(server.port).state(self.token)
        before = peak_memory_kib(server.proc.pid)
        for what, head, piece in (("Content-Length", b"Content-Length: %d\r\n\r\n" % (64 << 20), b" " * 65536),
                                  ("chunked", b"Transfer-Encoding: chunked\r\n\r\n", b"10000\r\n" + b" " * 65536 + b"\r\n")):
            raw = Raw(server.port)
            sent = [0]

            def send():
                try:
                    raw.send(self.answer_head(head))
                    while sent[0] < 64 << 20:
                        raw.send(piece)
                        sent[0] += len(piece)
                except OSError:
                    pass  # the server closed the connection

            sender = threading.Thread(target=send)
            sender.start()
            sender.join(20)
            reply, closed = raw.read_until_closed(timeout=IDLE)
            raw.close()
            self.assertFalse(sender.is_alive(), what)
            self.assertLess(sent[0], 16 << 20, "%s: the server kept reading" % what)
            self.assertIn(status_of(reply), (413, None), what)  # the reply may be lost to the reset
        grown = peak_memory_kib(server.proc.pid) - before
        self.assertLess(grown, 8 * 1024, "the peak memory grew by %d KiB" % grown)

    def test_idle_and_slow_connections_are_closed(self):
        server = self.start()
        get = b"GET /t/%s/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % self.token.encode()
        idle, slow, kept = Raw(server.port), Raw(server.port), Raw(server.port)
        kept.send(get)
        opened = time.monotonic()
        # A byte every tenth of a second: busy, but never a whole request.
        try:
            for byte in get[:int(IDLE * 15)]:
                slow.send(bytes([byte]))
                time.sleep(0.1)
        except OSError:
            pass  # closed by the server meanwhile
        for what, raw, reply_expected in (("silent", idle, False), ("slow", slow, False), ("after a reply", kept, True)):
            reply, closed = raw.read_until_closed(timeout=IDLE * 3)
            self.assertTrue(closed, what)
            self.assertEqual(status_of(reply), 200 if reply_expected else None, what)
            raw.close()
        self.assertLess(time.monotonic() - opened, IDLE * 4)
        # The server still answers.
        self.assertEqual(kit.Client(server.port).state(self.token)[0], 200)

    def test_no_descriptor_left_does_not_spin_and_passes(self):
        limit = 100
        server = self.start(preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
        held = []
        for _ in range(2 * limit):
            try:
                held.append(socket.create_connection(("127.0.0.1", server.port), 2))
            except OSError:
                break
        time.sleep(0.3)
        spent = cpu_seconds(server.proc.pid)
        time.sleep(2)
        spent = cpu_seconds(server.proc.pid) - spent
        self.assertLess(spent, 0.3, "the server spent %.2f s of processor time in 2 s" % spent)
        self.assertLess(len(os.listdir("/proc/%d/fd" % server.proc.pid)), limit)
        for s in held:
            s.close()
        time.sleep(0.2)
        self.assertEqual(kit.Client(server.port).state(self.token)[0], 200)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")
