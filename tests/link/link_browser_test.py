"""Whole tests by link in a real browser (Debian's chromium, headless, driven by Selenium
through chromium-driver) behind a real nginx with TLS, in front of real tintoral-server
processes: a laptop by keys, a phone by touch, a reload, a killed server, and two servers
taking turns on one PostgreSQL register. Everything is started here and removed after."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkkit as kit  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

SUBJECT = "Соколов"
LAPTOP = (1366, 768)
PHONE = (360, 640)


def browser(profile, size, phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--ignore-certificate-errors", "--disable-dev-shm-usage", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": size[0], "height": size[1], "pixelRatio": 2.0, "touch": True},
            "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 5) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/120.0 Mobile Safari/537.36"})
    else:
        options.add_argument("--window-size=%d,%d" % size)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    if not phone:
        # The window's outer size is what the flag sets: make the page's own area the laptop's.
        inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
        driver.set_window_size(2 * size[0] - inner[0], 2 * size[1] - inner[1])
    return driver


def hex_of(css):
    r, g, b = [int(x) for x in re.findall(r"\d+", css)[:3]]
    return "#%02x%02x%02x" % (r, g, b)


def contrast(css_a, css_b):
    """The WCAG contrast ratio of two CSS colours."""
    def luminance(css):
        channels = [int(x) / 255 for x in re.findall(r"\d+", css)[:3]]
        r, g, b = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    high, low = sorted((luminance(css_a), luminance(css_b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def focus_ring(driver):
    """The focused element's ring: its colour, style and width in pixels."""
    return driver.execute_script("""
        const s = getComputedStyle(document.activeElement);
        return [s.outlineColor, s.outlineStyle, parseFloat(s.outlineWidth)];""")


def resize(driver, size):
    """Makes the page's own area width × height (a desktop window, resized)."""
    for _ in range(4):
        inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
        if inner == list(size):
            # The page lays itself out again on the resize event: after two frames it has.
            driver.execute_async_script("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))")
            return
        outer = driver.get_window_size()
        driver.set_window_size(outer["width"] + size[0] - inner[0], outer["height"] + size[1] - inner[1])
    raise AssertionError("the window does not take the size %dx%d: %s" % (size + (inner,)))


# The accessibility engine, from npm (tools/install-deps.sh), run inside the page.
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules/axe-core/axe.min.js")
WCAG21_A_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]


