// A learning platform for the LTI tests, speaking LTI 1.3 as 1EdTech's
// LTI Core shapes its messages: a course page that shows the tool
// in an iframe, the third-party login started by an auto-posted form, the
// authorization endpoint that answers with an id_token posted back
// (form_post), its key set, and (Assignment and Grade Services) a token
// endpoint and line items that keep the scores posted to them, Deep
// Linking (a request, and a return address that verifies the tool's
// signed response) and the course's roster (Names and Role Provisioning,
// paged by Link headers). Keys and tokens are npm's jose; HTTP is node's
// own.
'use strict';
const http = require('node:http');
const crypto = require('node:crypto');
const jose = require('jose');

const claim = 'https://purl.imsglobal.org/spec/lti/claim/';
const html = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function autoPost(action, fields) {
  const inputs = Object.entries(fields).map(([k, v]) => `<input type="hidden" name="${html(k)}" value="${html(v)}">`).join('');
  return `<!DOCTYPE html><html><body><form id="f" method="post" action="${html(action)}">${inputs}</form>` +
    '<script>document.getElementById("f").submit()</script></body></html>';
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

class Platform {
  static async start() {
    const platform = new Platform();
    platform.clientId = 'wardround-client-7';
    platform.deploymentId = 'deployment-1';
    platform.keys = [await Platform.newKey('platform-key-1')];
    platform.stray = await Platform.newKey('a-key-nobody-published');
    platform.logins = [];      // what the tool's login redirect asked for
    platform.scores = [];      // [{ lineitem, body, authorization }]
    platform.tokenRequests = [];
    platform.down = false;     // the score and token endpoints refuse while true
    platform.scoreStatus = 200; // what the score endpoint answers when up
    platform.deepLinks = [];   // the verified claims of each deep linking response
    platform.roster = [];      // the course's members, as the roster lists them
    platform.rosterPage = 2;   // members on each page of the roster
    platform.rosterRequests = [];
    platform.tokens = new Map(); // access token -> its scope
    platform.server = http.createServer((req, res) => platform.handle(req, res).catch((error) => {
      res.writeHead(500);
      res.end(String(error));
    }));
    await new Promise((resolve) => platform.server.listen(0, '127.0.0.1', resolve));
    // "localhost", while the tool is reached as 127.0.0.1: another site, so
    // the tool is a third party in the course page's frame.
    platform.url = `http://localhost:${platform.server.address().port}`;
    platform.issuer = platform.url;
    return platform;
  }

  static async newKey(kid) {
    const { publicKey, privateKey } = await jose.generateKeyPair('RS256', { extractable: true });
    const jwk = { ...(await jose.exportJWK(publicKey)), kid, alg: 'RS256', use: 'sig' };
    return { kid, privateKey, jwk };
  }

  // A new signing key; the old one leaves the key set.
  async rotate() {
    this.keys = [await Platform.newKey(`platform-key-${crypto.randomUUID()}`)];
  }

  // The tool's --lti-config for this platform.
  config(toolUrl, keyFile) {
    return {
      tool_url: toolUrl,
      key_file: keyFile,
      platforms: [{
        issuer: this.issuer, client_id: this.clientId, deployment_ids: [this.deploymentId],
        auth_login_url: `${this.url}/auth`, jwks_url: `${this.url}/jwks`, token_url: `${this.url}/token`,
      }],
    };
  }

  // The course page: the tool in an iframe, started by the login of
  // `launch` (its claims, and how the login names the deployment).
  coursePage(toolUrl, launch) {
    const id = crypto.randomUUID();
    this.launches = this.launches || new Map();
    this.launches.set(id, { toolUrl, ...launch });
    return `${this.url}/course?launch=${id}`;
  }

  async handle(req, res) {
    const url = new URL(req.url, this.url);
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type });
      res.end(body);
    };
    if (url.pathname === '/jwks') return send(200, 'application/json', JSON.stringify({ keys: this.keys.map((k) => k.jwk) }));
    if (url.pathname === '/course') {
      const launch = this.launches.get(url.searchParams.get('launch'));
      return send(200, 'text/html', '<!DOCTYPE html><html><body><h1>Course</h1>' +
        `<iframe id="tool" width="1000" height="700" src="/start?launch=${html(url.searchParams.get('launch'))}"` +
        ` allow="clipboard-write"></iframe></body></html>`);
    }
    if (url.pathname === '/start') {
      const id = url.searchParams.get('launch');
      const launch = this.launches.get(id);
      // The login: its fields as the platform posts them to the tool.
      const fields = {
        iss: launch.issuer || this.issuer, login_hint: 'user-hint-42', target_link_uri: `${launch.toolUrl}/lti/launch`,
        lti_message_hint: `msg:${id}&x=1 +`, client_id: this.clientId,
      };
      if (launch.loginDeployment !== null) fields[launch.deploymentSpelling || 'lti_deployment_id'] = launch.loginDeployment || this.deploymentId;
      return send(200, 'text/html', autoPost(`${launch.toolUrl}/lti/login`, fields));
    }
    if (url.pathname === '/auth') return this.authorize(url, send);
    if (url.pathname === '/token' && req.method === 'POST') return this.token(req, send);
    if (url.pathname.startsWith('/lineitems/') && url.pathname.endsWith('/scores') && req.method === 'POST') {
      if (this.down) return send(503, 'text/plain', 'down for maintenance');
      const body = await readBody(req);
      this.scores.push({ lineitem: url.pathname.slice(0, -'/scores'.length), body, authorization: req.headers.authorization,
        type: req.headers['content-type'] });
      if (this.scoreStatus !== 200) return send(this.scoreStatus, 'text/plain', 'no such line item');
      return send(200, 'application/json', '{}');
    }
    if (url.pathname === '/deep-link-return' && req.method === 'POST') return this.deepLinkReturn(req, send);
    if (url.pathname === '/memberships' && req.method === 'GET') return this.memberships(req, url, res);
    return send(404, 'text/plain', 'no such page');
  }

  // The authorization endpoint: checks the tool's redirect as the
  // LTI Core asks, then posts the id_token back to the redirect_uri.
  async authorize(url, send) {
    const p = Object.fromEntries(url.searchParams);
    this.logins.push(p);
    const id = (p.lti_message_hint || '').replace(/^msg:/, '').replace(/&x=1 \+$/, '');
    const launch = this.launches.get(id);
    const problems = [];
    if (p.scope !== 'openid') problems.push('scope');
    if (p.response_type !== 'id_token') problems.push('response_type');
    if (p.response_mode !== 'form_post') problems.push('response_mode');
    if (p.prompt !== 'none') problems.push('prompt');
    if (p.client_id !== this.clientId) problems.push('client_id');
    if (p.login_hint !== 'user-hint-42') problems.push('login_hint');
    if (!launch || p.lti_message_hint !== `msg:${id}&x=1 +`) problems.push('lti_message_hint');
    if (!launch || p.redirect_uri !== `${launch.toolUrl}/lti/launch`) problems.push('redirect_uri');
    if (!p.state || !p.nonce) problems.push('state/nonce');
    if (problems.length) return send(400, 'text/plain', `bad authorization request: ${problems.join(', ')}`);
    const now = Math.floor(Date.now() / 1000);
    const nonce = launch.nonce === 'previous' ? this.lastNonce : p.nonce;
    this.lastNonce = p.nonce;
    const deepLinking = launch.deepLinking ? {
      [`${claim}message_type`]: 'LtiDeepLinkingRequest',
      [`${claim}resource_link`]: undefined,
      'https://purl.imsglobal.org/spec/lti-dl/claim/deep_linking_settings': {
        deep_link_return_url: `${this.url}/deep-link-return`, accept_types: ['ltiResourceLink'],
        accept_presentation_document_targets: ['iframe', 'window'], accept_multiple: false, data: launch.deepLinking.data,
      },
    } : {};
    const claims = {
      iss: this.issuer, aud: this.clientId, sub: launch.sub || 'learner-sub-1', iat: now, exp: now + 300, nonce,
      name: launch.name || 'Grace Hopper', given_name: 'Grace', family_name: 'Hopper',
      [`${claim}message_type`]: 'LtiResourceLinkRequest',
      [`${claim}version`]: '1.3.0',
      [`${claim}deployment_id`]: this.deploymentId,
      [`${claim}target_link_uri`]: `${launch.toolUrl}/lti/launch`,
      [`${claim}resource_link`]: { id: 'link-1', title: 'Case 0' },
      [`${claim}roles`]: launch.roles || ['http://purl.imsglobal.org/vocab/lis/v2/membership#Learner'],
      [`${claim}context`]: { id: launch.context || 'course-1', label: 'MED101', title: launch.courseTitle || 'Medicine 101' },
      'https://purl.imsglobal.org/spec/lti-nrps/claim/namesroleservice': {
        context_memberships_url: `${this.url}/memberships?context=${launch.context || 'course-1'}`, service_versions: ['2.0'],
      },
      ...(launch.custom ? { [`${claim}custom`]: launch.custom } : {}),
      ...(launch.lineitem ? {
        'https://purl.imsglobal.org/spec/lti-ags/claim/endpoint': {
          scope: ['https://purl.imsglobal.org/spec/lti-ags/scope/lineitem', 'https://purl.imsglobal.org/spec/lti-ags/scope/score'],
          lineitems: `${this.url}/lineitems`, lineitem: `${this.url}/lineitems/${launch.lineitem}`,
        },
      } : {}),
      ...deepLinking,
      ...(launch.claims || {}),
    };
    for (const [k, v] of Object.entries(claims)) if (v === undefined) delete claims[k];
    const key = launch.stray ? this.stray : this.keys[0];
    const idToken = await new jose.SignJWT(claims).setProtectedHeader({ alg: 'RS256', kid: key.kid, typ: 'JWT' })
      .sign(key.privateKey);
    this.lastLaunchForm = { id_token: idToken, state: p.state };
    return send(200, 'text/html', autoPost(p.redirect_uri, this.lastLaunchForm));
  }

  // Client credentials with a JWT bearer assertion signed by the tool's key.
  async token(req, send) {
    if (this.down) return send(503, 'text/plain', 'down for maintenance');
    const form = new URLSearchParams(await readBody(req));
    this.tokenRequests.push(Object.fromEntries(form));
    try {
      if (form.get('grant_type') !== 'client_credentials') throw new Error('grant_type');
      if (form.get('client_assertion_type') !== 'urn:ietf:params:oauth:client-assertion-type:jwt-bearer') throw new Error('assertion type');
      const jwks = jose.createRemoteJWKSet(new URL(`${this.toolUrl}/lti/jwks`));
      const { payload } = await jose.jwtVerify(form.get('client_assertion'), jwks,
        { issuer: this.clientId, subject: this.clientId, audience: `${this.url}/token` });
      if (!payload.jti) throw new Error('jti');
    } catch (error) {
      return send(400, 'application/json', JSON.stringify({ error: 'invalid_client', error_description: String(error) }));
    }
    this.accessToken = crypto.randomUUID();
    this.tokens.set(this.accessToken, form.get('scope'));
    return send(200, 'application/json', JSON.stringify({ access_token: this.accessToken, token_type: 'Bearer', expires_in: 3600,
      scope: form.get('scope') }));
  }

  // The tool's LtiDeepLinkingResponse: its signature checked with the
  // tool's published keys, then its claims as Deep Linking 2.0 shapes them.
  async deepLinkReturn(req, send) {
    const form = new URLSearchParams(await readBody(req));
    try {
      const jwks = jose.createRemoteJWKSet(new URL(`${this.toolUrl}/lti/jwks`));
      const { payload } = await jose.jwtVerify(form.get('JWT'), jwks, { issuer: this.clientId, audience: this.issuer });
      if (payload[`${claim}message_type`] !== 'LtiDeepLinkingResponse') throw new Error('message_type');
      if (payload[`${claim}version`] !== '1.3.0') throw new Error('version');
      if (payload[`${claim}deployment_id`] !== this.deploymentId) throw new Error('deployment_id');
      if (!payload.nonce) throw new Error('nonce');
      this.deepLinks.push(payload);
    } catch (error) {
      return send(400, 'text/plain', `bad deep linking response: ${error}`);
    }
    return send(200, 'text/html', '<!DOCTYPE html><html><body><p id="added">Added to the course</p></body></html>');
  }

  // The roster of a course, `rosterPage` members a page, the next page
  // named by a Link header; only for a token of the roster's scope.
  memberships(req, url, res) {
    this.rosterRequests.push({ url: req.url, accept: req.headers.accept, authorization: req.headers.authorization });
    const token = (req.headers.authorization || '').replace(/^Bearer /, '');
    if (this.tokens.get(token) !== 'https://purl.imsglobal.org/spec/lti-nrps/scope/contextmembership.readonly') {
      res.writeHead(401, { 'Content-Type': 'text/plain' });
      return res.end('not a token for the roster');
    }
    const from = Number(url.searchParams.get('from') || 0);
    // The roster is course-1's; any other course has nobody.
    const roster = url.searchParams.get('context') === 'course-1' ? this.roster : [];
    const members = roster.slice(from, from + this.rosterPage);
    const headers = { 'Content-Type': 'application/vnd.ims.lti-nrps.v2.membershipcontainer+json' };
    if (from + this.rosterPage < roster.length) {
      const next = new URL(url);
      next.searchParams.set('from', String(from + this.rosterPage));
      headers.Link = `<${next.origin}${next.pathname}${next.search}>; rel="next"`;
    }
    res.writeHead(200, headers);
    res.end(JSON.stringify({ id: url.href, context: { id: url.searchParams.get('context') }, members }));
  }

  async stop() {
    await new Promise((resolve) => this.server.close(resolve));
  }
}

module.exports = { Platform };
