#!/usr/bin/env node
// A local sign-in server that behaves like Google's for an installed ("Desktop app") client, so the
// login and token tools, the demo and the browser tests run against real OAuth 2.0 and OpenID
// Connect without any network.
//
//   node scripts/oauth-standin.mjs --port PORT --client-out FILE
//        [--rotate-refresh yes|no] [--code-slash raw|encoded] [--access-ttl SECONDS] [--project ID]
//        [--projects JSON] [--page-size N] [--service-disabled yes|no] [--rapt EMAIL[,EMAIL...]]
//
// Beside the sign-in it plays Google's Cloud Resource Manager (v1) at the same address, for the
// tools' LUMENHOLLOW_RESOURCE_MANAGER_URL: GET /v1/projects (active projects, nextPageToken paging
// of at most --page-size, default 2) and POST /v1/projects/ID:testIamPermissions. --projects maps an
// e-mail (or "*" for every other account) to its projects, [{"projectId","name","usable"}];
// "usable" (default true) grants serviceusage.services.use. By default every account sees --project,
// usable. --service-disabled yes answers every such call with Google's 403 SERVICE_DISABLED.
// --rapt refuses refreshes of those accounts as a Workspace reauthentication policy does
// (invalid_grant, error_subtype invalid_rapt). POST /standin/settings with a JSON object
// {"projects","serviceDisabled","rapt"} changes any of these while it runs.
//
// Its consent page adds what Google's granular consent lets a person do: untick the Cloud scope
// (the token answer's scope then lacks it) and choose time-limited access (the answers carry
// refresh_token_expires_in, and a refresh after it is refused as expired). Revocation takes the
// token alone, as Google's does, and answers 400 invalid_token for a token it does not know.
//
// What it hands out has Google's shapes: codes 4/0A..., access tokens ya29...., refresh tokens
// 1//0.... The '/' of a code reaches the redirect raw or as %2F (--code-slash), as Google's does.
// Like Google it refuses a code exchange without redirect_uri, keeps a refresh token (and sends
// none back on a refresh) unless --rotate-refresh yes.
//
// It writes the client file to FILE (mode 0600), prints one line
// {"ready":true,"issuer":"http://127.0.0.1:PORT","port":PORT} and serves until SIGTERM or SIGINT.
// Its own login page takes any login and password: a login holding "@" is the account's e-mail,
// any other becomes LOGIN@example.test.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const cloudScope = 'https://www.googleapis.com/auth/cloud-platform';

function usage(message) {
  process.stderr.write(
    `${message}\nusage: oauth-standin.mjs --port PORT --client-out FILE ` +
      '[--rotate-refresh yes|no] [--code-slash raw|encoded] [--access-ttl SECONDS] [--project ID]\n' +
      '       [--projects JSON] [--page-size N] [--service-disabled yes|no] [--rapt EMAIL[,EMAIL...]]\n',
  );
  process.exit(2);
}

function parseArgs(argv) {
  const options = {
    port: null,
    clientOut: null,
    rotate: false,
    codeSlash: 'raw',
    accessTtlSeconds: 3600,
    project: 'standin-project',
    projects: null,
    pageSize: 2,
    serviceDisabled: false,
    rapt: [],
  };
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i];
    const value = argv[i + 1];
    if (value === undefined) usage(`${name} needs a value`);
    i += 1;
    if (name === '--port') options.port = Number(value);
    else if (name === '--client-out') options.clientOut = value;
    else if (name === '--rotate-refresh') {
      if (value !== 'yes' && value !== 'no') usage('--rotate-refresh takes yes or no');
      options.rotate = value === 'yes';
    } else if (name === '--code-slash') {
      if (value !== 'raw' && value !== 'encoded') usage('--code-slash takes raw or encoded');
      options.codeSlash = value;
    } else if (name === '--access-ttl') options.accessTtlSeconds = Number(value);
    else if (name === '--project') options.project = value;
    else if (name === '--projects') {
      try {
        options.projects = JSON.parse(value);
      } catch {
        usage('--projects takes a JSON object');
      }
    } else if (name === '--page-size') options.pageSize = Number(value);
    else if (name === '--service-disabled') {
      if (value !== 'yes' && value !== 'no') usage('--service-disabled takes yes or no');
      options.serviceDisabled = value === 'yes';
    } else if (name === '--rapt') options.rapt = value.split(',').filter(Boolean);
    else usage(`unknown option ${name}`);
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) usage('--port is required (0 picks a free one)');
  if (!options.clientOut) usage('--client-out is required');
  if (!Number.isInteger(options.accessTtlSeconds) || options.accessTtlSeconds < 1) usage('--access-ttl takes whole seconds');
  if (!Number.isInteger(options.pageSize) || options.pageSize < 1) usage('--page-size takes a whole number');
  return options;
}