def axe_violations(driver):
    """What the engine finds against WCAG 2.1 A and AA on the page as it stands, one line each."""
    if not driver.execute_script("return typeof axe === 'object'"):
        driver.execute_script(open(AXE, encoding="utf-8").read())
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations']}).then(
          (r) => done(r.violations.map((v) => v.id + ': ' + v.help + ': ' +
                      v.nodes.map((n) => n.target.join(' ') + ' (' + n.failureSummary + ')').join('; '))),
          (e) => done(['the engine failed: ' + e]));""", WCAG21_A_AA)


class Page:
    """The page as a subject sees it: what is up, and a choice by click, touch or key."""

    def __init__(self, driver, use_keys):
        self.driver, self.use_keys = driver, use_keys

    def wait(self, condition, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.01)
        raise AssertionError("the page did not get there: kind %s, screen %s" % (self.kind(), self.body("screen")))

    def body(self, name):
        return self.driver.execute_script("return document.body.dataset[arguments[0]] || ''", name)

    def kind(self):
        return self.body("kind")

    def ready(self):
        kind = self.kind()
        return kind in ("intro", "done", "problem") or self.body("ready") == "yes"

    def state(self):
        """The screen as the player's strategy reads it, in one look at the page."""
        return self.driver.execute_script("""
            const b = document.body.dataset, s = {kind: b.kind, screen: Number(b.screen)};
            if (b.kind === 'cards')
              s.cards = Array.from({length: Number(b.count)}, (_, k) => document.querySelector('.card[data-slot="' + k + '"]')).map((c) => {
                if (c.hidden) return null;
                const [r, g, bl] = getComputedStyle(c).backgroundColor.match(/\\d+/g).map(Number);
                return '#' + [r, g, bl].map((v) => v.toString(16).padStart(2, '0')).join('');
              });
            return s;""")

    def answer(self, fields, before=None):
        before = before if before is not None else self.body("screen")
        if "answer" in fields:
            self.driver.find_element(By.CSS_SELECTOR, '#question button[data-answer="%d"]' % fields["answer"]).click()
        elif "restart" in fields:
            self.driver.find_element(By.ID, "restart").click()
        else:
            slot = fields["slot"]
            if self.use_keys:
                ActionChains(self.driver).send_keys(self.key_of(slot)).perform()
            else:
                self.driver.find_element(By.CSS_SELECTOR, '.card[data-slot="%d"]' % slot).click()
        # Waited for inside the page: one command, not one a poll.
        if not self.driver.execute_async_script("""
                const before = arguments[0], done = arguments[arguments.length - 1], end = Date.now() + 20000;
                (function look() {
                  const b = document.body.dataset;
                  if (b.screen !== before && (b.ready === 'yes' || b.kind === 'done' || b.kind === 'problem'))
                    return done(true);
                  if (Date.now() > end)
                    return done(false);
                  setTimeout(look, 5);
                })();""", before):
            raise AssertionError("the page did not go past screen %s: kind %s" % (before, self.kind()))

    def rects(self):
        """Each shown card's place on the page: x, y, side."""
        return self.driver.execute_script("""
            return [0, 1, 2, 3, 4].map((k) => document.querySelector('.card[data-slot="' + k + '"]')).map((c) => {
              if (c.hidden) return null;
              const r = c.getBoundingClientRect();
              return [r.left, r.top, r.width, r.height];
            });""")

    def key_of(self, slot):
        if int(self.body("count")) == 2:
            return Keys.ARROW_LEFT if slot == 0 else Keys.ARROW_RIGHT
        # Reading order of the five places, by top, then by left, as the page lays them out.
        rects = self.driver.execute_script(
            "return [0, 1, 2, 3, 4].map((k) => document.querySelector('.card[data-slot=\"' + k + '\"]'))"
            ".map((c) => [c.offsetTop, c.offsetLeft])")
        order = sorted(range(5), key=lambda k: (rects[k][0], rects[k][1]))
        return str(order.index(slot) + 1)

    def in_view(self, element_id):
        """Whether the element is shown whole inside the window."""
        return self.driver.execute_script("""
            const e = document.getElementById(arguments[0]), r = e.getBoundingClientRect();
            return !e.hidden && e.offsetParent !== null && r.width > 0 && r.left >= 0 && r.top >= 0 &&
                   r.right <= window.innerWidth && r.bottom <= window.innerHeight;""", element_id)

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def click_card(self, slot):
        self.driver.find_element(By.CSS_SELECTOR, '.card[data-slot="%d"]' % slot).click()

    def cards_inside(self, width, height):
        """The shown cards' sides, each checked to lie inside the page's area."""
        sides = []
        for r in self.rects():
            if r:
                x, y, w, h = r
                assert x >= 0 and y >= 0 and x + w <= width and y + h <= height, r
                sides.append(int(w))
        return sides


