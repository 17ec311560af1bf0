"""Every program of the package on one register at once, round after round.

A long-lived process with the register open throughout (register_holder: reads, edits
subjects and notes, stores tests and conclusions, asks the outbox and checks the location,
as the application does), several `tintoral-cli run --store` at once, a tintoral-server
taking the answers of a test by link, and read-only commands in between. Writers (the stores
and the server) are killed with SIGKILL at random moments. After every round the register is
checked: PRAGMA integrity_check says "ok" (the register file, or the local file with the
outbox beside a server) and every acknowledged record is found: each subject and the last
note given to it, each test, each conclusion, each answer given by link and the test it
finished.

    register_stress.py [--rounds N] [--seconds S] [--writers W] [--postgresql] [--seed N]

On PostgreSQL the register is a new database of the throwaway cluster that
TINTORAL_TEST_PG_CLUSTER names. Prints the figures of each round; exit code 1 on the first
round that loses or damages anything."""
import argparse
import http.client
import json
import os
import queue
import random
import signal
import sqlite3
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "link"))
import linkkit as kit  # noqa: E402

HOLDER = os.path.join(kit.BUILD, "tests", "register_holder")


class Failed(Exception):
    pass


class Holder:
    """register_holder, its acknowledged records gathered from its output by a thread."""

    def __init__(self, location, local, seed, env):
        self.proc = subprocess.Popen([HOLDER, "--register", location, "--local", local, "--seed", str(seed)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.subjects, self.notes, self.tests, self.conclusions, self.queued = {}, {}, set(), {}, set()
        self.errors = []
        self.events = queue.Queue()
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        if self._next_event(30) != "open":
            raise Failed("register_holder did not open the register: %s" % self.errors)

    def _read(self):
        for raw in self.proc.stdout:
            line = json.loads(raw)
            with self.lock:
                kind = line.get("ack")
                if kind == "subject":
                    self.subjects[line["id"]] = line["name"]
                elif kind == "note":
                    self.notes[line["id"]] = line["note"]
                elif kind == "test":
                    self.tests.add(line["id"])
                elif kind == "queued":
                    self.queued.add(line["id"])
                elif kind == "conclusion":
                    self.conclusions[line["id"]] = line["text"]
                elif "error" in line:
                    self.errors.append(line)
            for event in ("open", "paused", "quit"):
                if event in line:
                    self.events.put(event)
        self.events.put("gone")

    def _next_event(self, timeout):
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            return None

    def tell(self, word):
        self.proc.stdin.write((word + "\n").encode())
        self.proc.stdin.flush()

    def pause(self):
        self.tell("pause")
        event = self._next_event(60)
        if event != "paused":
            raise Failed("register_holder did not pause (%s): %s" % (event, self.proc.stderr.read().decode()[-2000:]))

    def stop(self):
        if self.proc.poll() is None:
            self.tell("quit")
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class LinkPlayer(threading.Thread):
    """Takes tests by link, one link after another, through a server that may be killed: an
    answer counts once the server replied to it; one that got no reply is sent again (it is
    taken once)."""

    def __init__(self, port, new_link, deadline):
        super().__init__(daemon=True)
        self.port, self.new_link, self.deadline = port, new_link, deadline
        self.acknowledged = {}  # token -> the last screen whose answer the server replied to
        self.done = set()  # tokens whose test the server said was done
        self.problem = None

    def run(self):
        try:
            while time.time() < self.deadline and not self.problem:
                self.play(self.new_link())
        except Exception as e:  # noqa: BLE001 - told to the round, which fails on it
            self.problem = repr(e)

    def play(self, token):
        player = kit.Player(question_answers=[1])
        state = None
        self.acknowledged[token] = -1  # screens count from 0
        while time.time() < self.deadline:
            client = kit.Client(self.port[0])
            try:
                if state is None:
                    status, got = client.state(token)
                    if status == 200:
                        state = got
                    else:
                        time.sleep(0.05)
                    continue
                status, got = client.answer(token, player.answer_fields(state))
                if status == 200:
                    self.acknowledged[token] = state["screen"]
                    state = got
                    if state["kind"] == "done":
                        self.done.add(token)
                        return
                elif status == 503:
                    time.sleep(0.05)
                else:
                    self.problem = "answer to screen %s: %s %s" % (state["screen"], status, got)
                    return
            except (OSError, ValueError, http.client.HTTPException):
                time.sleep(0.05)  # the server is being started again


def cli(args, env, check=True):
    done = subprocess.run([kit.CLI, *args], capture_output=True, env=env)
    if check and done.returncode != 0:
        raise Failed("tintoral-cli %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr.decode().strip()))
    return done


def integrity(path):
    if not os.path.exists(path):
        return "ok"
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=30)
    try:
        return "\n".join(row[0] for row in db.execute("PRAGMA integrity_check"))
    finally:
        db.close()


class Stress:
    def __init__(self, args, work):
        self.args = args
        self.rng = random.Random(args.seed)
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), HOME=work)
        self.local = os.path.join(work, "data", "tintoral", "register.sqlite")
        os.makedirs(os.path.dirname(self.local))
        if args.postgresql:
            cluster = os.environ.get("TINTORAL_TEST_PG_CLUSTER")
            if not cluster:
                raise Failed("--postgresql needs TINTORAL_TEST_PG_CLUSTER")
            self.location, pg_env, _ = kit.pg_database(cluster)
            self.env["PGPASSFILE"] = pg_env["PGPASSFILE"]
        else:
            self.location = self.local
        # The register made, with a subject for the links, before anything shares it.
        self.cli_tests = set()
        self.store("Ссылкин", check=True)
        self.holder = Holder(self.location, self.local, self.rng.randrange(1 << 30), self.env)
        self.port = [kit.free_port()]
        self.server = None
        self.link_answers = {}  # token -> answers acknowledged
        self.link_done = set()  # tokens whose test was finished
        self.figures = {"stores": 0, "killed": 0, "server kills": 0, "reads": 0}

    # --- writers -------------------------------------------------------------------
    def store(self, subject, check=False):
        args = ["run", "--time", str(self.rng.randrange(1 << 20)), "--clicks", kit.WHOLE_TEST_CLICKS, "--store",
                "--subject", subject, "--register", self.location]
        done = cli(args, self.env, check=check)
        if done.returncode == 0:
            self.cli_tests.add(json.loads(done.stdout)["stored"])

    def start_store(self):
        args = ["run", "--time", str(self.rng.randrange(1 << 20)), "--clicks", kit.WHOLE_TEST_CLICKS, "--store",
                "--subject", "Сидоров %d" % self.rng.randrange(20), "--register", self.location]
        proc = subprocess.Popen([kit.CLI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        # A store takes some tens of milliseconds: killed within them, at any step of it.
        kill_at = time.time() + self.rng.uniform(0.0, 0.08) if self.rng.random() < 0.35 else None
        return proc, kill_at

    def finish_store(self, proc):
        out, err = proc.communicate()
        if proc.returncode == 0:
            self.cli_tests.add(json.loads(out)["stored"])
            self.figures["stores"] += 1
        elif proc.returncode == -signal.SIGKILL:
            self.figures["killed"] += 1
        else:
            raise Failed("tintoral-cli run --store failed: exit %d: %s" % (proc.returncode, err.decode().strip()))

    def new_link(self):
        made = json.loads(cli(["link", "create", "--register", self.location, "--subject", "Ссылкин",
                               "--base-url", "https://test.example.org"], self.env).stdout)
        return made["url"].rsplit("/", 1)[1]

    def start_server(self):
        self.server = kit.Server(self.location, self.port[0], env=self.env)

    # --- one round -----------------------------------------------------------------
    def round(self, number):
        self.start_server()
        end = time.time() + self.args.seconds
        player = LinkPlayer(self.port, self.new_link, end)
        player.start()
        writers = []
        server_kills = sorted(time.time() + self.rng.uniform(0.1, self.args.seconds) for _ in range(2))
        while time.time() < end:
            while len(writers) < self.args.writers:
                writers.append(self.start_store())
            now = time.time()
            for proc, kill_at in list(writers):
                if kill_at and now >= kill_at and proc.poll() is None:
                    proc.send_signal(signal.SIGKILL)
                if proc.poll() is not None:
                    self.finish_store(proc)
                    writers.remove((proc, kill_at))
            if server_kills and now >= server_kills[0]:
                self.server.kill()
                self.figures["server kills"] += 1
                self.start_server()
                server_kills.pop(0)
            if self.rng.random() < 0.3:  # a read-only command between the writers
                command = self.rng.choice([["register", "list", "--format", "text"], ["register", "subjects"],
                                           ["link", "list"]])
                cli(command + ["--register", self.location], self.env)
                self.figures["reads"] += 1
            time.sleep(0.02)
        for proc, _ in writers:
            proc.wait()
            self.finish_store(proc)
        player.join(60)
        if player.problem:
            raise Failed("round %d: the link: %s" % (number, player.problem))
        self.link_answers.update(player.acknowledged)
        self.link_done |= player.done
        self.server.stop()
        self.holder.pause()
        try:
            self.check(number)
        finally:
            self.holder.tell("go")

    def check(self, number):
        checked = self.location if not self.args.postgresql else self.local
        result = integrity(checked)
        if result != "ok":
            raise Failed("round %d: PRAGMA integrity_check of %s: %s" % (number, checked, result))
        damaged = [e for e in self.holder.errors if e.get("cause") == "damaged"]
        if damaged:
            raise Failed("round %d: the long-lived process was told its register is damaged: %s" % (number, damaged[0]))
        stored = {t["id"] for t in json.loads(cli(["register", "list", "--register", self.location], self.env).stdout)}
        with self.holder.lock:
            tests = self.holder.tests | self.cli_tests
            subjects, notes = dict(self.holder.subjects), dict(self.holder.notes)
            conclusions = dict(self.holder.conclusions)
        lost = tests - stored
        if lost:
            raise Failed("round %d: %d of %d acknowledged tests are not in the register, e.g. %s"
                         % (number, len(lost), len(tests), sorted(lost)[0]))
        listed = {s["id"]: s for s in json.loads(cli(["register", "subjects", "--register", self.location],
                                                     self.env).stdout)}
        for sid, name in subjects.items():
            if sid not in listed or listed[sid]["name"] != name:
                raise Failed("round %d: acknowledged subject %d (%s) is not in the register" % (number, sid, name))
        for sid, note in notes.items():
            if listed.get(sid, {}).get("note") != note:
                raise Failed("round %d: subject %d's note should be %r, the register has %r"
                             % (number, sid, note, listed.get(sid, {}).get("note")))
        for tid, text in conclusions.items():
            shown = json.loads(cli(["register", "show", tid, "--format", "json", "--register", self.location],
                                   self.env).stdout)
            if shown.get("conclusion") != text:
                raise Failed("round %d: test %s's conclusion should be %r, the register has %r"
                             % (number, tid, text, shown.get("conclusion")))
        # The answers by link: a server on the register now says how far each link got.
        self.start_server()
        try:
            client = kit.Client(self.port[0])
            for token, answered in self.link_answers.items():
                status, state = client.state(token)
                if token in self.link_done:
                    if status != 410:
                        raise Failed("round %d: a finished link's page answers %s" % (number, status))
                elif status != 200 or state["screen"] <= answered:
                    raise Failed("round %d: a link's answer to screen %d was acknowledged, the register shows %s"
                                 % (number, answered, state if status == 200 else status))
        finally:
            self.server.stop()
        links = json.loads(cli(["link", "list", "--register", self.location], self.env).stdout)
        finished = [entry["test"] for entry in links if entry["state"] == "finished"]
        # A link can be finished without its last reply arriving (the server killed first).
        if len(finished) < len(self.link_done) or not set(finished) <= stored:
            raise Failed("round %d: %d links were finished, the register has %d finished with their tests %s"
                         % (number, len(self.link_done), len(finished), "found" if set(finished) <= stored else "missing"))
        with self.holder.lock:
            errors = list(self.holder.errors)
        print("round %d: %d tests (%d by the long-lived process), %d subjects and %d notes of it, %d conclusions, "
              "%d links finished; %d stores killed, %d server kills, %d read-only commands; its failures: %s"
              % (number, len(tests), len(self.holder.tests), len(subjects), len(notes), len(conclusions),
                 len(self.link_done), self.figures["killed"], self.figures["server kills"], self.figures["reads"],
                 ", ".join(sorted({"%s (%s)" % (e["error"], e.get("cause", "?")) for e in errors})) or "none"),
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0, help="length of a round's writing")
    parser.add_argument("--writers", type=int, default=3, help="tintoral-cli stores at once")
    parser.add_argument("--postgresql", action="store_true")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    print("seed %d, %s, %d rounds of %.1f s, %d stores at once"
          % (args.seed, "PostgreSQL" if args.postgresql else "SQLite", args.rounds, args.seconds, args.writers), flush=True)
    started = time.time()
    with kit.Workdir() as work:
        stress = Stress(args, work)
        try:
            for number in range(1, args.rounds + 1):
                stress.round(number)
        except Failed as failure:
            print("FAILED: %s" % failure, flush=True)
            return 1
        finally:
            stress.holder.stop()
            if stress.server:
                stress.server.stop()
    print("all %d rounds sound in %.1f s: %d stores by tintoral-cli acknowledged, %d killed"
          % (args.rounds, time.time() - started, stress.figures["stores"], stress.figures["killed"]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