function emailFor(login) {
  return login.includes('@') ? login : `${login}@example.test`;
}

// Accounts of a domain of their own stand for Workspace accounts: their ID token names it in hd.
function hostedDomain(email) {
  const domain = email.slice(email.lastIndexOf('@') + 1);
  return ['example.test', 'gmail.com'].includes(domain) ? undefined : domain;
}

function writeClientFile(file, client, issuer, project) {
  const document = {
    installed: {
      client_id: client.client_id,
      project_id: project,
      auth_uri: `${issuer}/auth`,
      token_uri: `${issuer}/token`,
      revoke_uri: `${issuer}/token/revocation`,
      client_secret: client.client_secret,
      redirect_uris: client.redirect_uris,
    },
  };
  fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true, mode: 0o700 });
  fs.writeFileSync(file, `${JSON.stringify(document, null, 2)}\n`, { mode: 0o600 });
  fs.chmodSync(file, 0o600);
}

function configuration(client, options) {
  const signingKey = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey.export({ format: 'jwk' });
  return {
    clients: [client],
    jwks: { keys: [{ ...signingKey, use: 'sig', alg: 'RS256', kid: 'standin' }] },
    cookies: { keys: [crypto.randomBytes(32).toString('base64url')] },
    scopes: ['openid', 'email', 'offline_access', cloudScope],
    claims: { openid: ['sub', 'hd'], email: ['email', 'email_verified'] },
    // Google puts the e-mail into the ID token of a code exchange; by default only userinfo has it.
    conformIdTokenClaims: false,
    extraParams: ['access_type'],
    pkce: { required: () => true },
    // Google hands out a refresh token for access_type=offline without an offline_access scope.
    issueRefreshToken: async (_ctx, c) => c.grantTypeAllowed('refresh_token'),
    // Not bound to the browser session: the node keeps signing in long after the tab is closed.
    expiresWithSession: async () => false,
    rotateRefreshToken: () => options.rotate,
    ttl: {
      AccessToken: options.accessTtlSeconds,
      AuthorizationCode: 600,
      IdToken: 3600,
      RefreshToken: 14 * 24 * 3600,
      Interaction: 3600,
      Session: 24 * 3600,
      Grant: 14 * 24 * 3600,
    },
    features: {
      devInteractions: { enabled: true },
      revocation: { enabled: true },
    },
    findAccount: async (_ctx, sub) => ({
      accountId: sub,
      claims: async () => ({ sub, email: emailFor(sub), email_verified: true, hd: hostedDomain(emailFor(sub)) }),
    }),
  };
}

// What the provider issues, renamed to Google's shapes on the way out and back on the way in.
const urlSafe = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const randomUrlSafe = (length) => Array.from(crypto.randomBytes(length), (b) => urlSafe[b & 63]).join('');
const googleShapes = {
  code: () => `4/0A${randomUrlSafe(60 + crypto.randomInt(21))}`,
  access: () => `ya29.a0${randomUrlSafe(150)}`,
  refresh: () => `1//0${randomUrlSafe(100)}`,
};
const aliasOf = new Map();
const realOf = new Map();
function alias(real, shape) {
  if (!aliasOf.has(real)) {
    const made = googleShapes[shape]();
    aliasOf.set(real, made);
    realOf.set(made, real);
  }
  return aliasOf.get(real);
}
const real = (value) => realOf.get(value) ?? value;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks).toString()));
    req.on('error', reject);
  });
}