class BrowserKit(unittest.TestCase):
    """Starts the servers, nginx and the browsers of a test, and removes them after."""
    pg = False

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tintoral-browser-")
        os.chmod(self.dir, 0o755)
        self.env = dict(os.environ)
        if self.pg:
            cluster = os.environ.get("TINTORAL_TEST_PG_CLUSTER")
            if not cluster:
                self.skipTest("no PostgreSQL test cluster (TINTORAL_TEST_PG_CLUSTER)")
            self.register, self.env, _ = kit.pg_database(cluster)
            os.environ["PGPASSFILE"] = self.env["PGPASSFILE"]
        else:
            self.register = os.path.join(self.dir, "register.sqlite")
        kit.add_subject(self.register, SUBJECT)
        self.servers, self.nginx, self.drivers = [], None, []

    def tearDown(self):
        for d in self.drivers:
            d.quit()
        if self.nginx:
            self.nginx.stop()
        for s in self.servers:
            s.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def serve(self, processes=1, faults=False):
        self.servers = [kit.Server(self.register, env=self.env) for _ in range(processes)]
        self.nginx = kit.Nginx(os.path.join(self.dir, "nginx"), [s.port for s in self.servers], faults=faults)
        _, url, token = kit.create_link(self.register, SUBJECT, base="https://127.0.0.1:%d" % self.nginx.port)
        return url, token

    def open(self, url, size, phone=False, use_keys=False):  # chromium
        profile = os.path.join(self.dir, "profile-%d" % len(self.drivers))
        driver = browser(profile, size, phone)
        self.drivers.append(driver)
        driver.get(url)
        page = Page(driver, use_keys)
        page.wait(lambda: page.kind() in ("intro", "cards", "problem"))
        return page

    def play(self, page, player, until=None, each=None):
        if page.kind() == "intro":
            page.driver.find_element(By.ID, "start").click()
            page.wait(page.ready)
        while True:
            state = page.state()
            if state["kind"] == "done" or (until is not None and state["screen"] >= until):
                break
            if state["kind"] == "problem":
                self.fail(page.driver.find_element(By.ID, "problemText").text)
            if each:
                each(page, state)
            page.answer(player.choose(state), str(state["screen"]))

    def finished_test(self, within=1.0):
        """The link's stored test, which must be in the register within `within` seconds of the end."""
        end = time.time() + within
        while True:
            entry = kit.link_list(self.register)[0]
            if entry["state"] == "finished" or time.time() > end:
                break
            time.sleep(0.05)
        self.assertEqual(entry["state"], "finished")
        return entry["test"]

    def check_replay(self, test_id):
        stored = json.loads(kit.cli("register", "show", test_id, "--format", "json", "--register", self.register).stdout)
        self.assertEqual(stored["subject"], SUBJECT)
        self.assertEqual(kit.cli("register", "replay", test_id, "--register", self.register).stdout,
                         kit.cli("register", "show", test_id, "--register", self.register).stdout)
        return stored



