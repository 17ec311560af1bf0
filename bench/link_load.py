#!/usr/bin/python3
"""Load of the test by link: SUBJECTS simulated subjects take whole tests at once through
nginx (TLS on loopback) in front of tintoral-server, each answer after a think time, and
each answer is followed on the same thread by a request of a static file of the answer's
size from the same nginx: the two sets of figures come from one run. Every subject takes
one test, so the run stops by itself. Prints p50 and p99 per answer, the tests stored and
the tests lost or doubled, for a SQLite register and for PostgreSQL (a throwaway cluster).

usage: bench/link_load.py [--build DIR] [--subjects 100] [--think-ms 300:900] [--backends sqlite,postgresql]
"""
import argparse
import json
import multiprocessing
import os
import random
import re
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/link"))
import linkkit as kit  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def process_of_subjects(tokens, seeds, port, static_port, think_ms, barrier, results):
    """Subjects as threads of this process: each answers a whole test, then goes."""
    answers, statics, failures = [], [], []
    lock = threading.Lock()
    low, high = [int(x) for x in think_ms.split(":")]

    def subject(token, seed):
        rng = random.Random(seed)
        client, static = kit.Client(port, tls=True), kit.Client(static_port, tls=True)
        player = kit.Player(question_answers=[2])
        mine, theirs = [], []
        try:
            status, state = client.state(token)
            static.request("GET", "/answer.json")
            barrier.wait()
            while state["kind"] != "done":
                time.sleep(rng.uniform(low, high) / 1000)
                fields = player.answer_fields(state, milliseconds=rng.randint(300, 3000))
                t0 = time.perf_counter()
                status, state = client.answer(token, fields)
                mine.append(time.perf_counter() - t0)
                if status != 200:
                    raise AssertionError("answer refused: %s %s" % (status, state))
                t0 = time.perf_counter()
                static.request("GET", "/answer.json")
                theirs.append(time.perf_counter() - t0)
        except Exception as e:  # counted, and the run goes on
            with lock:
                failures.append(repr(e))
        with lock:
            answers.extend(mine)
            statics.extend(theirs)

    threads = [threading.Thread(target=subject, args=(t, s)) for t, s in zip(tokens, seeds)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    results.put((answers, statics, failures))


def run(backend, args, workdir):
    env = dict(os.environ)
    cluster = None
    if backend == "postgresql":
        cluster = os.path.join("/tmp", "tintoral-link-bench-pg-%d" % os.getpid())
        subprocess.run(["sh", os.path.join(kit.SOURCE, "tools/pg-test-cluster.sh"), "start", cluster],
                       check=True, capture_output=True)
        register, env, _ = kit.pg_database(cluster)
        os.environ["PGPASSFILE"] = env["PGPASSFILE"]
    else:
        register = os.path.join(workdir, "register.sqlite")
    try:
        kit.add_subject(register, "Нагрузка")
        servers = [kit.Server(register, env=env) for _ in range(args.servers)]
        nginx = kit.Nginx(os.path.join(workdir, "nginx-" + backend), [s.port for s in servers])
        # One address sends everything here: the site's limit per address would hold it back.
        with open(os.path.join(nginx.dir, "site.conf")) as f:
            site = f.read()
        with open(os.path.join(nginx.dir, "site.conf"), "w") as f:
            f.write(re.sub(r"limit_conn tintoral_link_connections \d+;", "limit_conn tintoral_link_connections 60000;",
                           re.sub(r"burst=\d+", "burst=100000", re.sub(r"rate=\d+r/s", "rate=100000r/s", site))))
        subprocess.run(nginx.as_user + ["nginx", "-p", nginx.dir, "-c", nginx.conf, "-e", nginx.dir + "/logs/error.log", "-s", "reload"],
                       check=True)
        time.sleep(0.5)
        tokens = [kit.create_link(register, "Нагрузка")[2] for _ in range(args.subjects)]
        # The static file: as large as an answer's reply.
        probe = kit.Client(servers[0].port)
        _, _, reply = probe.request("GET", "/t/%s/state" % tokens[0])
        with open(os.path.join(nginx.dir, "static", "answer.json"), "wb") as f:
            f.write(b"x" * len(reply))
        os.chmod(os.path.join(nginx.dir, "static", "answer.json"), 0o644)

        # A known token's page against an unknown one's: the same hash and the same one lookup.
        timing = {}
        for name, token in (("known", tokens[-1]), ("unknown", "A" * 22)):
            times = []
            for _ in range(300):
                t0 = time.perf_counter()
                status, _, _ = probe.request("GET", "/t/" + token)
                times.append(time.perf_counter() - t0)
            timing[name] = (status, statistics.median(times))
        print("%s register: the page of a known token %d in %.2f ms, of an unknown one %d in %.2f ms (medians of 300)" % (
            backend, timing["known"][0], timing["known"][1] * 1000, timing["unknown"][0], timing["unknown"][1] * 1000))

        # The subjects run as threads of several processes, so that one Python's lock does not
        # stand between a reply and its timing.
        context = multiprocessing.get_context("fork")
        results = context.Queue()
        barrier = context.Barrier(args.subjects)
        groups = [list(range(n, args.subjects, args.processes)) for n in range(args.processes)]
        workers = [context.Process(target=process_of_subjects,
                                   args=([tokens[k] for k in group], group, nginx.port, nginx.static_port,
                                         args.think_ms, barrier, results)) for group in groups]
        began = time.time()
        for w in workers:
            w.start()
        answers, statics, failures = [], [], []
        for _ in workers:
            mine, theirs, failed = results.get()
            answers += mine
            statics += theirs
            failures += failed
        for w in workers:
            w.join()
        took = time.time() - began
        finished_at = time.time()
        # What the register holds: each link's test once, with every answer.
        links = kit.link_list(register, "Нагрузка")
        finished = [l for l in links if l["state"] == "finished"]
        tests = json.loads(kit.cli("register", "list", "--register", register, "--subject", "Нагрузка").stdout)
        ids = [t["id"] for t in tests if t["origin"]]
        doubled = len(ids) - len(set(ids))
        lost = args.subjects - len(set(ids) & {l["test"] for l in finished})
        short = 0
        for l in finished[:10]:
            stored = json.loads(kit.cli("register", "show", l["test"], "--format", "json", "--register", register).stdout)
            short += sum(e["kind"] == "choice" for e in stored["record"]["events"]) != 62
        for s in servers:
            s.stop()
        nginx.stop()
        ms = lambda v: "%.1f ms" % (v * 1000)
        print("%s register, %d subjects, %d server process(es), think time %s ms, %.0f s, load average %.1f:" % (
            backend, args.subjects, args.servers, args.think_ms, took, os.getloadavg()[0]))
        print("  answer through nginx to tintoral-server: %d answers, p50 %s, p99 %s, max %s" % (
            len(answers), ms(percentile(answers, 50)), ms(percentile(answers, 99)), ms(max(answers))))
        print("  static file of %d bytes from the same nginx: %d requests, p50 %s, p99 %s, max %s" % (
            len(reply), len(statics), ms(percentile(statics, 50)), ms(percentile(statics, 99)), ms(max(statics))))
        print("  tests stored %d of %d, lost %d, doubled %d, records short of a choice %d (of 10 read), failures %d" % (
            len(set(ids)), args.subjects, lost, doubled, short, len(failures)))
        for f in failures[:3]:
            print("    " + f)
        print("  p99 per answer %s the 25 ms aimed at" % ("meets" if percentile(answers, 99) <= 0.025 else "misses"))
    finally:
        if cluster:
            subprocess.run(["sh", os.path.join(kit.SOURCE, "tools/pg-test-cluster.sh"), "stop", cluster], capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(kit.SOURCE, "build"))
    parser.add_argument("--subjects", type=int, default=100)
    parser.add_argument("--servers", type=int, default=1)
    parser.add_argument("--processes", type=int, default=10, help="client processes the subjects are spread over")
    parser.add_argument("--think-ms", default="300:900")
    parser.add_argument("--backends", default="sqlite,postgresql")
    args = parser.parse_args()
    kit.CLI = os.path.join(args.build, "tintoral-cli")
    kit.SERVER = os.path.join(args.build, "tintoral-server")
    for backend in args.backends.split(","):
        with kit.Workdir() as workdir:
            run(backend, args, workdir)


if __name__ == "__main__":
    main()
