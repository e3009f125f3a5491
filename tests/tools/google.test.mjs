// Google as it really behaves, through the built tools against the stand-in: granular consent,
// time-limited access, Workspace reauthentication, revoked grants, Google's own error pages, and
// the account's project discovered, listed and chosen at the Resource Manager.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';
import { startStandin } from '../standin/standin.mjs';
import { makeNode, postForm } from './tools.mjs';

const cloudScope = 'https://www.googleapis.com/auth/cloud-platform';
const two = [
  { projectId: 'p-one-1', name: 'Project One', usable: true },
  { projectId: 'p-two-2', name: 'Project Two', usable: false },
];

function envProject(node) {
  return node.read('env').match(/^GOOGLE_PROJECT_ID=(.*)$/m)?.[1];
}

function listed(list, email) {
  return list.json.accounts.find((a) => a.email === email);
}

const cases = [
  {
    name: 'an unticked Cloud scope stores nothing and says scope_denied',
    async run(node) {
      const landing = await node.approveNew('ada', { untickCloud: true });
      const finished = await node.login('--finish', landing);
      assert.equal(finished.exit, 1);
      assert.deepEqual(finished.json, { ok: false, error: 'scope_denied' });
      assert.match(finished.stderr, /tick every box.*not granted: access to Google Cloud/s);
      assert.equal((await node.login('--list')).json.accounts.length, 0);
      assert.equal((await node.login('--status')).json.pending, true);
    },
  },
  {
    name: 'time-limited access is stored, listed, and its end named on refresh',
    async run(node) {
      const before = Math.floor(Date.now() / 1000);
      await node.signIn('ada', { accessSeconds: 4 });
      const ends = listed(await node.login('--list'), 'ada@example.test').refresh_expires_at;
      assert.ok(ends >= before + 4 && ends <= before + 6, `refresh_expires_at ${ends}`);
      assert.equal((await node.token('-local')).exit, 0);
      await sleep(4500);
      const refused = await node.token('-local');
      assert.equal(refused.exit, 1);
      assert.equal(refused.json.code, 'grant_expired');
      assert.match(refused.json.error, /limited time, which has run out/);
    },
  },
  {
    name: 'a Workspace reauthentication policy is reauth_required, with hd kept',
    // Access tokens shorter than the project commands' margin: they refresh first, too.
    standin: { accessTtlSeconds: 60 },
    async run(node, standin) {
      await node.signIn('wren@corp.example');
      assert.equal(listed(await node.login('--list'), 'wren@corp.example').hd, 'corp.example');
      await standin.settings({ rapt: ['wren@corp.example'] });
      const refused = await node.token('-local');
      assert.equal(refused.exit, 1);
      assert.equal(refused.json.code, 'reauth_required');
      assert.match(refused.json.error, /Google Workspace requires signing in again.*support\.google\.com/);
      assert.deepEqual(await node.login('--projects').then((r) => r.json), {
        ok: false,
        error: 'reauth_required',
        project_note: refused.json.error.replace(/ \(https:.*\)$/, ''),
      });
    },
  },
  {
    name: 'a revoked grant names the usual causes; signing out then finds it gone',
    async run(node, standin) {
      await node.signIn('ada');
      const { refresh_token: token } = node.accounts()[0];
      assert.equal((await postForm(`${standin.issuer}/token/revocation`, { token })).status, 200);
      const unknown = await postForm(`${standin.issuer}/token/revocation`, { token });
      assert.deepEqual([unknown.status, unknown.body.error], [400, 'invalid_token']);
      const refused = await node.token('-local');
      assert.equal(refused.json.code, 'invalid_grant');
      assert.match(refused.json.error, /revoked or has expired; sign in again \(usual causes: an app in Testing/);
      const out = await node.login('--logout');
      assert.equal(out.json.revoked, true);
      assert.match(out.stderr, /revoked or had expired already/);
    },
  },
  {
    name: "Google's error pages pasted back keep their codes",
    async run(node) {
      for (const [error, code] of [
        ['admin_policy_enforced', 'admin_policy_enforced'],
        ['org_internal', 'org_internal'],
        ['invalid_client', 'invalid_client'],
        ['access_denied', 'access_denied'],
        ['something_new', 'authorization_error'],
      ]) {
        const finished = await node.login('--finish', `http://localhost/?error=${error}&state=x`);
        assert.deepEqual([finished.exit, finished.json], [1, { ok: false, error: code }], error);
      }
    },
  },
  {
    name: 'two projects: none chosen, listed page by page, one chosen and checked',
    standin: { projects: { 'ada@example.test': two }, pageSize: 1 },
    async run(node) {
      const finished = await node.signIn('ada');
      assert.deepEqual(finished.json, {
        ok: true,
        email: 'ada@example.test',
        project_id: '',
        project_source: 'none',
        projects: 2,
      });
      assert.equal(envProject(node), undefined);
      const projects = await node.login('--projects');
      assert.deepEqual(projects.json, {
        ok: true,
        selected: '',
        source: 'none',
        projects: [
          { project_id: 'p-one-1', name: 'Project One' },
          { project_id: 'p-two-2', name: 'Project Two' },
        ],
      });
      const refusals = [
        ['p-two-2', { ok: false, error: 'project_not_usable', role: 'roles/serviceusage.serviceUsageConsumer' }],
        ['unseen-9', { ok: false, error: 'unknown_project' }],
        ['No_Such', { ok: false, error: 'usage' }],
      ];
      for (const [id, answer] of refusals) assert.deepEqual((await node.login('--project', id)).json, answer, id);
      const chosen = await node.login('--project', 'p-one-1');
      assert.deepEqual(chosen.json, { ok: true, project_id: 'p-one-1', selected: 'ada@example.test' });
      assert.equal(envProject(node), 'p-one-1');
      const account = listed(await node.login('--list'), 'ada@example.test');
      assert.deepEqual([account.project_id, account.project_source], ['p-one-1', 'chosen']);
      const adc = await node.token('--write-adc', `${node.home}/adc.json`);
      assert.equal(adc.exit, 0, adc.stderr);
      assert.equal(JSON.parse(node.readPath(`${node.home}/adc.json`)).quota_project_id, 'p-one-1');
    },
  },
  {
    name: "the client's project, the only one, and an operator's own value across select",
    standin: { projects: { 'ada@example.test': [{ projectId: 'standin-project' }], '*': [{ projectId: 'solo-project' }] } },
    async run(node) {
      assert.deepEqual((await node.signIn('ada')).json.project_source, 'client');
      const bob = await node.signIn('bob');
      assert.deepEqual([bob.json.project_id, bob.json.project_source], ['solo-project', 'only']);
      assert.equal(envProject(node), 'solo-project');
      await node.login('--select', 'ada@example.test');
      assert.equal(envProject(node), 'standin-project');
      node.write('env', node.read('env').replace(/^GOOGLE_PROJECT_ID=.*$/m, 'GOOGLE_PROJECT_ID=ops-own-1'));
      await node.login('--select', 'bob@example.test');
      assert.equal(envProject(node), 'ops-own-1');
      const bobListed = listed(await node.login('--list'), 'bob@example.test');
      assert.deepEqual([bobListed.project_id, bobListed.project_source], ['ops-own-1', 'operator']);
      const again = await node.signIn('bob');
      assert.deepEqual([again.json.project_id, again.json.project_source], ['ops-own-1', 'operator']);
    },
  },
  {
    name: 'the Resource Manager turned off: the sign-in holds, with a note and the activation address',
    standin: { serviceDisabled: true },
    async run(node) {
      const finished = await node.signIn('ada');
      assert.equal(finished.json.project_id, 'standin-project');
      assert.equal(finished.json.project_source, 'client');
      assert.match(finished.json.project_note, /Cloud Resource Manager API is turned off/);
      assert.match(finished.json.activation_url, /^https:\/\/console\.developers\.google\.com\/apis\/api\/cloudresourcemanager/);
      const projects = await node.login('--projects');
      assert.equal(projects.exit, 1);
      assert.equal(projects.json.error, 'service_disabled');
      assert.equal(projects.json.activation_url, finished.json.activation_url);
      const adc = await node.token('--write-adc', `${node.home}/adc.json`);
      assert.equal(JSON.parse(node.readPath(`${node.home}/adc.json`)).quota_project_id, undefined);
      assert.match(adc.stderr, /quota_project_id left out/);
    },
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const standin = await startStandin(c.standin ?? {});
    try {
      await c.run(makeNode(standin), standin);
    } finally {
      await standin.stop();
    }
  });
}

test('the authorization address asks for the account chooser and the Cloud scope', async () => {
  const standin = await startStandin();
  try {
    const asked = new URL((await makeNode(standin).login('--start')).json.auth_url);
    assert.equal(asked.searchParams.get('prompt'), 'consent select_account');
    assert.equal(asked.searchParams.get('scope'), `openid email ${cloudScope}`);
  } finally {
    await standin.stop();
  }
});