class Browser(BrowserKit):
    def test_a_laptop_takes_a_whole_test_by_keys_with_the_question_answered(self):
        url, token = self.serve()
        page = self.open(url, LAPTOP, use_keys=True)
        self.assertEqual(page.kind(), "intro")
        seen = {"sides": set()}

        def look(p, state):
            if state["kind"] == "cards":
                seen["sides"].add((len(state["cards"]), min(p.cards_inside(*LAPTOP))))
            shots = os.environ.get("TINTORAL_SCREENSHOTS")
            if shots and (state["kind"] == "question" or state["screen"] == 4):
                p.driver.save_screenshot(os.path.join(shots, "link-laptop-%s.png" % state["kind"]))
            title = p.driver.find_element(By.ID, "title")
            self.assertEqual(title.is_displayed(), state["kind"] == "cards", state)
            bar = p.driver.find_element(By.ID, "progress")
            if state["screen"] == 0:
                # Each grey is named by the key that chooses it: key 3 is the middle one.
                for slot in range(5):
                    card = p.driver.find_element(By.CSS_SELECTOR, '.card[data-slot="%d"]' % slot)
                    self.assertEqual(card.accessible_name, "Карточка " + p.key_of(slot))
                self.assertEqual(p.driver.find_element(By.CSS_SELECTOR, '.card[data-slot="4"]').accessible_name, "Карточка 3")
                self.assertEqual(bar.accessible_name, "Секция 1 из 7, ответ 1 из 4")
                # Tab meets the header's button, then the cards in the keys' order, each with a
                # ring seen on what stands around it.
                ground = p.driver.execute_script("return getComputedStyle(document.body).backgroundColor")
                header = p.driver.find_element(By.ID, "bar").value_of_css_property("background-color")
                for name, around in (("Весь экран", header), ("Карточка 1", ground), ("Карточка 2", ground)):
                    ActionChains(p.driver).send_keys(Keys.TAB).perform()
                    self.assertEqual(p.driver.switch_to.active_element.accessible_name, name)
                    colour, style, width = focus_ring(p.driver)
                    self.assertTrue(style != "none" and width >= 2 and contrast(colour, around) >= 3, (name, colour, style, width))
            if state["screen"] == 17:
                self.assertEqual(bar.aria_role, "progressbar")
                self.assertEqual(bar.accessible_name, "Секция 2 из 7, ответ 14 из 28")
                self.assertEqual([c.accessible_name for c in p.driver.find_elements(By.CSS_SELECTOR, ".card:not([hidden])")],
                                 ["Левая карточка", "Правая карточка"])
            if state["kind"] == "question":
                question = p.driver.find_element(By.ID, "question")
                self.assertIn("Ваши ответы содержат неустранимые противоречия", question.text)
                # A modal dialog, named by its heading, with the focus in it and kept there:
                # Tab goes round its buttons, Escape does not close it.
                self.assertEqual((question.aria_role, question.accessible_name), ("dialog", "Противоречивые результаты"))
                self.assertTrue(p.driver.execute_script("return arguments[0].matches(':modal')", question))
                inside = "return arguments[0].contains(document.activeElement)"
                self.assertTrue(p.driver.execute_script(inside, question))
                met = set()
                for _ in range(7):
                    ActionChains(p.driver).send_keys(Keys.TAB).perform()
                    self.assertTrue(p.driver.execute_script(inside, question))
                    met.add(p.driver.switch_to.active_element.text)
                    colour, style, width = focus_ring(p.driver)
                    panel = question.value_of_css_property("background-color")
                    self.assertTrue(style != "none" and width >= 2 and contrast(colour, panel) >= 3, (colour, style, width))
                self.assertEqual(met, {"Повторить", "Продолжить", "Закончить"})
                ActionChains(p.driver).send_keys(Keys.ESCAPE).perform()
                ActionChains(p.driver).send_keys(Keys.ESCAPE).perform()
                self.assertTrue(p.driver.execute_script("return arguments[0].open && document.body.dataset.kind === 'question'", question))
                seen["question"] = True

        player = kit.Player(question_answers=[1])
        self.play(page, player, each=look)
        self.assertEqual(page.driver.find_element(By.ID, "done").text.splitlines()[0], "Спасибо, тест завершён")
        self.assertTrue(seen.get("question"))
        # As large as the window allows: five greys 343 px, a pair 671 px on a 1366×768 page.
        sides = dict(seen["sides"])
        self.assertGreaterEqual(sides[5], 340, seen)
        self.assertGreaterEqual(sides[2], 660, seen)
        stored = self.check_replay(self.finished_test())
        self.assertEqual(stored["origin"]["kind"], "по ссылке")
        self.assertEqual(stored["origin"]["viewport"], "1366x768")
        self.assertIn("Chrome", stored["origin"]["userAgent"])
        self.assertEqual(stored["origin"]["colourDepth"], 24)
        self.assertEqual([e["kind"] for e in stored["record"]["events"]].count("dialog"), 1)
        # A reload of a finished link: the page says the test is taken.
        page.driver.refresh()
        self.assertIn("Тест по этой ссылке уже пройден", page.driver.find_element(By.TAG_NAME, "h1").text)

    def test_a_phone_takes_a_whole_test_by_touch_in_full_screen(self):
        url, token = self.serve()
        page = self.open(url, PHONE, phone=True)
        sides = set()
        if os.environ.get("TINTORAL_SCREENSHOTS"):
            page.driver.save_screenshot(os.path.join(os.environ["TINTORAL_SCREENSHOTS"], "link-phone-intro.png"))

        def look(p, state):
            if state["kind"] == "cards":
                sides.add((len(state["cards"]), min(p.cards_inside(*PHONE))))
                if os.environ.get("TINTORAL_SCREENSHOTS") and state["screen"] in (1, 40):
                    p.driver.save_screenshot(os.path.join(os.environ["TINTORAL_SCREENSHOTS"],
                                                          "link-phone-%d.png" % state["screen"]))

        # A screen that is only touched is not told of keys.
        intro = page.text("intro")
        self.assertIn("Выбор — касанием карточки.", intro)
        self.assertNotIn("клавиш", intro)
        self.assertNotIn("←", intro)
        page.driver.find_element(By.ID, "full").click()
        self.play(page, kit.Player(question_answers=[2]), each=look)
        # Upright, the five cards stand turned on their side: larger than in the program's layout.
        self.assertGreaterEqual(min(s for n, s in sides if n == 5), 160, sides)
        self.assertGreaterEqual(min(s for n, s in sides if n == 2), 160, sides)
        stored = self.check_replay(self.finished_test())
        self.assertEqual(stored["origin"]["viewport"], "360x640")
        self.assertIn("Mobile", stored["origin"]["userAgent"])
        self.assertEqual(stored["origin"]["fullScreen"], page.driver.execute_script("return !!document.fullscreenElement"))
        self.assertTrue(stored["contradictory"])

    def test_a_reload_in_the_middle_continues(self):
        url, token = self.serve()
        page = self.open(url, LAPTOP)
        player = kit.Player()
        self.play(page, player, until=12)
        page.driver.refresh()
        page.wait(lambda: page.kind() == "cards" and page.ready())
        self.assertEqual(page.body("screen"), "12")
        # Another browser on the same link continues the same test, too.
        other = self.open(url, PHONE, phone=True)
        other.wait(lambda: other.kind() == "cards" and other.ready())
        self.assertEqual(other.body("screen"), "12")
        self.play(other, player, until=20)
        self.play(page, player)  # its screen is stale: its answer is refused, it shows the screen as it is, then goes on
        self.check_replay(self.finished_test())

    def test_a_server_killed_and_started_again_in_the_middle_loses_nothing(self):
        url, token = self.serve()
        page = self.open(url, LAPTOP)
        player = kit.Player()
        self.play(page, player, until=15)
        self.servers[0].kill()
        # The next choice meets no server; the page asks again until it is back.
        state = page.state()
        card = page.driver.find_element(By.CSS_SELECTOR, '.card[data-slot="%d"]' % player.choose(state)["slot"])
        card.click()
        time.sleep(0.7)
        self.servers[0].start()
        page.wait(lambda: page.body("screen") == "16" and page.ready())
        self.play(page, player)
        stored = self.check_replay(self.finished_test())
        self.assertEqual(len([e for e in stored["record"]["events"] if e["kind"] == "choice"]), 90)

    def assertSaysOnlyRussian(self, page, element_id):
        """Nothing of a reply's own body (nginx's English HTML, a server's line) on the panel."""
        said = page.text(element_id)
        self.assertIsNone(re.search(r"[A-Za-z<>]", said), said)
        self.assertEqual(kit.mixed_words(said), [], said)

    def choose_and_break(self, page, player, breaking):
        """The subject chooses a card while `breaking` holds; what the page then says."""
        state = page.state()
        slot = player.choose(state)["slot"]
        breaking()
        page.click_card(slot)
        page.wait(lambda: page.kind() == "problem")
        return state, state["cards"][slot]

    def test_a_restart_a_rate_limit_and_a_lost_connection_are_said_in_russian_and_the_test_goes_on(self):
        url, token = self.serve(faults=True)
        page = self.open(url, PHONE, phone=True)
        player = kit.Player()
        self.play(page, player, until=6)
        page.driver.execute_script("window.notReloaded = true")
        server = self.servers[0]
        cases = (("restart", "Сервер перезапускается…", server.stop, server.start),
                 ("busy", "Слишком много запросов…", lambda: self.nginx.fault(429), self.nginx.fault),
                 ("offline", "Нет связи с сервером", self.nginx.stop, self.nginx.start))
        for name, heading, breaking, mending in cases:
            with self.subTest(name):
                state, colour = self.choose_and_break(page, player, breaking)
                self.assertEqual(page.text("problemText"), heading)
                self.assertSaysOnlyRussian(page, "problem")
                # The page retries by itself and says so; the button stays in view at 360×640.
                self.assertRegex(page.text("problemNext"), r"^Сервер не подтвердил ваш ответ\. Страница повторит попытку сама через \d+ с\.$")
                self.assertTrue(page.in_view("retry"), name)
                self.assertEqual(hex_of(page.driver.find_element(By.ID, "choiceSwatch").value_of_css_property("background-color")), colour)
                if os.environ.get("TINTORAL_SCREENSHOTS"):
                    page.driver.save_screenshot(os.path.join(os.environ["TINTORAL_SCREENSHOTS"], "link-phone-%s.png" % name))
                mending()
                page.wait(lambda: page.body("screen") == str(state["screen"] + 1) and page.ready(), 30)
                self.assertTrue(page.driver.execute_script("return window.notReloaded === true"))
        self.assertEqual(kit.Client(server.port).state(token)[1]["screen"], 9)

    def test_any_other_reply_says_its_code_and_one_press_resends_the_choice(self):
        url, token = self.serve(faults=True)
        page = self.open(url, LAPTOP)
        player = kit.Player()
        self.play(page, player, until=5)
        direct = kit.Client(self.servers[0].port)
        # 200 here is a page in the server's place (a network's login page): not the server's answer.
        for status in (400, 403, 413, 500, 200):
            with self.subTest(status=status):
                state, colour = self.choose_and_break(page, player, lambda: self.nginx.fault(status))
                self.assertEqual(page.body("status"), str(status))
                self.assertRegex(page.text("problemWhy"), r"\bкод(ом)? %d\b" % status)
                self.assertSaysOnlyRussian(page, "problem")
                # Not sent: the server has not got it, the page says so and keeps the choice.
                self.assertEqual(direct.state(token)[1]["screen"], state["screen"])
                self.assertTrue(page.text("problemNext").startswith("Сервер не подтвердил ваш ответ."))
                self.assertNotIn("не потерян", page.text("problem"))
                self.assertEqual(hex_of(page.driver.find_element(By.ID, "choiceSwatch").value_of_css_property("background-color")), colour)
                retry = page.driver.find_element(By.ID, "retry")
                self.assertEqual(retry.text, "Отправить ещё раз")
                self.assertEqual(page.driver.switch_to.active_element, retry)
                self.nginx.fault(None)
                retry.click()
                page.wait(lambda: page.body("screen") == str(state["screen"] + 1) and page.ready())
                self.assertEqual(direct.state(token)[1]["screen"], state["screen"] + 1)
        # A link revoked during the test: the server's own 410, said in the page's words, with
        # nothing to retry.
        kit.cli("link", "revoke", str(kit.link_list(self.register)[0]["id"]), "--register", self.register)
        self.choose_and_break(page, player, lambda: None)
        self.assertEqual(page.text("problemText"), "Ссылка больше не действует")
        self.assertSaysOnlyRussian(page, "problem")
        self.assertFalse(page.driver.find_element(By.ID, "retry").is_displayed())

    def test_every_kind_of_screen_passes_the_accessibility_engine_at_both_sizes(self):
        self.assertTrue(os.path.exists(AXE), "no %s: run tools/install-deps.sh" % AXE)
        url, token = self.serve(faults=True)
        page = self.open(url, LAPTOP)
        driver = page.driver
        checked = []
        shots = os.environ.get("TINTORAL_SCREENSHOTS")

        def check(name):
            for size in (PHONE, LAPTOP):
                resize(driver, size)
                self.assertEqual(axe_violations(driver), [], "%s at %dx%d" % ((name,) + size))
                self.assertEqual(kit.mixed_words(driver.find_element(By.TAG_NAME, "body").text), [], name)
                if name in ("404", "410"):
                    # The message keeps a margin on a narrow screen.
                    box = driver.find_element(By.TAG_NAME, "main").rect
                    self.assertGreaterEqual(box["x"], 8, (name, size))
                    self.assertLessEqual(box["x"] + box["width"], size[0] - 8, (name, size))
                if shots:
                    driver.save_screenshot(os.path.join(shots, "link-a11y-%s-%dx%d.png" % ((name,) + size)))
            checked.append(name)

        def section():
            return driver.find_element(By.ID, "section").get_attribute("textContent")

        def look(p, state):
            if state["kind"] == "cards" and len(state["cards"]) == 2 and "pair" not in checked:
                check("pair")
            elif state["kind"] == "stopped":
                check("stopped")
            elif state["kind"] == "cards" and section().startswith("Секция 3 ") and "four-colour table" not in checked:
                check("four-colour table")

        check("instruction")
        driver.find_element(By.ID, "start").click()
        page.wait(page.ready)
        check("greys")
        # The question answered "Закончить": the test stops and starts again, then goes on.
        player = kit.Player(question_answers=[3])
        self.play(page, player, until=32, each=look)
        self.assertEqual(page.kind(), "question")
        check("question")
        # Its answer refused on the way: the problem stands over the question, which gives
        # way to it (a modal dialog left open would leave the problem's button dead).
        self.nginx.fault(500)
        driver.find_element(By.CSS_SELECTOR, '#question button[data-answer="%d"]' % player.choose(page.state())["answer"]).click()
        page.wait(lambda: page.kind() == "problem")
        self.assertEqual(page.text("choiceText"), "«Закончить»")
        self.assertFalse(driver.find_element(By.ID, "choiceSwatch").is_displayed())
        check("problem")
        self.nginx.fault(None)
        driver.find_element(By.ID, "retry").click()
        page.wait(lambda: page.kind() == "stopped" and page.ready())
        self.play(page, player, each=look)
        check("end")
        driver.refresh()
        check("410")
        driver.get(url.rsplit("/", 1)[0] + "/AAAAAAAAAAAAAAAAAAAAAA")
        check("404")
        for name in ("instruction", "greys", "pair", "question", "stopped", "four-colour table", "problem", "end", "410", "404"):
            self.assertIn(name, checked)



