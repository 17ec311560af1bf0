"""The requests of the test-by-link page, sent to a real tintoral-server with a plain HTTP
client: the protocol, the bad-input table, single use, and what the register keeps."""
import json
import os
import sqlite3
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkkit as kit  # noqa: E402

SECURITY_HEADERS = {
    "content-security-policy": "default-src 'self'; frame-ancestors 'none'",
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
    "cache-control": "no-store",
}
SUBJECT = "Петрова Анна"


class LinkProtocol(unittest.TestCase):
    def setUp(self):
        self.work = kit.Workdir()
        self.dir = self.work.__enter__()
        self.register = os.path.join(self.dir, "register.sqlite")
        kit.add_subject(self.register, SUBJECT)
        self.servers = []
        self.server = self.start_server()
        self.client = kit.Client(self.server.port)

    def tearDown(self):
        for s in self.servers:
            s.stop()
        self.work.__exit__(None, None, None)

    def start_server(self, port=None):
        server = kit.Server(self.register, port)
        self.servers.append(server)
        return server

    def new_link(self, days=None):
        return kit.create_link(self.register, SUBJECT, days=days)

    def assertSecure(self, headers, what):
        for name, value in SECURITY_HEADERS.items():
            self.assertEqual(headers.get(name), value, "%s: header %s" % (what, name))

    def test_every_reply_carries_the_security_headers_and_nothing_of_the_register(self):
        _, _, token = self.new_link()
        player = kit.Player()
        requests = [("GET", "/t/" + token, None), ("GET", "/t/%s/state" % token, None), ("GET", "/s/link.js", None),
                    ("GET", "/s/link.css", None), ("GET", "/t/unknown-token", None), ("GET", "/", None),
                    ("POST", "/t/%s/answer" % token, b"{"), ("POST", "/t/%s/answer" % token, b"x" * 20000),
                    ("DELETE", "/t/%s/state" % token, None)]
        for method, path, body in requests:
            status, headers, data = self.client.request(method, path, body)
            self.assertSecure(headers, "%s %s" % (method, path))
            for secret in (SUBJECT, "Петрова", self.register):
                self.assertNotIn(secret.encode(), data, path)
        _, state = self.client.state(token)
        kit.play(self.client, token, player)
        status, headers, data = self.client.request("GET", "/t/" + token)
        self.assertEqual(status, 410)
        self.assertSecure(headers, "a finished link's page")

    def test_the_page_and_its_files(self):
        _, _, token = self.new_link()
        status, headers, page = self.client.request("GET", "/t/" + token)
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("text/html"))
        text = page.decode()
        # Nothing fetched from anywhere else, and no inline script or style for the policy to refuse.
        self.assertNotIn("http", text.replace('http-equiv', ''))
        self.assertNotIn("<style", text)
        self.assertNotIn(" style=", text)
        self.assertIn('<script src="/s/link.js" defer></script>', text)
        # The contradiction question says what the program's dialog says, word for word, but
        # in Cyrillic letters only: the dialog's own text has Latin look-alikes, which a
        # Russian voice reads as English.
        ui = open(os.path.join(kit.SOURCE, "gui/main/ContradictionDialog.ui"), encoding="utf-8").read()
        for label in ("Ваши ответы содеpжат неустpанимые пpотивоpечия, делающие невозможной точную обpаботку pезультатов теста.",
                      "Совет: отдохните и повтоpите тест чеpез некотоpое вpемя.", "Противоречивые результаты"):
            self.assertIn(label, ui)
            self.assertIn(label.translate(kit.LOOK_ALIKES), text)
        for button in ("Повторить", "Продолжить", "Закончить", "Спасибо, тест завершён"):
            self.assertIn(button, text)
        words = {"the page": text}
        for path, kind in (("/s/link.js", "text/javascript"), ("/s/link.css", "text/css")):
            status, headers, data = self.client.request("GET", path)
            self.assertEqual((status, headers["content-type"].split(";")[0]), (200, kind))
            self.assertNotIn(b"http://", data)
            self.assertNotIn(b"https://", data)
            words[path] = data.decode()
        # Every Russian word the page or the server may show, in Cyrillic letters throughout:
        # the page's own texts, and the server's pages and lines of a link that cannot be taken.
        self.assertEqual(kit.mixed_words("содеpжат Весь экран"), ["содеpжат"])
        revoked, _, gone = self.new_link()
        kit.cli("link", "revoke", str(revoked), "--register", self.register)
        for path in ("/t/unknown-token", "/t/unknown-token/state", "/t/" + gone, "/t/%s/state" % gone):
            words[path] = self.client.request("GET", path)[2].decode()
        for what, said in words.items():
            self.assertEqual(kit.mixed_words(said), [], what)

    def test_an_unknown_token_gets_a_russian_page(self):
        for token in ("AAAAAAAAAAAAAAAAAAAAAA", "x", "%D0%B9" * 30, "a" * 500):
            status, headers, data = self.client.request("GET", "/t/" + token)
            self.assertEqual(status, 404, token)
            self.assertIn("Ссылка не найдена", data.decode())
            status, _, data = self.client.request("GET", "/t/%s/state" % token)
            self.assertEqual(status, 404)

    def test_the_bad_input_table(self):
        _, _, token = self.new_link()
        player = kit.Player()
        kit.play(self.client, token, player, stop_after=6)  # four greys and two pairs
        _, before = self.client.state(token)
        self.assertEqual((before["screen"], len(before["cards"])), (6, 2))
        good = player.answer_fields(before)

        def changed(**fields):
            body = dict(good)
            for k, v in fields.items():
                if v is None:
                    body.pop(k)
                else:
                    body[k] = v
            return json.dumps(body).encode()

        table = [
            (b'{"sequence": 7, "screen": 6,', "malformed JSON"),
            (b'[1, 2]', "not a JSON object"),
            (b'', "malformed JSON"),
            (changed(colour="#ff0000"), "unknown field 'colour'"),
            (changed(sequence="7"), "field 'sequence' is not a whole number"),
            (changed(sequence=7.5), "field 'sequence' is not a whole number"),
            (changed(screen=None), "field 'screen' is missing"),
            (changed(slot="0"), "field 'slot' is not a whole number"),
            (changed(slot=None), "exactly one of"),
            (changed(answer=1), "exactly one of"),
            (changed(milliseconds="800"), "field 'milliseconds' is not a number"),
            (changed(milliseconds=-1), "field 'milliseconds' is negative"),
            (changed(milliseconds=86400001), "field 'milliseconds' is over a day"),
            (changed(fullScreen=1), "field 'fullScreen' is not true or false"),
            (changed(viewport="1366x768"), "field 'viewport'"),
            (changed(viewport=[1366]), "field 'viewport'"),
            (changed(colourDepth=0), "field 'colourDepth'"),
            (changed(userAgent=5), "field 'userAgent' is not a string"),
            (changed(userAgent="x" * 513), "longer than 512"),
            (changed(slot=2), "slot 2 shows no card on this screen"),
            (changed(slot=-1), "slot -1 shows no card"),
            (changed(slot=None, answer=1), "the screen shows cards"),
            (changed(slot=None, restart=True), "the screen shows cards"),
            (changed(screen=5), "an answer for screen 5, but screen 6 is showing"),
            (changed(screen=9), "an answer for screen 9, but screen 6 is showing"),
            (changed(sequence=9), "answer 9 is out of order: answer 7 is next"),
            (changed(sequence=2, screen=1, slot=3), "answer 2 was already given, differently"),
        ]
        for body, reason in table:
            status, headers, data = self.client.request("POST", "/t/%s/answer" % token, body)
            text = data.decode()
            self.assertEqual(status, 400, (body, text))
            self.assertIn(reason, text, body)
            self.assertEqual(text.count("\n"), 1, text)
            self.assertSecure(headers, "400")
            self.assertEqual(self.client.state(token)[1], before, "the test changed after %r" % body)
        status, _, data = self.client.request("POST", "/t/%s/answer" % token, b" " * (16 * 1024 + 1))
        self.assertEqual(status, 413)
        self.assertEqual(self.client.state(token)[1], before)
        # A body of exactly 16 KiB is read (and refused only for what it says).
        status, _, data = self.client.request("POST", "/t/%s/answer" % token, b" " * (16 * 1024))
        self.assertEqual(status, 400)
        # The good answer still goes through, once, however often it is sent.
        for _ in range(3):
            status, after = self.client.answer(token, good)
            self.assertEqual((status, after["screen"]), (200, 7))
        self.assertEqual(self.client.state(token)[1]["screen"], 7)

    def test_a_whole_test_is_stored_with_its_origin_and_replays_to_its_report(self):
        link_id, url, token = self.new_link()
        self.assertRegex(token, r"^[A-Za-z0-9_-]{22}$")
        self.assertEqual(kit.link_list(self.register)[0]["state"], "unopened")
        player = kit.Player(question_answers=[1])
        env = {"fullScreen": True, "viewport": [360, 640], "colourDepth": 30, "userAgent": "Mozilla/5.0 (Test; Phone)"}
        kit.play(self.client, token, player, stop_after=3, env=env)
        self.assertEqual(kit.link_list(self.register)[0]["state"], "started")
        done = kit.play(self.client, token, player, env=env)
        self.assertEqual(done["kind"], "done")
        self.assertEqual(player.questions, 1, "the cyclic pairs meet the contradiction question once")
        entry = kit.link_list(self.register, SUBJECT)[0]
        self.assertEqual((entry["id"], entry["state"], entry["subject"]), (link_id, "finished", SUBJECT))
        test_id = entry["test"]
        stored = json.loads(kit.cli("register", "show", test_id, "--format", "json", "--register", self.register).stdout)
        self.assertEqual(stored["subject"], SUBJECT)
        self.assertEqual(stored["origin"], {"kind": "по ссылке", "userAgent": "Mozilla/5.0 (Test; Phone)",
                                            "viewport": "360x640", "colourDepth": 30, "fullScreen": True})
        self.assertTrue(stored["contradictory"] is False, "the ranking stands on the answers given after the repeat")
        kinds = [e["kind"] for e in stored["record"]["events"]]
        self.assertEqual(kinds.count("dialog"), 1)
        self.assertEqual(kinds.count("clock"), 2)
        times = [e["milliseconds"] for e in stored["record"]["events"] if e["kind"] == "choice"]
        self.assertEqual(set(times), {800})
        report = kit.cli("register", "show", test_id, "--register", self.register).stdout
        replayed = kit.cli("register", "replay", test_id, "--register", self.register).stdout
        self.assertGreater(len(report), 1000)
        self.assertEqual(replayed, report)
        listed = json.loads(kit.cli("register", "list", "--register", self.register, "--subject", SUBJECT).stdout)
        self.assertEqual([t["origin"] for t in listed if t["id"] == test_id][0]["kind"], "по ссылке")
        self.assertEqual([t["origin"] for t in listed if t["id"] != test_id], [None])
        csv = kit.cli("register", "export", "--register", self.register).stdout.decode("utf-8-sig").split("\r\n")
        self.assertIn(",origin,conclusion,", csv[0])
        self.assertIn("по ссылке; 360×640; 30 бит; полный экран: да; Mozilla/5.0 (Test; Phone)", csv[1] + csv[2])
        jsonl = [json.loads(line) for line in kit.cli("register", "export", "--format", "jsonl", "--register",
                                                     self.register).stdout.splitlines()]
        self.assertEqual(sorted(str(t["origin"]) for t in jsonl)[0], "None")
        # Its protocol tells where it was taken, as the register keeps it.
        pdf = os.path.join(self.dir, "protocol.pdf")
        kit.cli("register", "show", test_id, "--format", "pdf", "--output", pdf, "--register", self.register)
        text = " ".join(subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, check=True).stdout.decode().split())
        self.assertIn("по ссылке, в браузере испытуемого", text)
        self.assertIn("Браузер: Mozilla/5.0 (Test; Phone); окно 360×640; цвет 30 бит; во весь экран.", text)
        # Single use: the page says so; another answer is one after the end; the last one sent
        # again (its reply lost) still gets the end.
        status, headers, page = self.client.request("GET", "/t/" + token)
        self.assertEqual(status, 410)
        self.assertIn("Тест по этой ссылке уже пройден", page.decode())
        self.assertEqual(self.client.state(token)[0], 410)
        status, text = self.client.answer(token, dict(env, sequence=done["screen"] + 1, screen=done["screen"], slot=0, milliseconds=5))
        self.assertEqual((status, text), (400, "the test is finished\n"))
        self.assertEqual(kit.cli("link", "revoke", str(link_id), "--register", self.register, check=False).returncode, 1)
        self.assertEqual(len(json.loads(kit.cli("register", "list", "--register", self.register).stdout)), 2)

    def test_a_female_subjects_test_is_stored_in_the_feminine(self):
        kit.add_subject(self.register, "Петрова", sex="f")
        reports = {}
        for name in (SUBJECT, "Петрова"):
            _, _, token = kit.create_link(self.register, name)
            self.assertEqual(kit.play(self.client, token, kit.Player(question_answers=[1]))["kind"], "done")
            test_id = kit.link_list(self.register, name)[0]["test"]
            reports[name] = kit.cli("register", "show", test_id, "--register", self.register).stdout.decode("cp1251")
            self.assertEqual(kit.cli("register", "replay", test_id, "--register", self.register).stdout.decode("cp1251"),
                             reports[name])
        his, hers = (reports[n].split("\r\n")[1:] for n in (SUBJECT, "Петрова"))
        self.assertNotEqual(his, hers, "the same answers, another rendering")
        def count(lines, forms):
            text = " ".join(lines).lower()
            for mark in ",.;:?()\"":
                text = text.replace(mark, " ")
            return sum(text.split().count(f) for f in forms)
        self.assertGreater(count(hers, ("она", "её", "ей")), count(his, ("она", "её", "ей")))
        self.assertLess(count(hers, ("он", "его", "ему")), count(his, ("он", "его", "ему")))

    def test_stop_then_start_again(self):
        link_id, _, token = self.new_link()
        player = kit.Player(question_answers=[3])
        state = kit.play(self.client, token, player, stop_after=33)
        self.assertEqual(state["kind"], "stopped")
        status, text = self.client.answer(token, dict(kit.ENV, sequence=state["screen"] + 1, screen=state["screen"], slot=0, milliseconds=1))
        self.assertEqual(status, 400)
        state = kit.play(self.client, token, kit.Player(question_answers=[2]))
        self.assertEqual(state["kind"], "done")
        test_id = kit.link_list(self.register)[0]["test"]
        stored = json.loads(kit.cli("register", "show", test_id, "--format", "json", "--register", self.register).stdout)
        # The stored record is the attempt that finished, from its first grey.
        self.assertEqual([e["kind"] for e in stored["record"]["events"][:2]], ["choice", "choice"])
        self.assertTrue(stored["contradictory"])
        self.assertEqual(kit.cli("register", "replay", test_id, "--register", self.register).stdout,
                         kit.cli("register", "show", test_id, "--register", self.register).stdout)

    def test_revoked_and_expired_links_are_gone(self):
        revoked_id, _, revoked = self.new_link()
        expired_id, _, expired = self.new_link(days=1)
        kit.play(self.client, revoked, stop_after=2)
        kit.cli("link", "revoke", str(revoked_id), "--register", self.register)
        again = kit.cli("link", "revoke", str(revoked_id), "--register", self.register, check=False)
        self.assertEqual((again.returncode, again.stderr.decode()), (1, "link %d is already revoked\n" % revoked_id))
        with sqlite3.connect(self.register) as db:
            db.execute("UPDATE links SET expires = '2001-01-01T00:00:00.000Z' WHERE id = ?", (expired_id,))
        states = {e["id"]: e["state"] for e in kit.link_list(self.register)}
        self.assertEqual((states[revoked_id], states[expired_id]), ("revoked", "expired"))
        for token, text in ((revoked, "Эта ссылка отозвана"), (expired, "Срок действия этой ссылки истёк")):
            status, _, page = self.client.request("GET", "/t/" + token)
            self.assertEqual(status, 410)
            self.assertIn(text, page.decode())
            self.assertEqual(self.client.state(token), (410, text + ".\n"))
            status, _ = self.client.answer(token, dict(kit.ENV, sequence=3, screen=2, slot=0, milliseconds=1))
            self.assertEqual(status, 410)
        missing = kit.cli("link", "revoke", "999", "--register", self.register, check=False)
        self.assertEqual((missing.returncode, missing.stderr.decode()), (1, "not found: link 999\n"))

    def test_two_processes_on_one_file_and_a_killed_one_lose_nothing(self):
        _, _, token = self.new_link()
        other = self.start_server()
        clients = [self.client, kit.Client(other.port)]
        player = kit.Player()
        _, state = self.client.state(token)
        n = 0
        while state["kind"] != "done":
            fields = player.answer_fields(state)
            if n == 20:
                # Killed after the answer is taken, before its reply: the answer is sent again
                # to the other process and taken once.
                status, _ = clients[0].answer(token, fields)
                self.servers[0].kill()
                self.servers[0].start()
                clients[0] = kit.Client(self.servers[0].port)
            status, state = clients[n % 2].answer(token, fields)
            self.assertEqual(status, 200, state)
            n += 1
        # 4 greys, 28 pairs, the question, 28 pairs again, 30 four-colour pairs: none doubled.
        self.assertEqual(state["screen"], 91)
        tests = json.loads(kit.cli("register", "list", "--register", self.register, "--subject", SUBJECT).stdout)
        self.assertEqual(len(tests), 2)

    def test_the_register_and_the_log_keep_no_token(self):
        _, url, token = self.new_link()
        kit.play(self.client, token, stop_after=5)
        self.client.request("GET", "/t/" + token)
        self.client.request("GET", "/t/%s/state" % token)
        for name in os.listdir(self.dir):
            if name.startswith("register.sqlite"):
                self.assertNotIn(token.encode(), open(os.path.join(self.dir, name), "rb").read(), name)
        with sqlite3.connect(self.register) as db:
            (hashed,) = db.execute("SELECT token_hash FROM links").fetchone()
            columns = [r[1] for r in db.execute("PRAGMA table_info(link_answers)")] + [r[1] for r in db.execute("PRAGMA table_info(links)")]
        import hashlib
        self.assertEqual(hashed, hashlib.sha256(token.encode()).hexdigest())
        self.assertFalse([c for c in columns if "ip" in c.split("_") or "address" in c])
        self.server.stop()
        self.assertNotIn(token.encode(), self.server.proc.stderr.read())


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")
