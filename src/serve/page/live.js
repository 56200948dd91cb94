// The teacher's class and part pages as the class plays. The class's event
// stream tells of each sign-in, part and score; the page then reads itself
// again and puts in the parts marked data-live, leaving the rest (a date
// being typed, the scroll) as it is. A score is said in the status line.
'use strict';
(() => {
  const status = document.getElementById('live-status');
  let reading = false;
  let again = false;
  let timer = null;

  // The element now holding what had the focus in `old`, by its link.
  const focusAgain = (old, fresh) => {
    const focused = document.activeElement;
    if (!focused || !old.contains(focused) || !focused.getAttribute('href')) return () => {};
    const href = focused.getAttribute('href');
    return () => {
      const same = [...fresh.querySelectorAll('[href]')].find((e) => e.getAttribute('href') === href);
      if (same) same.focus();
    };
  };

  const readAgain = async () => {
    if (reading) {
      again = true;
      return;
    }
    reading = true;
    try {
      const res = await fetch(window.location.href, { credentials: 'same-origin', cache: 'no-store' });
      const page = new DOMParser().parseFromString(await res.text(), 'text/html');
      if (res.ok) {
        for (const old of document.querySelectorAll('[data-live][id]')) {
          const next = page.getElementById(old.id);
          if (!next || !next.hasAttribute('data-live')) continue;
          const fresh = document.importNode(next, true);
          const refocus = focusAgain(old, fresh);
          old.replaceWith(fresh);
          refocus();
        }
      }
    } catch {
      // The next message, or the stream opening again, reads it again.
    }
    reading = false;
    if (again) {
      again = false;
      soon();
    }
  };

  // Several messages close together make one reading.
  const soon = () => {
    if (timer) return;
    timer = setTimeout(() => {
      timer = null;
      readAgain();
    }, 500);
  };

  const events = new EventSource('/teacher/events');
  let lost = false;
  events.addEventListener('open', () => {
    // Back after a break: what came meanwhile is read now.
    if (lost) {
      lost = false;
      status.textContent = '';
      soon();
    }
  });
  events.addEventListener('error', () => {
    lost = true;
    // Closed for good (signed out, or too many pages open): the browser
    // will not try again, and says so.
    status.textContent = events.readyState === EventSource.CLOSED
      ? 'Live updates have stopped: Refresh reads the page again.'
      : 'Live updates paused: connecting again.';
  });
  for (const kind of ['joined', 'left', 'playing', 'part_end']) events.addEventListener(kind, soon);
  events.addEventListener('score', (message) => {
    try {
      const score = JSON.parse(message.data);
      const points = typeof score.score === 'number' ? `${score.score} points` : 'a score';
      status.textContent = `${score.name}: ${points}${score.rating ? ` (${score.rating})` : ''}` +
        `${score.where ? ` on ${score.where}` : ''}.`;
    } catch {
      // Only the announcement is lost; the page is read again all the same.
    }
    soon();
  });
})();