class Marionette:
    """Debian's firefox-esr, headless, driven through its own remote protocol (Marionette:
    length-prefixed JSON on a loopback port; Debian ships no geckodriver)."""

    def __init__(self, profile, size):
        self.port = kit.free_port()
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            prefs.write('user_pref("marionette.port", %d);\n' % self.port)
            prefs.write('user_pref("browser.shell.checkDefaultBrowser", false);\n')
        env = dict(os.environ, MOZ_HEADLESS_WIDTH=str(size[0]), MOZ_HEADLESS_HEIGHT=str(size[1]), HOME=profile)
        self.proc = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--no-remote", "--profile", profile],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        import socket
        for _ in range(1200):
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), 1)
                break
            except OSError:
                time.sleep(0.1)
        else:
            raise AssertionError("firefox did not open its remote port")
        self.sock.settimeout(240)  # a new session takes long on a busy machine
        self.buffer = b""
        self.next_id = 0
        self._read()  # the hello
        self.command("WebDriver:NewSession", {"acceptInsecureCerts": True})
        self.command("WebDriver:SetWindowRect", {"width": size[0], "height": size[1]})

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self.sock.recv(65536)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def command(self, name, parameters):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, parameters]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self._read()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise AssertionError("%s: %s" % (name, reply[2]))
                return reply[3]

    def execute_script(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})["value"]

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def refresh(self):
        self.command("WebDriver:Refresh", {})

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
            self.proc.wait(30)
        except Exception:
            pass
        # Whatever of this Firefox is left (its content processes are in its own session) goes.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


