// The screen-reader view of the case: beside the terminal, what waits on
// its screen as the program itself describes it (its events, sent by the
// server): the menu with its highlighted entry, the question, the chart's
// lines in view, a result or advice, the score and the critique, and the
// title screens while they wait. Changes are read out through a polite
// live region; of the chart, the lines that came into view. It takes no
// keys: they all go to the terminal.
'use strict';
window.WardroundMirror = (root) => {
  const now = root.querySelector('#mirror-now');
  const heading = root.querySelector('#mirror-heading');
  const keysHint = root.querySelector('#mirror-keys');
  const scoreBox = root.querySelector('#mirror-score');
  const critiqueBox = root.querySelector('#mirror-critique');
  const live = root.querySelector('#mirror-live');
  const element = (tag, text, attributes = {}) => {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
    return e;
  };
  const lines = (list) => (Array.isArray(list) ? list.map(String) : []);
  const sentence = (text) => (/[.?!:]$/.test(text) ? text : `${text}.`);
  const spoken = (list) => lines(list).map((line) => line.trim()).filter(Boolean).join(' ');
  // Each announcement replaces the last; the same text twice is still read.
  // What comes just before a view that waits (a part starting, the
  // critique) is said with it, or the view's words would cut it short.
  let toggle = false;
  let preface = '';
  function announce(text) {
    toggle = !toggle;
    live.textContent = (preface ? `${preface} ${text}` : text) + (toggle ? '' : '\u00a0');
    preface = '';
  }
  // The chart's lines to read: at most this many, then how many more.
  const mostReadLines = 10;
  function readOut(list) {
    const told = list.slice(0, mostReadLines).map((line) => line.trim()).join(' ');
    const more = list.length - mostReadLines;
    return more > 0 ? `${told} And ${more} more ${more === 1 ? 'line' : 'lines'} in the view.` : told;
  }

  const menuKeys = 'Up and Down move the bar, Enter chooses, F1 gives advice, F10 chooses the last entry, ' +
    'Escape abandons the case.';
  const hints = {
    cases: 'Up and Down move to a case, Enter opens it.',
    menu: menuKeys,
    chart: 'Down, Up, Page Down and Page Up scroll the chart; Enter reads on and, once the last line is shown, ' +
      'goes on; F10 goes on at once.',
    result: 'Any key goes on.',
    advice: 'Any key goes on.',
    question: 'Press Y or N.',
    score: 'Any key goes on to the discussion and critique.',
    pause: 'Keys do nothing here: the program goes on by itself.',
  };
  const menuHeading = { cases: 'Cases', question: 'Question', items: 'Menu', choice: 'Menu' };

  let menu = null;  // the menu shown now, if any
  // The chart's lines in the view last shown, by number: those still in
  // view after a move or an addition are not read again.
  let chartView = new Map();
  function show(title, hint, ...content) {
    heading.textContent = title;
    keysHint.textContent = hint;
    now.replaceChildren(...content);
  }
  const entryText = (i) => menu.entries[i] + (menu.ordered && menu.ordered[i] ? ' (ordered)' : '');
  function showMenu(fields) {
    menu = { ...fields, entries: lines(fields.entries), ordered: Array.isArray(fields.ordered) ? fields.ordered : null };
    const title = menu.title.trim();
    const kind = menuHeading[menu.kind] || 'Menu';
    const list = element('ul', undefined, { 'aria-label': title || kind });
    menu.entries.forEach((_, i) => list.append(element('li', entryText(i))));
    show(title && menu.kind !== 'cases' ? `${kind}: ${title}` : kind, menu.kind === 'cases' ? hints.cases : hints.menu,
      list);
    mark(Number(fields.highlighted));
    const at = menu.highlighted;
    announce(`${sentence(title || kind)} ${at ? `${entryText(at - 1)}, ${at} of ${menu.entries.length}` : ''}`);
  }
  function mark(position) {
    if (!menu) return;
    const items = now.querySelectorAll('li');
    if (!(position >= 1 && position <= items.length)) return;
    menu.highlighted = position;
    items.forEach((item, i) => {
      if (i === position - 1) item.setAttribute('aria-current', 'true');
      else item.removeAttribute('aria-current');
    });
  }
  function showText(title, hint, list) {
    menu = null;
    const paragraphs = lines(list).filter((line) => line.trim()).map((line) => element('p', line));
    show(title, hint, ...paragraphs);
  }

  const handlers = {
    part_start(fields) {
      scoreBox.hidden = true;
      critiqueBox.hidden = true;
      chartView = new Map();
      const title = `${fields.title || 'Case'}, ${fields.part_text || ''}`.replace(/, $/, '');
      showText(title, '', []);
      preface = `${title}.`;
    },
    menu: showMenu,
    highlight(fields) {
      if (!menu) return;
      mark(Number(fields.highlighted));
      announce(`${entryText(menu.highlighted - 1)}, ${menu.highlighted} of ${menu.entries.length}`);
    },
    chart(fields) {
      const title = `Chart, lines ${fields.first} to ${fields.last} of ${fields.count}`;
      menu = null;
      const first = Number(fields.first);
      const inView = lines(fields.lines);
      const list = element('ol', undefined, { start: String(first), 'aria-label': 'Chart lines' });
      for (const line of inView) list.append(element('li', line));
      show(title, hints.chart, list);
      const fresh = inView.filter((line, i) => line.trim() && chartView.get(first + i) !== line);
      chartView = new Map(inView.map((line, i) => [first + i, line]));
      announce(fresh.length ? `${title}. ${readOut(fresh)}` : `${title}.`);
    },
    result(fields) {
      showText(`Result: ${fields.text || ''}`, hints.result, fields.lines);
      announce(`Result. ${spoken(fields.lines)}`);
    },
    advice(fields) {
      showText('Advice', hints.advice, fields.lines);
      announce(`Advice. ${spoken(fields.lines)}`);
    },
    notice(fields) {
      showText('Notice', hints.advice, fields.lines);
      announce(`Notice. ${spoken(fields.lines)}`);
    },
    question(fields) {
      showText('Question', hints.question, [fields.text]);
      announce(`${fields.text} ${hints.question}`);
    },
    score(fields) {
      const text = `Your score is ${fields.score} (${fields.rating}). ${fields.comment || ''}`.trim();
      scoreBox.querySelector('p').textContent = text;
      scoreBox.hidden = false;
      showText('Score', hints.score, [text]);
      announce(text);
    },
    critique(fields) {
      const list = critiqueBox.querySelector('ul');
      list.replaceChildren(...lines(fields.lines).filter((line) => line.trim()).map((line) => element('li', line)));
      critiqueBox.hidden = false;
      preface = 'Discussion and critique.';
    },
    pause(fields) {
      const seconds = Number(fields.seconds);
      const wait = `${seconds} ${seconds === 1 ? 'second' : 'seconds'}`;
      showText('Title screen', `${hints.pause} It stays for ${wait}.`, fields.lines);
      announce(`Title screen, for ${wait}; keys do nothing meanwhile. ${spoken(fields.lines)}`);
    },
    pause_end() {
      showText('Going on', '', []);
      preface = 'The title screens are over.';
    },
    part_end() {
      menu = null;
      scoreBox.hidden = true;
      critiqueBox.hidden = true;
    },
  };

  return {
    // One event as the server sends it: "<kind>;<json>".
    event(text) {
      const at = text.indexOf(';');
      const handler = handlers[text.slice(0, at)];
      if (at < 1 || !handler) return;
      let fields;
      try { fields = JSON.parse(text.slice(at + 1)); } catch { return; }
      if (fields && typeof fields === 'object') handler(fields);
    },
  };
};
