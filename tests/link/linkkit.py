"""What the tests of the test by link start and drive: registers, links, tintoral-server,
nginx in front of it, and a player that answers the page's screens as a subject would.

Everything is started on loopback by the test itself and removed afterwards."""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import warnings

warnings.simplefilter("ignore", ResourceWarning)

BUILD = os.environ.get("TINTORAL_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..")
CLI = os.path.join(BUILD, "tintoral-cli")
SERVER = os.path.join(BUILD, "tintoral-server")


def palette():
    """The card colours as the page shows them (#rrggbb), by palette index, from the program's own table."""
    text = open(os.path.join(SOURCE, "cards/Palette.h"), encoding="utf-8").read()
    table = text[text.index("Palette = {"):text.index("};", text.index("Palette = {"))]
    colours = []
    for value in re.findall(r"0x([0-9A-Fa-f]{8})", table):
        v = int(value, 16)
        colours.append("#%02x%02x%02x" % (v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF))
    eight = re.search(r"EightColourIndex = \{([^}]*)\}", text).group(1)
    return colours, [colours[int(i)] for i in eight.split(",")]


PALETTE, EIGHT = palette()


# Latin letters that look like Cyrillic ones, and the Cyrillic letter each stands for.
LOOK_ALIKES = str.maketrans("aceopxyABCEHKMOPTX", "асеорхуАВСЕНКМОРТХ")


