// The replay page: asciinema-player on the attempt's file, and a button
// for each of the program's markers (an order, a result, the score, the
// critique) that takes the player there.
'use strict';
(() => {
  const box = document.getElementById('player');
  const player = AsciinemaPlayer.create(box.dataset.src, box, {
    cols: 80, rows: 25, fit: 'width', terminalFontFamily: 'DejaVu Sans Mono, monospace', preload: true,
  });
  window.wardroundPlayer = player;
  for (const button of document.querySelectorAll('button[data-at]')) {
    button.addEventListener('click', async () => {
      await player.seek(Number(button.dataset.at));
      document.getElementById('shown').textContent = `At ${button.textContent}`;
      box.focus();
    });
  }
})();
