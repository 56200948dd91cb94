// The launch's page inside the platform's frame: a browser that blocks the
// tool's cookies there (Safari, or one set to block third-party cookies)
// sends no session with the page's own requests. The page asks whether its
// session came back; if it did, the play goes on here, else the page shows
// the button that opens the play in a window of the tool's own.
'use strict';
(() => {
  const status = document.getElementById('opening-status');
  const offerWindow = () => {
    status.textContent = 'wardround cannot open inside this page.';
    document.getElementById('window').hidden = false;
    document.getElementById('open-window').focus();
  };
  document.getElementById('window-form').addEventListener('submit', () => {
    status.textContent = 'wardround opens in a new window. You can go on there.';
  });
  fetch('/lti/session', { credentials: 'same-origin', cache: 'no-store' })
    .then((answer) => (answer.ok ? window.location.replace('/lti/play') : offerWindow()))
    .catch(offerWindow);
})();