class FirefoxPage(Page):
    """The page in Firefox: choices by the page's own click and key events."""

    def answer(self, fields, before=None):
        before = before if before is not None else self.body("screen")
        if "answer" in fields:
            self.driver.execute_script("document.querySelector('#question button[data-answer=\"' + arguments[0] + '\"]').click()", fields["answer"])
        elif "restart" in fields:
            self.driver.execute_script("document.getElementById('restart').click()")
        elif self.use_keys:
            key = {Keys.ARROW_LEFT: "ArrowLeft", Keys.ARROW_RIGHT: "ArrowRight"}.get(self.key_of(fields["slot"]), self.key_of(fields["slot"]))
            self.driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: arguments[0]}))", key)
        else:
            self.driver.execute_script("document.querySelector('.card[data-slot=\"' + arguments[0] + '\"]').click()", fields["slot"])
        self.wait(lambda: self.driver.execute_script(
            "const b = document.body.dataset; return b.screen !== arguments[0] && (b.ready === 'yes' || b.kind === 'done' || b.kind === 'problem')", before))


@unittest.skipUnless(shutil.which("firefox-esr"), "firefox-esr is not installed")
class Firefox(BrowserKit):
    def test_firefox_takes_a_whole_test_by_clicks_and_keys(self):
        url, token = self.serve()
        driver = Marionette(os.path.join(self.dir, "firefox"), PHONE)  # the size Firefox gives is checked below
        self.drivers.append(driver)
        driver.get(url)
        page = FirefoxPage(driver, use_keys=False)
        page.wait(lambda: page.kind() == "intro", 60)
        driver.execute_script("document.getElementById('start').click()")
        page.wait(page.ready)
        player = kit.Player(question_answers=[1])
        half = {"keys": False}
        inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")

        def look(p, state):
            if state["kind"] == "cards":
                self.assertGreaterEqual(min(p.cards_inside(*inner)), 150)
                p.use_keys = state["screen"] % 2 == 1  # keys and clicks by turns
                half["keys"] |= p.use_keys

        while page.kind() != "done":
            self.assertNotEqual(page.kind(), "problem")
            state = page.state()
            look(page, state)
            page.answer(player.choose(state))
        self.assertTrue(half["keys"])
        self.assertEqual(player.questions, 1)
        stored = self.check_replay(self.finished_test())
        self.assertEqual(stored["origin"]["viewport"], "%dx%d" % tuple(inner))
        self.assertIn("Firefox", stored["origin"]["userAgent"])


class BrowserOnPostgreSQL(BrowserKit):
    pg = True

    def test_two_servers_behind_one_nginx_take_turns(self):
        url, token = self.serve(processes=2)
        page = self.open(url, LAPTOP)
        self.play(page, kit.Player())
        stored = self.check_replay(self.finished_test())
        self.assertEqual(len([e for e in stored["record"]["events"] if e["kind"] == "choice"]), 90)
        self.assertEqual(len(json.loads(kit.cli("register", "list", "--register", self.register).stdout)), 2)
        # Each process answered about half of the answers, one after the other.
        log = open(os.path.join(self.nginx.dir, "logs/access.log")).read().splitlines()
        posts = [line.split()[5] for line in log if " POST " in line]
        self.assertEqual(len(posts), 91)
        for s in self.servers:
            self.assertGreater(posts.count("127.0.0.1:%d" % s.port), 40)
        self.assertGreater(sum(a != b for a, b in zip(posts, posts[1:])), 80)
        self.assertNotIn(token, "\n".join(log))


if __name__ == "__main__":
    unittest.main(verbosity=2, warnings="ignore")
