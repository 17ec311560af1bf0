// The page of a test by link. It keeps nothing of the test itself: every answer goes to the
// server, whose reply says what to show next, so a reload or another browser continues.
'use strict';
(function () {
  const token = location.pathname.split('/')[2] || '';
  const base = '/t/' + token;
  const $ = (id) => document.getElementById(id);
  const cards = Array.from(document.querySelectorAll('.card'));
  const question = $('question');
  const panels = ['intro', 'stopped', 'done', 'problem'];
  let state = null;      // the last screen the server sent
  let shownAt = 0;       // performance.now() when it was put up
  let busy = true;       // an answer is on its way, or nothing is shown yet
  let rects = [];        // where each slot's card stands
  let order = [0, 1, 2, 3, 4]; // the slots in the order of their keys (reading order)
  let pending = null;    // an answer the server has not confirmed: {body, says, colour}
  let wake = null;       // ends the wait before an automatic retry at once

  // The waits before the automatic retries, in seconds: about a minute in all, after which
  // the subject retries by the button. Too many requests: longer waits from the start.
  const WAITS = [1, 2, 4, 8, 15, 15, 15];
  const BUSY_WAITS = [2, 4, 8, 15, 15, 15];
  const RETRY_FOR = 60000;

  function show(panel) {
    for (const p of panels) $(p).hidden = p !== panel;
    if (panel === 'question') {
      if (!question.open) question.showModal();
      question.focus();
    } else if (question.open) {
      question.close();
    }
    // The instruction stands over the cards only.
    $('title').hidden = panel !== null;
    if (panel !== null) for (const c of cards) c.hidden = true;
  }

  // The question is answered by its buttons only: Escape does not close it. A cancelled
  // Escape keydown makes no close request at all; the cancel handler covers other close
  // requests, and since a browser may close a dialog anyway after one refused cancel, the
  // close handler shows it again.
  question.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') e.preventDefault();
  });
  question.addEventListener('cancel', (e) => e.preventDefault());
  question.addEventListener('close', () => {
    if (document.body.dataset.kind === 'question') question.showModal();
  });
  // Tab goes round the question's buttons: the browser would let it leave the page.
  question.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const buttons = Array.from(question.querySelectorAll('button'));
    const at = buttons.indexOf(document.activeElement);
    const next = e.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : (at < 0 || at === buttons.length - 1 ? 0 : at + 1);
    e.preventDefault();
    buttons[next].focus();
  });

  // What the page says about a reply that is not the server's screen. Nothing of the reply's
  // own body is shown: it may be any proxy's page, in any language.
  function wording(r) {
    switch (r.kind) {
    case 'offline':
      return ['Нет связи с сервером', 'Проверьте подключение к интернету.'];
    case 'restart':
      return ['Сервер перезапускается…', 'Обычно это занимает несколько секунд.'];
    case 'busy':
      return ['Слишком много запросов…', 'Сервер сейчас занят: нужно немного подождать.'];
    case 'foreign':
      return ['Ответил не сервер теста', 'Вместо ответа сервера теста пришла другая страница (код ' + r.status +
              '): возможно, сеть требует входа. Откройте любой сайт, войдите в сеть и вернитесь сюда.'];
    }
    if (r.status === 404)
      return ['Ссылка не найдена', 'Проверьте, что адрес скопирован полностью, до последнего знака.'];
    if (r.status === 410)
      return ['Ссылка больше не действует', 'Тест по ней уже пройден, срок её действия истёк или психолог её ' +
              'отозвал. Если тест нужен, попросите у психолога новую ссылку.'];
    return ['Ошибка сервера', 'Сервер ответил ошибкой с кодом ' + r.status + '. Попробуйте ещё раз немного позже.'];
  }

  // A problem on screen: `wait` seconds until the page retries by itself, or none.
  function problem(r, wait) {
    busy = true;
    const body = document.body.dataset;
    body.kind = 'problem';
    body.status = String(r.status || 0);
    body.ready = 'no';
    const [heading, why] = wording(r);
    $('problemText').textContent = heading;
    $('problemWhy').textContent = why;
    let next = '';
    if (pending)
      next = 'Сервер не подтвердил ваш ответ. ';
    else if (state && state.screen > 0)
      next = 'Ответы, данные до сих пор, не потеряны: тест продолжится с того же места. ';
    const final = r.status === 404 || r.status === 410;
    if (wait)
      next += 'Страница повторит попытку сама через ' + wait + ' с.';
    else if (r.gaveUp)
      next += r.kind === 'busy' ? 'Попробуйте ещё раз через несколько минут.'
                                : 'Сервер не отвечает больше минуты: попробуйте ещё раз немного позже.';
    if (pending && !wait && !final)
      next += ' Кнопка «Отправить ещё раз» отправит ваш выбор снова: дважды он не засчитается.';
    $('problemNext').textContent = next.trim();
    $('problemChoice').hidden = !pending || final;
    if (pending) {
      $('choiceText').textContent = pending.says;
      $('choiceSwatch').hidden = !pending.colour;
      $('choiceSwatch').style.background = pending.colour || '';
    }
    const retry = $('retry');
    retry.hidden = final;
    retry.textContent = pending ? 'Отправить ещё раз' : 'Повторить попытку';
    show('problem');
    if (!final) retry.focus();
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
    const count = state.cards.length;
    rects = layout(count, stage.clientWidth, stage.clientHeight);
    state.cards.forEach((colour, k) => {
      const c = cards[k], r = rects[k];
      c.style.left = r.left + 'px';
      c.style.top = r.top + 'px';
      c.style.width = c.style.height = r.side + 'px';
    });
    // The keys' order is reading order: by top, then by left, as the program's keys. Each
    // card is named by its key, and stands in the document in that order, so that a
    // screen reader and the Tab key meet the cards as the instruction numbers them.
    const shown = [...Array(count).keys()].sort((a, b) =>
      rects[a].top !== rects[b].top ? rects[a].top - rects[b].top : rects[a].left - rects[b].left);
    order = shown.concat([0, 1, 2, 3, 4].filter((k) => !shown.includes(k)));
    shown.forEach((k, n) => cards[k].setAttribute('aria-label',
      count === 2 ? (n === 0 ? 'Левая карточка' : 'Правая карточка') : 'Карточка ' + (n + 1)));
    if (order.some((k, n) => stage.children[n] !== cards[k]))
      for (const k of order) stage.appendChild(cards[k]);
  }

  function progress(s) {
    const share = Math.round(100 * s.done / s.total);
    $('fill').style.width = share + '%';
    let text = 'Секция ' + s.section + ' из ' + s.sections;
    if (s.kind === 'cards' && s.sectionTotal)
      text += ', ответ ' + Math.min(s.sectionDone + 1, s.sectionTotal) + ' из ' + s.sectionTotal;
    else if (s.kind === 'done')
      text = 'Тест завершён';
    $('section').textContent = text;
    const bar = $('progress');
    bar.setAttribute('aria-valuenow', String(share));
    bar.setAttribute('aria-label', text);
  }

  function render(s) {
    state = s;
    progress(s);
    // What is up, for anyone reading the page: the screen's number and kind.
    const body = document.body.dataset;
    body.screen = String(s.screen);
    body.kind = s.kind;
    body.count = String(s.cards.length);
    delete body.status;
    if (s.kind === 'cards') {
      if (s.screen === 0 && !render.started) {
        busy = true;
        body.kind = 'intro';
        show('intro');
        return;
      }
      show(null);
      cards.forEach((c, k) => {
        const colour = k < s.cards.length ? s.cards[k] : null;
        c.hidden = colour === null;
        if (colour !== null)
          c.style.background = colour;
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
    body.ready = busy ? 'no' : 'yes';
  }

  function retryAfter(reply) {
    const seconds = Number(reply.headers.get('Retry-After'));
    return Number.isInteger(seconds) && seconds > 0 ? Math.min(seconds, 60) : 0;
  }

  // One request, and what its reply means: the server's screen, or why there is none.
  async function once(path, body) {
    let reply;
    try {
      reply = await fetch(base + path, body === undefined ? {cache: 'no-store'} : {
        method: 'POST', cache: 'no-store', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)});
    } catch (e) {
      return {kind: 'offline', status: 0, retry: true};
    }
    const status = reply.status;
    if (status === 200) {
      // The server's screen is JSON; a page in its place is someone else's (a network's login).
      if ((reply.headers.get('Content-Type') || '').startsWith('application/json')) {
        try {
          const s = await reply.json();
          if (s && typeof s.kind === 'string' && Array.isArray(s.cards))
            return {kind: 'ok', status, state: s};
        } catch (e) {
          // not JSON after all
        }
      }
      return {kind: 'foreign', status};
    }
    if (status === 502 || status === 503 || status === 504)
      return {kind: 'restart', status, retry: true};
    if (status === 429)
      return {kind: 'busy', status, retry: true, wait: retryAfter(reply)};
    return {kind: 'refused', status};
  }

  function pause(seconds) {
    return new Promise((done) => {
      const finish = () => {
        clearTimeout(timer);
        wake = null;
        done();
      };
      const timer = setTimeout(finish, seconds * 1000);
      wake = finish;
    });
  }

  // A request retried by itself while the server restarts, is busy or cannot be reached, with
  // the reason on screen, for about a minute. The same answer sent again is taken once.
  async function deliver(path, body) {
    const start = performance.now();
    for (let attempt = 0; ; ++attempt) {
      const r = await once(path, body);
      if (!r.retry)
        return r;
      const waits = r.kind === 'busy' ? BUSY_WAITS : WAITS;
      const wait = r.wait || waits[Math.min(attempt, waits.length - 1)];
      if (performance.now() - start + wait * 1000 > RETRY_FOR) {
        r.gaveUp = true;
        return r;
      }
      problem(r, wait);
      await pause(wait);
    }
  }

  async function load() {
    busy = true;
    const r = await deliver('/state');
    if (r.kind !== 'ok')
      return problem(r);
    render(r.state);
  }

  // Sends the answer waiting for the server's word until it has it, or says why not.
  async function send() {
    busy = true;
    document.body.dataset.ready = 'no';
    const r = await deliver('/answer', pending.body);
    if (r.kind === 'ok') {
      pending = null;
      return render(r.state);
    }
    if (r.status === 400) {
      // Most often the screen changed meanwhile (another tab): then it is shown as it is.
      const now = await once('/state');
      if (now.kind === 'ok' && now.state.screen !== pending.body.screen) {
        pending = null;
        return render(now.state);
      }
    }
    problem(r);
  }

  function answer(fields, says, colour) {
    if (busy || !state)
      return;
    const body = Object.assign({sequence: state.screen + 1, screen: state.screen}, fields, {
      milliseconds: Math.max(0, Math.round((performance.now() - shownAt) * 10) / 10),
      fullScreen: !!document.fullscreenElement,
      viewport: [Math.max(1, Math.round(window.innerWidth)), Math.max(1, Math.round(window.innerHeight))],
      colourDepth: screen.colorDepth || 24,
      userAgent: navigator.userAgent.slice(0, 512)});
    pending = {body, says, colour};
    send();
  }

  function choose(slot) {
    if (busy || !state || state.kind !== 'cards' || !state.cards[slot])
      return;
    const says = (cards[slot].getAttribute('aria-label') || '').toLowerCase();
    cards[slot].hidden = true; // the chosen card leaves at once, as in the program
    answer({slot: slot}, says, state.cards[slot]);
  }

  cards.forEach((c, k) => c.addEventListener('click', () => choose(k)));
  question.querySelectorAll('button').forEach((b) =>
    b.addEventListener('click', () => answer({answer: Number(b.dataset.answer)}, '«' + b.textContent + '»')));
  $('start').addEventListener('click', () => {
    render.started = true;
    busy = false;
    render(state);
  });
  $('restart').addEventListener('click', () => answer({restart: true}, '«' + $('restart').textContent + '»'));
  $('retry').addEventListener('click', () => {
    if (wake)
      wake();
    else if (pending)
      send();
    else
      load();
  });
  window.addEventListener('online', () => wake && wake());

  document.addEventListener('keydown', (e) => {
    if (!state || state.kind !== 'cards' || e.altKey || e.ctrlKey || e.metaKey)
      return;
    let slot = -1;
    if (state.cards.length === 2)
      slot = e.key === 'ArrowLeft' ? 0 : e.key === 'ArrowRight' ? 1 : -1;
    else if (e.key >= '1' && e.key <= '5')
      slot = order[Number(e.key) - 1];
    if (slot < 0)
      return;
    e.preventDefault();
    choose(slot);
  });

  // On a screen that is touched only, the instruction speaks of touch, not of keys.
  const touchOnly = matchMedia('(any-pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
  $('howKeys').hidden = touchOnly;
  $('howTouch').hidden = !touchOnly;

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
