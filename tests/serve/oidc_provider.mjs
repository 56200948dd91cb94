// A real OpenID provider for the tests (npm's oidc-provider), on a site of
// its own (localhost, against the server's 127.0.0.1), with one client:
// wardround, its secret, and the redirect URI it is registered with. Its
// own login and consent pages take any user name; the user's name claim
// is the one the test gives. `tamper`, when set, rewrites the ID token the
// token endpoint gives, to make the bad ones the server must refuse.
import http from 'node:http';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

// The tests' packages are found through NODE_PATH, which only require()
// reads: the ES module is imported by the file it names.
const require = createRequire(import.meta.url);
const { default: Provider } = await import(pathToFileURL(require.resolve('oidc-provider')).href);
const { SignJWT, decodeJwt, exportJWK, generateKeyPair } = require('jose');

export async function startProvider({ clientId, secret, redirectUri, names = {} }) {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const issuer = `http://localhost:${server.address().port}`;
  const { privateKey } = await generateKeyPair('RS256', { extractable: true });
  const jwk = { ...(await exportJWK(privateKey)), kid: 'provider-key-1', alg: 'RS256', use: 'sig' };
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId, client_secret: secret, redirect_uris: [redirectUri],
      grant_types: ['authorization_code'], response_types: ['code'],
    }],
    jwks: { keys: [jwk] },
    pkce: { required: () => true },
    // The name in the ID token itself, as most schools' providers put it.
    conformIdTokenClaims: false,
    claims: { openid: ['sub'], profile: ['name', 'preferred_username'] },
    cookies: { keys: ['wardround-test-cookie-key'] },
    findAccount: async (ctx, sub) => ({
      accountId: sub,
      claims: async () => ({ sub, name: names[sub] ?? 'Grace Hopper', preferred_username: sub }),
    }),
  });
  const state = { issuer, tokenRequests: [], tamper: null };
  provider.use(async (ctx, next) => {
    if (ctx.path === '/token') state.tokenRequests.push({ authorization: ctx.get('authorization') });
    await next();
    if (ctx.path === '/token' && state.tamper && ctx.body && ctx.body.id_token) {
      ctx.body = { ...ctx.body, id_token: await state.tamper(ctx.body.id_token) };
    }
  });
  server.on('request', provider.callback());

  // The claims of `token`, changed by `change`, signed again with the
  // provider's own key, or with `key` under `kid`.
  state.resign = async (token, change, { key = privateKey, kid = jwk.kid } = {}) => {
    const claims = { ...decodeJwt(token), ...change };
    return new SignJWT(claims).setProtectedHeader({ alg: 'RS256', kid }).sign(key);
  };
  state.strayKey = async () => (await generateKeyPair('RS256')).privateKey;
  state.stop = () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
  return state;
}