function sendJson(res, status, document) {
  const body = JSON.stringify(document);
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

// What the person chose on the consent page, by interaction, then by code, then by refresh token.
const choiceOfInteraction = new Map();
const choiceOfCode = new Map();
const grantOfRefresh = new Map();

// The consent page's own controls, put into the provider's consent form.
const consentControls = `
  <p><label><input type="checkbox" name="standin_scope_cloud" value="granted" checked>
    See, edit, configure and delete your Google Cloud data</label></p>
  <p><label>Access <select name="standin_access">
    <option value="" selected>until you remove it</option>
    <option value="3600">for 1 hour</option>
    <option value="86400">for 1 day</option>
    <option value="604800">for 7 days</option>
  </select></label></p>`;

function addConsentControls(res) {
  const end = res.end.bind(res);
  res.end = (chunk, ...rest) => {
    const html = chunk ? chunk.toString() : '';
    if (!html.includes('name="prompt" value="consent"')) return end(chunk, ...rest);
    const body = html.replace(/(<input type="hidden" name="prompt" value="consent"\/>)/, `$1${consentControls}`);
    res.setHeader('content-length', Buffer.byteLength(body));
    return end(body, ...rest);
  };
}

// The redirect back to the client carries a Google-shaped code, its '/' raw or encoded.
function rewriteRedirects(req, res, issuer, codeSlash) {
  const uid = new URL(req.url, issuer).pathname.match(/^\/auth\/([^/]+)$/)?.[1];
  const setHeader = res.setHeader.bind(res);
  res.setHeader = (name, value) => {
    const toClient = typeof value === 'string' && !value.startsWith(issuer) && /[?&]code=/.test(value);
    if (name.toLowerCase() !== 'location' || !toClient) {
      return setHeader(name, value);
    }
    const [base, query = ''] = value.split('?', 2);
    const pairs = query.split('&').map((pair) => {
      if (!pair.startsWith('code=')) return pair;
      const code = alias(decodeURIComponent(pair.slice(5)), 'code');
      if (uid && choiceOfInteraction.has(uid)) choiceOfCode.set(code, choiceOfInteraction.get(uid));
      return `code=${codeSlash === 'raw' ? code : code.replaceAll('/', '%2F')}`;
    });
    return setHeader(name, `${base}?${pairs.join('&')}`);
  };
}

// A token answer with Google-shaped tokens; a refresh token that did not change is left out. The
// person's consent choices shape its scope and refresh_token_expires_in.
function rewriteTokenAnswer(res, spentRefresh, grant) {
  const end = res.end.bind(res);
  res.end = (chunk, ...rest) => {
    if (!chunk || res.statusCode !== 200) return end(chunk, ...rest);
    const answer = JSON.parse(chunk.toString());
    answer.access_token = alias(answer.access_token, 'access');
    if (answer.refresh_token === spentRefresh) delete answer.refresh_token;
    else if (answer.refresh_token) answer.refresh_token = alias(answer.refresh_token, 'refresh');
    if (answer.refresh_token) grantOfRefresh.set(answer.refresh_token, grant);
    if (grant.cloudDenied) answer.scope = answer.scope.split(' ').filter((s) => s !== cloudScope).join(' ');
    if (grant.endsAt) answer.refresh_token_expires_in = Math.max(0, Math.round((grant.endsAt - Date.now()) / 1000));
    const body = JSON.stringify(answer);
    res.setHeader('content-length', Buffer.byteLength(body));
    return end(body, ...rest);
  };
}

const expiredGrant = { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' };
const raptRefusal = {
  error: 'invalid_grant',
  error_description: 'reauth related error (invalid_rapt)',
  error_uri: 'https://support.google.com/a/answer/9368756',
  error_subtype: 'invalid_rapt',
};

async function accountOfRefresh(provider, token) {
  const found = await provider.RefreshToken.find(real(token));
  return found ? emailFor(found.accountId) : null;
}

// Google's revocation: the token alone; 400 invalid_token for one it does not know.
async function revoke(provider, res, token) {
  const value = real(token ?? '');
  const found = (await provider.RefreshToken.find(value)) ?? (await provider.AccessToken.find(value));
  if (!found) {
    sendJson(res, 400, { error: 'invalid_token', error_description: 'Token expired or revoked' });
    return;
  }
  const grant = found.grantId ? await provider.Grant.find(found.grantId) : null;
  await found.destroy();
  if (grant) await grant.destroy();
  res.writeHead(200, { 'content-length': 0 });
  res.end();
}

async function tokenEndpoint(provider, settings, req, res, callback) {
  const form = new URLSearchParams(await readBody(req));
  if (form.get('grant_type') === 'authorization_code' && !form.has('redirect_uri')) {
    sendJson(res, 400, { error: 'invalid_request', error_description: 'Missing required parameter: redirect_uri' });
    return;
  }
  let grant = {};
  if (form.get('grant_type') === 'refresh_token') {
    const token = form.get('refresh_token');
    grant = grantOfRefresh.get(token) ?? {};
    if (grant.endsAt && Date.now() >= grant.endsAt) {
      sendJson(res, 400, expiredGrant);
      return;
    }
    if (settings.rapt.includes(await accountOfRefresh(provider, token))) {
      sendJson(res, 400, raptRefusal);
      return;
    }
  } else if (form.has('code')) {
    const choice = choiceOfCode.get(form.get('code')) ?? {};
    grant = { cloudDenied: choice.cloudDenied, endsAt: choice.accessSeconds ? Date.now() + choice.accessSeconds * 1000 : 0 };
  }
  for (const name of ['code', 'refresh_token']) {
    if (form.has(name)) form.set(name, real(form.get(name)));
  }
  // The provider reads an already-read body from here.
  req.body = form.toString();
  rewriteTokenAnswer(res, form.get('refresh_token'), grant);
  callback(req, res);
}

// The consent form's own fields are the stand-in's: taken out before the provider reads the form.
async function consentSubmit(req, res, uid, callback) {
  const form = new URLSearchParams(await readBody(req));
  if (form.get('prompt') === 'consent') {
    const seconds = Number(form.get('standin_access') || 0);
    choiceOfInteraction.set(uid, {
      cloudDenied: form.get('standin_scope_cloud') !== 'granted',
      accessSeconds: Number.isInteger(seconds) && seconds > 0 ? seconds : 0,
    });
  }
  form.delete('standin_scope_cloud');
  form.delete('standin_access');
  req.body = form.toString();
  callback(req, res);
}

// Google's Resource Manager errors, as its JSON carries them.
function rmError(res, code, status, message, details) {
  sendJson(res, code, { error: { code, message, status, ...(details ? { details } : {}) } });
}

function serviceDisabled(res) {
  const project = '123456789012';
  const activationUrl = `https://console.developers.google.com/apis/api/cloudresourcemanager.googleapis.com/overview?project=${project}`;
  rmError(
    res,
    403,
    'PERMISSION_DENIED',
    `Cloud Resource Manager API has not been used in project ${project} before or it is disabled. Enable it by visiting ${activationUrl} then retry.`,
    [
      {
        '@type': 'type.googleapis.com/google.rpc.ErrorInfo',
        reason: 'SERVICE_DISABLED',
        domain: 'googleapis.com',
        metadata: { service: 'cloudresourcemanager.googleapis.com', consumer: `projects/${project}`, activationUrl },
      },
      { '@type': 'type.googleapis.com/google.rpc.Help', links: [{ description: 'Google developers console API activation', url: activationUrl }] },
    ],
  );
}

async function resourceManager(provider, settings, req, res, url) {
  const bearer = (req.headers.authorization ?? '').match(/^Bearer (\S+)$/)?.[1];
  const token = bearer ? await provider.AccessToken.find(real(bearer)) : null;
  if (!token) {
    rmError(res, 401, 'UNAUTHENTICATED', 'Request had invalid authentication credentials. Expected OAuth 2 access token.');
    return;
  }
  if (settings.serviceDisabled) {
    serviceDisabled(res);
    return;
  }
  const email = emailFor(token.accountId);
  const projects = settings.projects[email] ?? settings.projects['*'] ?? [];
  if (req.method === 'GET' && url.pathname === '/v1/projects') {
    if (url.searchParams.get('filter') !== 'lifecycleState:ACTIVE') {
      rmError(res, 400, 'INVALID_ARGUMENT', 'the stand-in lists active projects only');
      return;
    }
    const size = Math.min(Number(url.searchParams.get('pageSize')) || settings.pageSize, settings.pageSize);
    const from = Number(url.searchParams.get('pageToken') || 0);
    const page = projects.slice(from, from + size).map((p, i) => ({
      projectNumber: String(100000000000 + from + i),
      projectId: p.projectId,
      lifecycleState: 'ACTIVE',
      name: p.name ?? p.projectId,
    }));
    const next = from + size < projects.length ? { nextPageToken: String(from + size) } : {};
    sendJson(res, 200, page.length ? { projects: page, ...next } : {});
    return;
  }
  const asked = url.pathname.match(/^\/v1\/projects\/([^/:]+):testIamPermissions$/);
  if (req.method === 'POST' && asked) {
    const body = JSON.parse((await readBody(req)) || '{}');
    const project = projects.find((p) => p.projectId === asked[1]);
    if (!project) {
      rmError(res, 403, 'PERMISSION_DENIED', 'The caller does not have permission');
      return;
    }
    const held = project.usable === false ? [] : ['serviceusage.services.use'];
    const permissions = (body.permissions ?? []).filter((p) => held.includes(p));
    sendJson(res, 200, permissions.length ? { permissions } : {});
    return;
  }
  rmError(res, 404, 'NOT_FOUND', 'Not found');
}

async function changeSettings(settings, req, res) {
  const changes = JSON.parse((await readBody(req)) || '{}');
  if (changes.projects !== undefined) settings.projects = changes.projects;
  if (changes.serviceDisabled !== undefined) settings.serviceDisabled = Boolean(changes.serviceDisabled);
  if (changes.rapt !== undefined) settings.rapt = changes.rapt;
  sendJson(res, 200, { ok: true });
}

function googleShaped(provider, issuer, options) {
  const callback = provider.callback();
  const settings = {
    projects: options.projects ?? { '*': [{ projectId: options.project, name: 'Stand-in Project', usable: true }] },
    pageSize: options.pageSize,
    serviceDisabled: options.serviceDisabled,
    rapt: options.rapt,
  };
  return async (req, res) => {
    try {
      const url = new URL(req.url, issuer);
      const { pathname } = url;
      if (pathname.startsWith('/v1/')) return await resourceManager(provider, settings, req, res, url);
      if (req.method === 'POST' && pathname === '/standin/settings') return await changeSettings(settings, req, res);
      if (req.method === 'POST' && pathname === '/token/revocation') {
        return await revoke(provider, res, new URLSearchParams(await readBody(req)).get('token'));
      }
      if (req.method === 'POST' && pathname === '/token') return await tokenEndpoint(provider, settings, req, res, callback);
      const interaction = pathname.match(/^\/interaction\/([^/]+)$/);
      if (req.method === 'POST' && interaction) return await consentSubmit(req, res, interaction[1], callback);
      if (req.method === 'GET' && interaction) addConsentControls(res);
      // Google shows its account chooser for select_account; the provider knows no such prompt.
      if (pathname === '/auth' && url.searchParams.has('prompt')) {
        const prompts = url.searchParams.get('prompt').split(' ').filter((p) => p !== 'select_account');
        url.searchParams.set('prompt', prompts.join(' '));
        req.url = url.pathname + url.search;
      }
      rewriteRedirects(req, res, issuer, options.codeSlash);
      callback(req, res);
    } catch (error) {
      process.stderr.write(`oauth-standin: ${error.stack || error}\n`);
      if (!res.headersSent) sendJson(res, 500, { error: 'server_error' });
    }
  };
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  // The library's notices go to stdout; the ready line must be the only thing there.
  console.info = console.error;
  console.log = console.error;
  const { default: Provider } = await import('oidc-provider');
  const http = await import('node:http');

  const server = http.createServer();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  const issuer = `http://127.0.0.1:${port}`;
  const client = {
    client_id: `${crypto.randomBytes(6).toString('hex')}.apps.standin.test`,
    client_secret: crypto.randomBytes(18).toString('base64url'),
    application_type: 'native',
    redirect_uris: ['http://localhost'],
    token_endpoint_auth_method: 'client_secret_post',
    grant_types: ['authorization_code', 'refresh_token'],
    response_types: ['code'],
  };
  const provider = new Provider(issuer, configuration(client, options));
  server.on('request', googleShaped(provider, issuer, options));

  writeClientFile(options.clientOut, client, issuer, options.project);
  process.stdout.write(`${JSON.stringify({ ready: true, issuer, port })}\n`);

  // Everything lives in memory, so there is nothing to flush: stop at once.
  process.on('SIGTERM', () => process.exit(0));
  process.on('SIGINT', () => process.exit(0));
}

main().catch((error) => {
  process.stderr.write(`oauth-standin: ${error.stack || error}\n`);
  process.exit(1);
});