def mixed_words(text):
    """The words of a text that mix Latin and Cyrillic letters (a Russian voice misreads them)."""
    return [w for w in re.findall(r"[A-Za-zЀ-ӿ]+", text)
            if re.search(r"[A-Za-z]", w) and re.search(r"[Ѐ-ӿ]", w)]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cli(*args, check=True):
    done = subprocess.run([CLI, *args], capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError("tintoral-cli %s: %s" % (" ".join(args), done.stderr.decode()))
    return done


# Clicks that finish a test through tintoral-cli run: four greys, then always the left card.
WHOLE_TEST_CLICKS = ",".join(["0", "1", "2", "3"] + ["0"] * 58)


def add_subject(register, name, sex=None):
    """A subject in the register, made the way the tool makes one: with a test stored under it."""
    cli("run", "--time", "0", "--clicks", WHOLE_TEST_CLICKS, "--store", "--subject", name, "--register", register,
        *(["--sex", sex] if sex else []))


def create_link(register, subject, base="https://test.example.org", days=None):
    args = ["link", "create", "--register", register, "--subject", subject, "--base-url", base]
    if days is not None:
        args += ["--expires", str(days)]
    made = json.loads(cli(*args).stdout)
    return made["id"], made["url"], made["url"].rsplit("/", 1)[1]


def link_list(register, subject=None):
    args = ["link", "list", "--register", register, "--format", "json"]
    if subject:
        args += ["--subject", subject]
    return json.loads(cli(*args).stdout)


class Server:
    """tintoral-server on a loopback port, started and stopped by the test."""

    def __init__(self, register, port=None, env=None, args=(), preexec_fn=None):
        self.register = register
        self.port = port or free_port()
        self.env = env
        self.args, self.preexec_fn = list(args), preexec_fn
        self.start()

    def start(self):
        self.proc = subprocess.Popen([SERVER, "--register", self.register, "--listen", "127.0.0.1:%d" % self.port] + self.args,
                                     stderr=subprocess.PIPE, env=self.env, preexec_fn=self.preexec_fn)
        line = self.proc.stderr.readline().decode()
        if "listening on" not in line:
            raise AssertionError("tintoral-server did not start: " + line + self.proc.stderr.read().decode())

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


NGINX_TEMPLATE_FIELDS = ("listen", "ssl_certificate", "ssl_certificate_key", "upstream", "access_log")


class Nginx:
    """nginx as an unprivileged process on a loopback port, with the site file the package
    ships, its certificate self-signed by openssl, in front of the given servers."""

    # What nginx answers by itself, in the tests that ask for faults: each status while its
    # flag file exists (200 is a page that is not the server's, as a network's login page).
    FAULTS = (200, 400, 403, 413, 429, 500)

    def __init__(self, directory, server_ports, faults=False):
        self.dir = directory
        self.port = free_port()
        self.faults = os.path.join(directory, "faults")
        os.makedirs(os.path.join(directory, "logs"), exist_ok=True)
        os.makedirs(self.faults, exist_ok=True)
        key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        site = open(os.path.join(SOURCE, "packaging/nginx/tintoral-link.conf"), encoding="utf-8").read()
        listen = "listen 127.0.0.1:%d ssl;" % self.port
        if faults:
            listen += "".join('\n    if (-f %s/%d) { return %d%s; }' % (self.faults, status, status,
                                                                         ' "<html><body>Sign in</body></html>"' if status == 200 else "")
                              for status in self.FAULTS)
        site = site.replace("listen 443 ssl;", listen)
        site = re.sub(r"listen \[::\]:443 ssl;\n", "", site)
        site = re.sub(r"ssl_certificate /\S+;", "ssl_certificate %s;" % cert, site)
        site = re.sub(r"ssl_certificate_key /\S+;", "ssl_certificate_key %s;" % key, site)
        site = re.sub(r"access_log /\S+ ", "access_log %s/logs/access.log " % directory, site)
        site = re.sub(r"error_log /\S+ ", "error_log %s/logs/error.log " % directory, site)
        servers = "".join("    server 127.0.0.1:%d;\n" % p for p in server_ports)
        site = re.sub(r"(upstream tintoral_link \{\n)(    server [^\n]*\n)+", lambda m: m.group(1) + servers, site)
        site = re.sub(r"server_name \S+;", "server_name 127.0.0.1;", site)
        # The error pages from the source tree, copied where the unprivileged nginx reads them.
        shutil.copytree(os.path.join(SOURCE, "packaging/nginx/errors"), os.path.join(directory, "errors"))
        site = site.replace("alias /usr/share/tintoral/link-errors/;", "alias %s/errors/;" % directory)
        self.site = site
        open(os.path.join(directory, "site.conf"), "w").write(site)
        main = open(os.path.join(SOURCE, "packaging/nginx/tintoral-link-main.conf"), encoding="utf-8").read()
        conf = """
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(d)s/logs/error.log;
%(main)s
http {
    client_body_temp_path %(d)s/body;
    proxy_temp_path %(d)s/proxy;
    fastcgi_temp_path %(d)s/fastcgi;
    uwsgi_temp_path %(d)s/uwsgi;
    scgi_temp_path %(d)s/scgi;
    types { text/html html; }
    default_type application/octet-stream;
    include %(d)s/site.conf;
    server {
        listen 127.0.0.1:%(static)d ssl;
        ssl_certificate %(d)s/cert.pem;
        ssl_certificate_key %(d)s/key.pem;
        access_log off;
        root %(d)s/static;
    }
}
""" % {"d": directory, "static": 0, "main": main}
        self.static_port = free_port()
        conf = conf.replace("listen 127.0.0.1:0 ssl;", "listen 127.0.0.1:%d ssl;" % self.static_port)
        os.makedirs(os.path.join(directory, "static"), exist_ok=True)
        self.conf = os.path.join(directory, "nginx.conf")
        open(self.conf, "w").write(conf)
        # Unprivileged: as root (CI), nginx runs as nobody, in a folder that nobody owns.
        self.as_user = []
        if os.geteuid() == 0:
            subprocess.run(["chown", "-R", "nobody:nogroup", directory], check=True)
            self.as_user = ["runuser", "-u", "nobody", "--"]
        self.start()

    def start(self):
        subprocess.run(self.as_user + ["nginx", "-p", self.dir, "-c", self.conf, "-e", os.path.join(self.dir, "logs/error.log")],
                       check=True, capture_output=True)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("nginx did not start")

    def fault(self, status=None):
        """From now on nginx answers every request with this status by itself; None: no more."""
        for name in os.listdir(self.faults):
            os.remove(os.path.join(self.faults, name))
        if status is not None:
            assert status in self.FAULTS, status
            open(os.path.join(self.faults, str(status)), "w").close()

    def stop(self):
        subprocess.run(self.as_user + ["nginx", "-p", self.dir, "-c", self.conf, "-e", os.path.join(self.dir, "logs/error.log"),
                        "-s", "stop"], capture_output=True)
        pid = os.path.join(self.dir, "nginx.pid")
        for _ in range(100):
            if not os.path.exists(pid):
                return
            time.sleep(0.05)


class Client:
    """A plain HTTP client of one server or of nginx (TLS, its certificate not checked)."""

    def __init__(self, port, tls=False):
        self.port, self.tls = port, tls
        self.connection = None

    def _connect(self):
        if self.tls:
            context = ssl._create_unverified_context()
            return http.client.HTTPSConnection("127.0.0.1", self.port, context=context, timeout=30)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    def request(self, method, path, body=None, headers=None):
        for attempt in range(2):
            if self.connection is None:
                self.connection = self._connect()
            try:
                self.connection.request(method, path, body=body, headers=headers or {})
                reply = self.connection.getresponse()
                data = reply.read()
                return reply.status, {k.lower(): v for k, v in reply.getheaders()}, data
            except (http.client.HTTPException, ConnectionError, OSError):
                self.connection.close()
                self.connection = None
                if attempt:
                    raise

    def state(self, token):
        status, _, body = self.request("GET", "/t/%s/state" % token)
        return status, json.loads(body) if status == 200 else body.decode()

    def answer(self, token, fields):
        body = json.dumps(fields).encode()
        status, _, data = self.request("POST", "/t/%s/answer" % token, body, {"Content-Type": "application/json"})
        return status, json.loads(data) if status == 200 else data.decode()


ENV = {"fullScreen": False, "viewport": [1366, 768], "colourDepth": 24, "userAgent": "linkkit/1"}


def beats(a, b):
    """The cyclic rule of the tests' contradictory answers: a beats b when (b - a) mod 8 is 1-3, or 4 and a < b."""
    d = (b - a + 8) % 8
    return 1 <= d <= 3 or (d == 4 and a < b)


class Player:
    """Answers screens as a subject: greys in order, the pairs first cyclically (contradictory:
    the question comes) and, after the question's answer, by a strict preference; each
    four-colour pair by the palette's order."""

    PREFERENCE = [3, 4, 2, 1, 5, 0, 6, 7]

    def __init__(self, question_answers=(1,)):
        self.question_answers = list(question_answers)
        self.questions = 0

    def choose(self, state):
        """The answer's fields for a screen (without sequence and environment)."""
        if state["kind"] == "question":
            answer = self.question_answers[self.questions] if self.questions < len(self.question_answers) else 2
            self.questions += 1
            return {"answer": answer}
        if state["kind"] == "stopped":
            return {"restart": True}
        cards = state["cards"]
        if len(cards) == 5:
            return {"slot": next(k for k, c in enumerate(cards) if c)}
        if cards[0] in EIGHT and cards[1] in EIGHT:
            a, b = EIGHT.index(cards[0]), EIGHT.index(cards[1])
            if self.questions == 0:
                return {"slot": 0 if beats(a, b) else 1}
            return {"slot": 0 if self.PREFERENCE.index(a) < self.PREFERENCE.index(b) else 1}
        return {"slot": 0 if PALETTE.index(cards[0]) < PALETTE.index(cards[1]) else 1}

    def answer_fields(self, state, milliseconds=800, env=ENV):
        fields = {"sequence": state["screen"] + 1, "screen": state["screen"], "milliseconds": milliseconds}
        fields.update(self.choose(state))
        fields.update(env)
        return fields


def play(client, token, player=None, stop_after=None, env=ENV):
    """Plays the link's test through the client until it is done (or `stop_after` answers)."""
    player = player or Player()
    status, state = client.state(token)
    assert status == 200, (status, state)
    given = 0
    while state["kind"] != "done" and (stop_after is None or given < stop_after):
        status, state = client.answer(token, player.answer_fields(state, env=env))
        assert status == 200, (status, state)
        given += 1
    return state


class Workdir:
    """A folder of its own for a test, removed at the end."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="tintoral-link-")
        os.chmod(self.path, 0o755)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def pg_database(cluster_dir):
    """A new database on the test cluster (TINTORAL_TEST_PG_CLUSTER), its address and environment."""
    address = open(os.path.join(cluster_dir, "address")).read().strip()
    env = dict(os.environ, PGPASSFILE=os.path.join(cluster_dir, "pgpass"))
    name = "link_%d_%d" % (os.getpid(), int(time.time() * 1000) % 1000000)
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", address, "-c", "CREATE DATABASE %s" % name],
                   check=True, capture_output=True, env=env)
    return address.rsplit("/", 1)[0] + "/" + name, env, name
