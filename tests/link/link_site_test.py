"""The nginx site the package ships, in front of a real tintoral-server: what nginx answers
by itself (Russian pages with the security headers, no version), the limits that let a class
behind one address in and hold one link back, and no token or subject's address in any log
after bad requests, refusals and a server gone away."""
import http.client
import os
import re
import socket
import ssl
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkkit as kit  # noqa: E402

# The subjects' requests come from this loopback address, so that it can be looked for in
# the logs apart from the server's own address (127.0.0.1).
SUBJECT_ADDRESS = "127.0.0.2"
HEADERS = {
    "content-security-policy": "default-src 'self'; frame-ancestors 'none'",
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
    "cache-control": "no-store",
    "strict-transport-security": "max-age=31536000",
}


def request(port, method, path, body=None, headers=None):
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=ssl._create_unverified_context(), timeout=30,
                                             source_address=(SUBJECT_ADDRESS, 0))
    try:
        connection.request(method, path, body=body, headers=headers or {})
        reply = connection.getresponse()
        return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read(), reply.getheaders()
    finally:
        connection.close()


def raw_request(port, data):
    """Bytes over TLS, as a broken client sends them: the reply's bytes."""
    context = ssl._create_unverified_context()
    with socket.create_connection(("127.0.0.1", port), 5, source_address=(SUBJECT_ADDRESS, 0)) as plain:
        with context.wrap_socket(plain) as tls:
            tls.sendall(data)
            reply = b""
            while True:
                chunk = tls.recv(65536)
                if not chunk:
                    return reply
                reply += chunk


