// The record the tools leave in the system log, read from a socket this test puts in its place
// (LUMENHOLLOW_TEST_SYSTEM_LOG, a seam of test builds): one line per change and per refusal,
// nothing for reading commands, never a token or the secret.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startStandin } from '../standin/standin.mjs';
import { makeNode, postForm } from './tools.mjs';

let standin;
let server;
const received = [];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lumenhollow-log-'));
const socketPath = path.join(scratch, 'log');

before(async () => {
  standin = await startStandin({ project: 'proj-7' });
  // A stream socket, as syslog(3) uses when the log's socket is not a datagram one: NUL ends a line.
  server = net.createServer((connection) => {
    let pending = '';
    connection.on('data', (chunk) => {
      pending += chunk;
      const lines = pending.split('\0');
      pending = lines.pop();
      received.push(...lines);
    });
  });
  await new Promise((resolve) => server.listen(socketPath, resolve));
});

after(async () => {
  await standin.stop();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The lines that arrived while `step` ran, as "<priority> <tool>: <text>" (the process id left out).
async function linesOf(step, expected) {
  const start = received.length;
  await step();
  for (let waited = 0; received.length < start + expected && waited < 5000; waited += 20) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await new Promise((resolve) => setTimeout(resolve, 100)); // one more would be one too many
  return received.slice(start).map((line) => {
    const parts = /^<(\d+)>([^[]+)\[\d+\]: (.*)$/s.exec(line);
    return parts ? `<${parts[1]}> ${parts[2]}: ${parts[3]}` : line;
  });
}

test('each change to the sign-in and each refusal leaves one line; reading leaves none', async () => {
  const node = makeNode(standin, { LUMENHOLLOW_TEST_SYSTEM_LOG: socketPath });
  const adcPath = path.join(node.home, 'adc.json');
  const web = { REMOTE_ADDR: '203.0.113.9' };
  const asClient = (bin, ...args) => async () => {
    Object.assign(node.env, web);
    try {
      await node[bin](...args);
    } finally {
      delete node.env.REMOTE_ADDR;
    }
  };
  let spent = '';
  // authpriv.notice is <85>, authpriv.warning <84>.
  const steps = [
    ['status', () => node.login('--status'), []],
    ['finish without a start', asClient('login', '--finish', 'abc'),
      ['<84> lumenhollow-login: sign-in refused: no_pending_login from 203.0.113.9']],
    ['sign-in from the console', async () => {
      const landed = await node.approveNew('ada');
      await asClient('login', '--finish', landed)();
    }, ['<85> lumenhollow-login: signed in as ada@example.test (project proj-7) from 203.0.113.9']],
    ['sign-in outside a web request', () => node.signIn('grace'),
      ['<85> lumenhollow-login: signed in as grace@example.test (project proj-7)']],
    ['list', () => node.login('--list'), []],
    ['token', () => node.token(), []],
    ['refresh', () => node.token('-local'), []],
    ['switch', () => node.login('--select', 'ada@example.test'),
      ['<85> lumenhollow-login: switched to ada@example.test']],
    ['unknown account', () => node.login('--select', 'nobody@example.test'), []],
    ['project chosen', () => node.login('--project', 'proj-7'),
      ['<85> lumenhollow-login: project changed to proj-7']],
    ['credentials file', () => node.token('--write-adc', adcPath),
      [`<85> lumenhollow-token: application default credentials for ada@example.test written to ${adcPath}`]],
    ['sign-out', async () => {
      spent = node.accounts().find((a) => a.email === 'ada@example.test').refresh_token;
      await node.login('--logout');
    }, ['<85> lumenhollow-login: signed out of ada@example.test, refresh token revoked',
        `<85> lumenhollow-login: application default credentials removed: ${adcPath}`]],
    ['refresh of a revoked grant', async () => {
      const { client_id, client_secret } = node.client();
      const token = node.accounts()[0].refresh_token;
      await postForm(`${standin.issuer}/token/revocation`, { token, client_id, client_secret });
      await node.token('-local');
    }, ['<84> lumenhollow-token: refresh refused: invalid_grant']],
  ];
  const secrets = () => [node.client().client_secret, spent, ...node.accounts().flatMap((a) => [a.refresh_token, a.access_token])];
  const all = [];
  for (const [name, step, expected] of steps) {
    const lines = await linesOf(step, expected.length);
    assert.deepEqual(lines, expected, name);
    all.push(...lines);
  }
  for (const secret of secrets()) assert.ok(!all.some((line) => line.includes(secret)), 'a secret was logged');
});

test('without a system log the tools change the node all the same', async () => {
  const node = makeNode(standin, { LUMENHOLLOW_TEST_SYSTEM_LOG: path.join(scratch, 'nobody-listens') });
  await node.signIn('ada');
  assert.deepEqual((await node.login('--select', 'ada@example.test')).json, { ok: true, selected: 'ada@example.test' });
});
