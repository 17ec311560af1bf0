// The page of a test by link. It keeps nothing of the test itself: every answer goes to the
// server, whose reply says what to show next, so a reload or another browser continues.
'use strict';
(function () {
  const token = location.pathname.split('/')[2] || '';
  const base = '/t/' + token;
  const $ = (id) => document.getElementById(id);
  const cards = Array.from(document.querySelectorAll('.card'));
  const panels = ['intro', 'question', 'stopped', 'done', 'problem'];
  let state = null;      // the last screen the server sent
  let shownAt = 0;       // performance.now() when it was put up
  let busy = true;       // an answer is on its way, or nothing is shown yet
  let rects = [];        // where each slot's card stands

  function show(panel) {
    for (const p of panels) $(p).hidden = p !== panel;
    const cardsShown = panel === null;
    for (const c of cards) if (!cardsShown) c.hidden = true;
  }

  function problem(text, retry) {
    busy = true;
    document.body.dataset.kind = 'problem';
    $('problemText').textContent = text;
    $('retry').hidden = !retry;
    show('problem');
  }

  // The five-card layout of the program (three columns: two cards left, two right, one in the
  // middle between the rows) or, on an upright screen where that gives larger cards, the same
  // turned on its side. The pair stands side by side: left and right are the answer.
  function layout(count, w, h) {
    const r = [];
    if (count === 2) {
      const v = Math.max(0, Math.min(Math.floor((w - 24) / 2), h - 16));
      const x = Math.floor((w - 2 * v) / 3), y = Math.floor((h - v) / 2);
      r[0] = {left: x, top: y, side: v};
      r[1] = {left: v + 2 * x, top: y, side: v};
      return r;
    }
    const five = (cw, ch) => {
      const v = Math.max(0, Math.min(Math.floor((cw - 32) / 3), Math.floor((ch - 24) / 2)));
      const x = Math.floor((cw - 3 * v - 16) / 2), g = Math.floor((ch - 2 * v) / 3);
      return [{left: x, top: g, side: v}, {left: 2 * v + x + 16, top: g, side: v},
              {left: x, top: 2 * g + v, side: v}, {left: 2 * v + x + 16, top: 2 * g + v, side: v},
              {left: v + x + 8, top: Math.floor((ch - v) / 2), side: v}];
    };
    const wide = five(w, h), tall = five(h, w);
    if (tall[0].side <= wide[0].side) return wide;
    return tall.map((c) => ({left: c.top, top: c.left, side: c.side}));
  }

  function place() {
    if (!state || state.kind !== 'cards') return;
    const stage = $('stage');
    rects = layout(state.cards.length, stage.clientWidth, stage.clientHeight);
    state.cards.forEach((colour, k) => {
      const c = cards[k], r = rects[k];
      c.style.left = r.left + 'px';
      c.style.top = r.top + 'px';
      c.style.width = c.style.height = r.side + 'px';
    });
  }

  function progress(s) {
    const share = Math.round(100 * s.done / s.total);
    $('fill').style.width = share + '%';
    $('progress').setAttribute('aria-valuenow', String(share));
    $('section').textContent = 'Секция ' + s.section + ' из ' + s.sections;
  }

  function render(s) {
    state = s;
    progress(s);
    // What is up, for anyone reading the page: the screen's number and kind.
    document.body.dataset.screen = String(s.screen);
    document.body.dataset.kind = s.kind;
    document.body.dataset.count = String(s.cards.length);
    if (s.kind === 'cards') {
      if (s.screen === 0 && !render.started) {
        show('intro');
        busy = true;
        document.body.dataset.kind = 'intro';
        return;
      }
      show(null);
      cards.forEach((c, k) => {
        const colour = k < s.cards.length ? s.cards[k] : null;
        c.hidden = colour === null;
        if (colour !== null) {
          c.style.background = colour;
          c.setAttribute('aria-label', 'Карточка ' + (k + 1));
        }
      });
      place();
    } else if (s.kind === 'question') {
      show('question');
    } else if (s.kind === 'stopped') {
      show('stopped');
    } else {
      show('done');
      $('fill').style.width = '100%';
    }
    shownAt = performance.now();
    busy = s.kind === 'done';
    document.body.dataset.ready = busy ? 'no' : 'yes';
  }

  async function request(path, body) {
    // A reply lost on the way is asked again with the same answer: the server takes it once.
    for (let attempt = 0; ; ++attempt) {
      let reply;
      try {
        reply = await fetch(base + path, body === undefined ? {cache: 'no-store'} : {
          method: 'POST', cache: 'no-store', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)});
      } catch (e) {
        reply = null;
      }
      if (reply && reply.status < 500) return reply;
      if (attempt >= 4) return reply;
      await new Promise((done) => setTimeout(done, 500 * (attempt + 1)));
    }
  }

  async function load() {
    const reply = await request('/state');
    if (!reply) return problem('Нет связи с сервером. Проверьте подключение к интернету.', true);
    if (!reply.ok) return problem((await reply.text()).trim(), reply.status >= 500);
    render(await reply.json());
  }

  async function answer(fields) {
    if (busy || !state) return;
    busy = true;
    document.body.dataset.ready = 'no';
    const body = Object.assign({sequence: state.screen + 1, screen: state.screen}, fields, {
      milliseconds: Math.max(0, Math.round((performance.now() - shownAt) * 10) / 10),
      fullScreen: !!document.fullscreenElement,
      viewport: [Math.max(1, Math.round(window.innerWidth)), Math.max(1, Math.round(window.innerHeight))],
      colourDepth: screen.colorDepth || 24,
      userAgent: navigator.userAgent.slice(0, 512)});
    const reply = await request('/answer', body);
    if (!reply) return problem('Нет связи с сервером. Ответ не потерян: повторите попытку.', true);
    if (reply.status === 400) return load(); // the screen changed meanwhile (another tab): show it as it is
    if (!reply.ok) return problem((await reply.text()).trim(), reply.status >= 500);
    render(await reply.json());
  }

  function choose(slot) {
    if (busy || !state || state.kind !== 'cards' || !state.cards[slot]) return;
    cards[slot].hidden = true; // the chosen card leaves at once, as in the program
    answer({slot: slot});
  }

  cards.forEach((c, k) => c.addEventListener('click', () => choose(k)));
  document.querySelectorAll('#question button').forEach((b) =>
    b.addEventListener('click', () => answer({answer: Number(b.dataset.answer)})));
  $('start').addEventListener('click', () => {
    render.started = true;
    busy = false;
    render(state);
  });
  $('restart').addEventListener('click', () => answer({restart: true}));
  $('retry').addEventListener('click', load);

  document.addEventListener('keydown', (e) => {
    if (!state || state.kind !== 'cards' || e.altKey || e.ctrlKey || e.metaKey) return;
    let slot = -1;
    if (state.cards.length === 2) {
      slot = e.key === 'ArrowLeft' ? 0 : e.key === 'ArrowRight' ? 1 : -1;
    } else if (e.key >= '1' && e.key <= '5') {
      // Reading order: by top, then by left, as the program's keys.
      const order = [0, 1, 2, 3, 4].sort((a, b) =>
        rects[a].top !== rects[b].top ? rects[a].top - rects[b].top : rects[a].left - rects[b].left);
      slot = order[Number(e.key) - 1];
    }
    if (slot < 0) return;
    e.preventDefault();
    choose(slot);
  });

  const full = $('full');
  if (document.fullscreenEnabled) {
    full.hidden = false;
    full.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    document.addEventListener('fullscreenchange', () => {
      full.textContent = document.fullscreenElement ? 'Обычный вид' : 'Весь экран';
    });
  }
  window.addEventListener('resize', place);
  load();
})();
