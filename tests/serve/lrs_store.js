// A learning record store's statements resource for the tests, on Node's
// own HTTP server, answering as xAPI 1.0.3 says a store does: POST
// /xapi/statements with X-Experience-API-Version 1.0.x and HTTP Basic
// credentials, a statement or an array of them as application/json, each
// with its own UUID id, an actor, a verb and an object. A batch with two
// statements of one id is refused (400); a batch naming an id the store has
// is refused whole (409), as many stores do; a single statement it has
// already is answered 204 when it is the same and 409 when it is not. What
// it stores it answers with 200 and the ids. It can be taken down (the port
// closed) and brought back, or made to answer 503.
'use strict';
const http = require('node:http');
const { isDeepStrictEqual } = require('node:util');

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

class LrsStore {
  static async start({ user = 'wardround', password = 'lrs secret' } = {}) {
    const store = new LrsStore();
    store.user = user;
    store.password = password;
    store.stored = new Map();  // id -> statement, in the order stored
    store.requests = [];       // { status, count } of each POST of statements
    store.failing = 0;         // an HTTP status to answer every request with; 0: none
    store.server = http.createServer((req, res) => store.answer(req, res));
    await new Promise((resolve) => store.server.listen(0, '127.0.0.1', resolve));
    store.port = store.server.address().port;
    store.endpoint = `http://127.0.0.1:${store.port}/xapi/`;
    return store;
  }

  answer(req, res) {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const [status, body] = this.take(req, Buffer.concat(chunks).toString('utf8'));
      const headers = { 'X-Experience-API-Version': '1.0.3' };
      if (status === 401) headers['WWW-Authenticate'] = 'Basic realm="LRS"';
      if (body !== undefined) headers['Content-Type'] = 'application/json';
      res.writeHead(status, headers);
      res.end(body === undefined ? undefined : JSON.stringify(body));
    });
  }

  take(req, text) {
    if (req.url.split('?')[0] !== '/xapi/statements') return [404, { error: 'no such resource' }];
    if (req.method !== 'POST') return [405, { error: 'POST only here' }];
    const request = { status: 0, count: 0 };
    this.requests.push(request);
    const done = (status, body) => {
      request.status = status;
      return [status, body];
    };
    if (this.failing) return done(this.failing, { error: 'unavailable' });
    if (!/^1\.0\.\d+$/.test(req.headers['x-experience-api-version'] || '')) {
      return done(400, { error: 'X-Experience-API-Version 1.0.x is required' });
    }
    const expected = `Basic ${Buffer.from(`${this.user}:${this.password}`).toString('base64')}`;
    if (req.headers.authorization !== expected) return done(401, { error: 'unknown credentials' });
    if (!/^application\/json(;|$)/.test(req.headers['content-type'] || '')) return done(400, { error: 'JSON only' });
    let sent;
    try {
      sent = JSON.parse(text);
    } catch {
      return done(400, { error: 'not JSON' });
    }
    const single = !Array.isArray(sent);
    const statements = single ? [sent] : sent;
    request.count = statements.length;
    const ids = new Set();
    for (const s of statements) {
      if (typeof s !== 'object' || s === null || typeof s.id !== 'string' || !uuid.test(s.id)) {
        return done(400, { error: 'each statement needs a UUID id' });
      }
      if (!s.actor || !s.verb || typeof s.verb.id !== 'string' || !s.object || typeof s.object.id !== 'string') {
        return done(400, { error: 'a statement needs an actor, a verb and an object' });
      }
      if (ids.has(s.id)) return done(400, { error: `the id ${s.id} is twice in the batch` });
      ids.add(s.id);
    }
    const known = statements.filter((s) => this.stored.has(s.id));
    if (known.length > 0) {
      if (single && isDeepStrictEqual(this.stored.get(sent.id), sent)) return done(204, undefined);
      return done(409, { error: `the store has ${known[0].id}` });
    }
    for (const s of statements) this.stored.set(s.id, s);
    return done(200, statements.map((s) => s.id));
  }

  // Stores statements as another client would (a teacher importing a download).
  import(statements) {
    for (const s of statements) this.stored.set(s.id, s);
  }

  statementsOf(registration) {
    return [...this.stored.values()].filter((s) => s.context && s.context.registration === registration);
  }

  async down() {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  async up() {
    await new Promise((resolve) => this.server.listen(this.port, '127.0.0.1', resolve));
  }

  async stop() {
    if (this.server.listening) await this.down();
  }
}

module.exports = { LrsStore };
