// The teacher's live view of one learner's screen: the same 80 x 25
// terminal, read-only, its font as large as the window allows (for a
// projector), and full screen at a button.
'use strict';
(() => {
  const toPage = { notice: 'n', ended: 'x' };
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, fontSize: 16, theme, disableStdin: true, cursorBlink: false,
    fontFamily: 'WardroundMono, monospace', minimumContrastRatio: 4.5, drawBoldTextInBrightColors: false,
  });
  window.term = term;
  const screen = document.getElementById('screen');
  const status = document.getElementById('status');
  term.open(screen);
  // The font grows until 80 columns fill the window's width.
  const grow = () => {
    const width = screen.clientWidth || window.innerWidth;
    const cell = term.element.querySelector('.xterm-screen').clientWidth / 80 || 1;
    term.options.fontSize = Math.max(8, Math.floor((term.options.fontSize * width) / (cell * 80) * 4) / 4);
  };
  window.addEventListener('resize', grow);
  setTimeout(grow, 0);
  document.getElementById('fullscreen').addEventListener('click', () => screen.requestFullscreen());

  const url = new URL(screen.dataset.socket, window.location.href);
  url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (message) => {
    if (typeof message.data !== 'string') {
      term.write(new Uint8Array(message.data));
      return;
    }
    const kind = message.data[0];
    const text = message.data.slice(1);
    if (kind === toPage.ended) status.textContent = text || 'The session has ended.';
    else if (kind === toPage.notice) status.textContent = text;
  };
  socket.onclose = () => { if (!/ended/.test(status.textContent)) status.textContent = 'The live view has ended.'; };
})();