class Site(unittest.TestCase):
    def setUp(self):
        self.work = kit.Workdir()
        self.dir = self.work.__enter__()
        self.register = os.path.join(self.dir, "register.sqlite")
        kit.add_subject(self.register, "Кузнецова")
        self.tokens = []
        self.server = kit.Server(self.register)
        self.nginx = kit.Nginx(os.path.join(self.dir, "nginx"), [self.server.port])

    def tearDown(self):
        self.nginx.stop()
        self.server.stop()
        self.work.__exit__(None, None, None)

    def link(self):
        token = kit.create_link(self.register, "Кузнецова")[2]
        self.tokens.append(token)
        return token

    def assertRussianPage(self, status, headers, body, raw_headers, what):
        self.assertEqual(headers.get("server"), "nginx", what)
        self.assertTrue(headers.get("content-type", "").startswith("text/html"), what)
        text = body.decode()
        self.assertIn('<html lang="ru">', text, what)
        self.assertIn("(ошибка %d)" % status, text, what)
        self.assertNotIn("nginx", text, what)
        for name, value in HEADERS.items():
            self.assertEqual([v for k, v in raw_headers if k.lower() == name], [value], "%s: %s" % (what, name))

    def test_nginx_answers_by_itself_in_russian_with_the_headers(self):
        token = self.link()
        cases = [
            ("an unknown path", 404, lambda: request(self.nginx.port, "GET", "/nothing")),
            ("a body over 16 KiB", 413, lambda: request(self.nginx.port, "POST", "/t/%s/answer" % token, b"x" * 20000)),
        ]
        for what, status, send in cases:
            got, headers, body, raw_headers = send()
            self.assertEqual(got, status, what)
            self.assertRussianPage(status, headers, body, raw_headers, what)
        # A request without Host: nginx's 400.
        reply = raw_request(self.nginx.port, b"GET /t/%s/state HTTP/1.1\r\n\r\n" % token.encode())
        head, _, body = reply.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 400 "), head)
        self.assertIn("(ошибка 400)", body.decode())
        self.assertIn(b"\r\nStrict-Transport-Security: max-age=31536000", head)
        self.assertIn(b"\r\nServer: nginx\r\n", head)
        # The server's own replies pass as they are, with HSTS added once.
        status, headers, body, raw_headers = request(self.nginx.port, "GET", "/t/unknown-token")
        self.assertEqual(status, 404)
        self.assertIn("Ссылка не найдена", body.decode())
        self.assertEqual([v for k, v in raw_headers if k.lower() == "strict-transport-security"], ["max-age=31536000"])
        self.assertEqual([v for k, v in raw_headers if k.lower() == "content-security-policy"], [HEADERS["content-security-policy"]])
        # The server gone (restarting): 502, and the next request after its start goes through.
        self.server.stop()
        status, headers, body, raw_headers = request(self.nginx.port, "GET", "/t/%s/state" % token)
        self.assertEqual(status, 502)
        self.assertRussianPage(status, headers, body, raw_headers, "the server stopped")
        self.assertIn("Сервер перезапускается", body.decode())
        self.server.start()
        self.assertEqual(request(self.nginx.port, "GET", "/t/%s/state" % token)[0], 200)

    def test_a_class_behind_one_address_starts_at_once_and_one_link_is_held_back(self):
        tokens = [self.link() for _ in range(40)]
        barrier = threading.Barrier(len(tokens))
        statuses, lock = [], threading.Lock()

        def page_load(token):
            barrier.wait()
            for path in ("/t/" + token, "/s/link.css", "/s/link.js", "/t/%s/state" % token):
                status = request(self.nginx.port, "GET", path)[0]
                with lock:
                    statuses.append(status)

        threads = [threading.Thread(target=page_load, args=(t,)) for t in tokens]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(statuses, [200] * 160)
        # One link asked too often: refused with the Russian page, while another link from
        # the same address still goes through.
        hammered, other = tokens[0], tokens[1]
        got = [request(self.nginx.port, "GET", "/t/%s/state" % hammered) for _ in range(100)]
        refused = [g for g in got if g[0] == 429]
        self.assertTrue(refused, [g[0] for g in got])
        self.assertRussianPage(429, refused[0][1], refused[0][2], refused[0][3], "429")
        self.assertIn("Слишком много запросов", refused[0][2].decode())
        self.assertEqual(request(self.nginx.port, "GET", "/t/%s/state" % other)[0], 200)

    def test_no_log_keeps_a_token_or_the_subject_address(self):
        token, hammered = self.link(), self.link()
        kit.play(kit.Client(self.nginx.port, tls=True), token, stop_after=3)
        for _ in range(100):  # over the link's limit: refused, which nginx would log
            request(self.nginx.port, "GET", "/t/%s/state" % hammered)
        request(self.nginx.port, "POST", "/t/%s/answer" % token, b"x" * 20000)
        request(self.nginx.port, "POST", "/t/%s/answer" % token, b"{")
        raw_request(self.nginx.port, b"GET /t/%s/state HTTP/1.1\r\n\r\n" % token.encode())
        raw_request(self.nginx.port, b"GET /t/%s/" % token.encode() + b"x" * 9000 + b" HTTP/1.1\r\nHost: a\r\n\r\n")
        # Slow clients that never finish their head, gone before nginx's timeout.
        slow = []
        for _ in range(5):
            tls = ssl._create_unverified_context().wrap_socket(
                socket.create_connection(("127.0.0.1", self.nginx.port), 5, source_address=(SUBJECT_ADDRESS, 0)))
            tls.sendall(b"GET /t/%s/state HTTP/1.1\r\nHost: 127.0.0.1\r\n" % token.encode())
            slow.append(tls)
        time.sleep(0.2)
        for tls in slow:
            tls.close()
        self.server.stop()
        request(self.nginx.port, "GET", "/t/%s/state" % token)  # 502: nginx cannot reach the server
        request(self.nginx.port, "GET", "/t/" + token)
        self.nginx.stop()
        logs = {}
        for folder, _, files in os.walk(self.nginx.dir):
            for name in files:
                if name.endswith(".log"):
                    logs[os.path.join(folder, name)] = open(os.path.join(folder, name), "rb").read()
        logs["tintoral-server's stderr"] = self.server.proc.stderr.read()
        self.assertTrue(logs[os.path.join(self.nginx.dir, "logs", "access.log")].count(b"\n") > 30, "the access log is written")
        for where, text in logs.items():
            for secret in [t.encode() for t in self.tokens] + [SUBJECT_ADDRESS.encode()]:
                self.assertNotIn(secret, text, "%s holds %s" % (where, secret))
            self.assertIsNone(re.search(rb"/t/[A-Za-z0-9_-]{8}", text), where)


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")
