// wardround in the browser: an 80 x 25 xterm.js terminal joined to the
// learner's running program by a WebSocket. The page keeps the program's
// keys (F1 to F12, Ctrl and Alt combinations) from the browser, plays the
// program's tones and offers each printed chart.
'use strict';
(() => {
  const columns = 80, rows = 25;
  // The first letter of each text message, as the server names them
  // (serve/page_messages.h; a test checks that the two agree).
  const fromPage = { keys: 'k', sync: 's', size: 'r', moreTime: 't' };
  const toPage = { synced: 's', printout: 'p', notice: 'n', ended: 'x', idle: 'w', event: 'e' };
  // The PC's sixteen colours, in the terminal's ANSI order.
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  // Where a pair of the PC's colours is less than 4.5:1 apart (white on
  // cyan, black on brown), xterm.js shifts the text's colour until it is.
  const term = new Terminal({
    cols: columns, rows, scrollback: 0, fontSize: 16, theme,
    fontFamily: 'WardroundMono, monospace', minimumContrastRatio: 4.5,
    drawBoldTextInBrightColors: false, cursorBlink: false,
  });
  window.term = term;
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);

  const screen = document.getElementById('screen');
  const mirrorBox = document.getElementById('mirror');
  const mirror = window.WardroundMirror(mirrorBox);
  const statusText = document.getElementById('status');
  const setStatus = (text) => { statusText.textContent = text; };

  // The grid stays 80 x 25: the font grows or shrinks to fill the window,
  // times the learner's own scale and the browser's zoom since the page
  // opened; a terminal larger than the window scrolls inside it.
  const startRatio = window.devicePixelRatio || 1;
  let textScale = Number(localStorage.getItem('wardround.textScale')) || 1;
  function fitFont() {
    for (let i = 0; i < 5; i++) {
      const proposed = fit.proposeDimensions();
      if (!proposed || !isFinite(proposed.cols) || !isFinite(proposed.rows)) break;
      const scale = Math.min(proposed.cols / columns, proposed.rows / rows);
      const size = Math.max(6, Math.floor(term.options.fontSize * scale * 4) / 4);
      if (Math.abs(size - term.options.fontSize) < 0.25) break;
      term.options.fontSize = size;
    }
    const zoom = (window.devicePixelRatio || 1) / startRatio;
    const wanted = Math.max(6, Math.floor(term.options.fontSize * textScale * Math.max(1, zoom) * 4) / 4);
    if (wanted !== term.options.fontSize) term.options.fontSize = wanted;
  }
  function setTextScale(scale) {
    textScale = Math.min(3, Math.max(0.5, scale));
    localStorage.setItem('wardround.textScale', String(textScale));
    // Back to the window's size first, then the scale on top.
    term.options.fontSize = 16;
    fitFont();
  }

  // Keys the browser would take for itself while the terminal has focus.
  const isProgramKey = (ev) => /^F([1-9]|1[0-2])$/.test(ev.key) || ev.ctrlKey || ev.altKey ||
    ev.key === 'Tab' || ev.key === 'Backspace' || ev.key === 'Escape';
  let focused = false;
  window.addEventListener('keydown', (ev) => {
    if (focused && isProgramKey(ev)) ev.preventDefault();
  }, true);
  window.addEventListener('help', (ev) => ev.preventDefault(), true);

  // Tones: the program writes ESC ] 7741 ; hertz ; milliseconds BEL.
  let audio = null;
  let toneEnd = 0;
  window.wardroundTones = [];
  function wakeAudio() {
    try {
      if (!audio) audio = new AudioContext();
      if (audio.state === 'suspended') audio.resume();
    } catch (e) { audio = null; }
  }
  window.addEventListener('keydown', wakeAudio, true);
  window.addEventListener('pointerdown', wakeAudio, true);
  function playTone(hertz, ms) {
    window.wardroundTones.push({ hertz, ms });
    if (window.wardroundTones.length > 100) window.wardroundTones.shift();
    if (!audio || audio.state !== 'running') return;
    const start = Math.max(audio.currentTime, toneEnd);
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hertz;
    gain.gain.value = 0.06;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start);
    oscillator.stop(start + ms / 1000);
    toneEnd = start + ms / 1000;
  }
  term.parser.registerOscHandler(7741, (data) => {
    const [hertz, ms] = data.split(';').map(Number);
    if (hertz > 40 && hertz < 20000 && ms > 0 && ms <= 10000) playTone(hertz, ms);
    return true;
  });

  function showPrintout() {
    document.getElementById('printout').hidden = false;
  }
  let ended = false;
  function finish(text) {
    ended = true;
    idleOver();
    document.getElementById('ended-text').textContent = text;
    document.getElementById('ended').hidden = false;
    setStatus('Ended');
    // Keys no longer reach a program: the way on takes the focus.
    document.querySelector('#ended a').focus();
  }

  // The connection; a lost one is tried again for as long as the server
  // keeps the session.
  let socket = null;
  let lost = 0;
  let busy = 0;
  let retryAfterBusy = false;
  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${location.host}/terminal`);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      lost = 0;
      setStatus('Connected');
      socket.send(`${fromPage.size}${term.cols}x${term.rows}`);
    };
    socket.onmessage = (ev) => {
      if (typeof ev.data !== 'string') {
        term.write(new Uint8Array(ev.data));
        return;
      }
      const kind = ev.data[0];
      const text = ev.data.slice(1);
      if (kind === toPage.synced) drained();
      else if (kind === toPage.printout) showPrintout();
      else if (kind === toPage.notice) setStatus(text);
      else if (kind === toPage.idle) warnIdle(Number(text));
      else if (kind === toPage.event) mirror.event(text);
      else if (kind === toPage.ended) {
        // Just after a reload the old page may not have let go yet.
        if (text.startsWith('busy:') && busy++ < 10) retryAfterBusy = true;
        else finish(text.replace(/^busy:/, ''));
      }
    };
    socket.onclose = () => {
      if (ended) return;
      if (retryAfterBusy) {
        retryAfterBusy = false;
        setTimeout(connect, 300);
        return;
      }
      if (++lost > 90) {
        finish('The connection to the server is lost. Sign in again.');
        return;
      }
      setStatus('Connection lost: trying again...');
      setTimeout(connect, Math.min(4000, 250 * lost));
    };
  }
  // Resolves once the screen shows everything the program has written so
  // far (for scripts driving the page).
  let syncWaiters = [];
  window.wardroundSync = () => new Promise((resolve) => {
    syncWaiters.push(resolve);
    socket.send(fromPage.sync);
  });
  function drained() {
    const waiters = syncWaiters;
    syncWaiters = [];
    term.write('', () => waiters.forEach((resolve) => resolve()));
  }

  // The idle limit's warning: the next key, wherever the focus is, or the
  // "Keep playing" button, asks the server for more time. That key is not
  // given to the program, which would act on it.
  const idleText = document.getElementById('idle-text');
  const moreTimeButton = document.getElementById('more-time');
  let idleWarned = false;
  let swallowKey = false;
  const timeText = (seconds) => (seconds >= 60
    ? `${Math.round(seconds / 60)} minute${Math.round(seconds / 60) === 1 ? '' : 's'}`
    : `${seconds} second${seconds === 1 ? '' : 's'}`);
  function warnIdle(seconds) {
    if (ended || !(seconds > 0)) return;
    idleWarned = true;
    idleText.textContent = `No key has been pressed for a while: this session ends in ${timeText(seconds)}. ` +
      'Press any key, or Keep playing, to go on.';
    document.getElementById('idle').hidden = false;
  }
  function idleOver() {
    idleWarned = false;
    idleText.textContent = '';
    document.getElementById('idle').hidden = true;
  }
  function askMoreTime() {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(fromPage.moreTime);
    idleOver();
  }
  const modifierOnly = (ev) => ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'].includes(ev.key);
  window.addEventListener('keydown', (ev) => {
    if (!idleWarned || modifierOnly(ev)) {
      if (!idleWarned) swallowKey = false;
      return;
    }
    askMoreTime();
    if (ev.target === moreTimeButton) return;
    swallowKey = true;
    ev.preventDefault();
  }, true);
  window.addEventListener('keyup', () => { swallowKey = false; }, true);
  moreTimeButton.addEventListener('click', () => {
    askMoreTime();
    term.focus();
  });

  term.onData((data) => {
    if (swallowKey) return;
    if (idleWarned) idleOver();  // keys from the touch row restart the limit too
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(`${fromPage.keys}${data}`);
  });

  // Keys for a touch screen: the bytes xterm.js sends for the same keys of
  // a keyboard, given to it as typed input so that they take the keys' path.
  const cursorKey = (final) => (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + final;
  const touchKeys = {
    up: () => cursorKey('A'), down: () => cursorKey('B'), right: () => cursorKey('C'), left: () => cursorKey('D'),
    home: () => cursorKey('H'), end: () => cursorKey('F'), enter: () => '\r', escape: () => '\x1b',
    f1: () => '\x1bOP', f10: () => '\x1b[21~', pgup: () => '\x1b[5~', pgdn: () => '\x1b[6~',
    y: () => 'y', n: () => 'n',
  };
  const keysRow = document.getElementById('keys');
  for (const button of keysRow.querySelectorAll('button[data-key]')) {
    button.addEventListener('click', () => term.input(touchKeys[button.dataset.key](), true));
  }

  // A preference kept in the browser, as a checkbox on the page.
  function remembered(id, name, fallback, apply) {
    const box = document.getElementById(id);
    const kept = localStorage.getItem(name);
    box.checked = kept === null ? fallback : kept === 'on';
    apply(box.checked);
    box.addEventListener('change', () => {
      localStorage.setItem(name, box.checked ? 'on' : 'off');
      apply(box.checked);
    });
  }

  // The way out of the terminal: xterm.js keeps Tab for the program, so
  // Alt+F6 (no key of the program, no key of the browsers) moves to the
  // page's controls.
  const bar = document.getElementById('bar');
  const firstControl = () => [...bar.querySelectorAll('a, button, input')].find((e) => e.getClientRects().length > 0);
  term.attachCustomKeyEventHandler((ev) => {
    if (ev.altKey && ev.key === 'F6' && !ev.ctrlKey && !ev.shiftKey && !ev.metaKey) {
      if (ev.type === 'keydown') {
        ev.preventDefault();
        firstControl().focus();
      }
      return false;
    }
    return true;
  });
  const backToCase = () => term.focus();
  document.getElementById('back').addEventListener('click', backToCase);
  // After the chart's download or its printable page, keys go to the
  // program again (and Enter no longer opens the link once more).
  for (const id of ['download', 'view']) document.getElementById(id).addEventListener('click', () => setTimeout(backToCase, 0));

  function start() {
    term.open(screen);
    focused = document.activeElement === term.textarea;
    term.textarea.addEventListener('focus', () => { focused = true; });
    term.textarea.addEventListener('blur', () => { focused = false; });
    // Screen reader mode: xterm.js's rows in the accessibility tree, and
    // the program's own view of its screen beside them.
    remembered('reader', 'wardround.screenReader', false, (on) => {
      term.options.screenReaderMode = on;
      mirrorBox.hidden = !on;
      fitFont();
    });
    remembered('touch', 'wardround.touchKeys', window.matchMedia('(pointer: coarse)').matches, (on) => {
      keysRow.hidden = !on;
      fitFont();
    });
    document.getElementById('larger').addEventListener('click', () => setTextScale(textScale * 1.25));
    document.getElementById('smaller').addEventListener('click', () => setTextScale(textScale / 1.25));
    fitFont();
    window.addEventListener('resize', fitFont);
    term.focus();
    connect();
  }
  document.fonts.load('16px WardroundMono').then(start, start);
})();
