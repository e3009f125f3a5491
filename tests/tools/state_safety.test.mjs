// The state files as the console and the tools meet them: the console and the tools agree on the
// account in use for any accounts file, and the tools refuse state they cannot handle safely
// (files others can change, locations too long to hold, files too deep or unreadable) before
// anything reaches the sign-in server.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startStandin } from '../standin/standin.mjs';
import { loginBin, makeNode, run, tokenBin } from './tools.mjs';

const sentences = {
  notArray: 'the accounts file cannot be read as a JSON array; it was left as it is',
  tooDeep: 'the accounts file is nested too deeply to be read safely; it was left as it is',
  foreign: /^the account in use is not in the form the tools write/,
  noAccount: 'no account is signed in; sign in first',
};

// A token endpoint that records every refresh token it is sent.
async function startRecorder() {
  const received = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      received.push(new URLSearchParams(body).get('refresh_token'));
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ access_token: 'ya29.fresh', expires_in: 3600, token_type: 'Bearer' }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, received, close: () => new Promise((resolve) => server.close(resolve)) };
}

function nodeFor(recorder) {
  const node = makeNode(null);
  fs.mkdirSync(path.dirname(node.files.client), { recursive: true, mode: 0o700 });
  const installed = { client_id: 'c', client_secret: 's', auth_uri: `${recorder.base}/auth`, token_uri: `${recorder.base}/token` };
  fs.writeFileSync(node.files.client, JSON.stringify({ installed }), { mode: 0o600 });
  return node;
}

describe('the console and the tools agree on the account', () => {
  let recorder;
  before(async () => {
    recorder = await startRecorder();
  });
  after(() => recorder.close());

  const deep = (inner) => '['.repeat(100_000) + inner + ']'.repeat(100_000);
  // email and signedIn: what the console shows. sent: the refresh token the token tool spends, or
  // error: why it refuses (then it sends nothing).
  const rows = [
    { name: 'selected account', accounts: '[{"email":"a","refresh_token":"t"},{"email":"b","refresh_token":"u"}]', selected: 'b\n', email: 'b', signedIn: true, sent: 'u' },
    { name: 'no selection: the first with an e-mail', accounts: '[{"refresh_token":"x"},{"email":"a","refresh_token":"t"}]', email: 'a', signedIn: true, sent: 't' },
    { name: 'selection absent from the file', accounts: '[{"email":"a","refresh_token":"t"},{"email":"b","refresh_token":"u"}]', selected: 'c', email: 'a', signedIn: true, sent: 't' },
    { name: 'first occurrence of the selection', accounts: '[{"email":"a","refresh_token":"1"},{"email":"a","refresh_token":"2"}]', selected: 'a', email: 'a', signedIn: true, sent: '1' },
    { name: 'escaped e-mail', accounts: '[{"note":"}{","email":"\\u0061","refresh_token":"t"}]', selected: 'a', email: 'a', signedIn: true, sent: 't' },
    { name: 'chosen account without a refresh token', accounts: '[{"email":"a","refresh_token":null},{"email":"b","refresh_token":"u"}]', email: 'a', signedIn: false, error: sentences.noAccount },
    { name: 'a number as e-mail', accounts: '[{"email":42,"refresh_token":"t"},{"email":"b","refresh_token":"u"}]', email: '42', signedIn: true, error: sentences.foreign },
    { name: 'a single object', accounts: '{"email":"solo","refresh_token":"r"}', email: 'solo', signedIn: true, error: sentences.notArray },
    { name: 'an element that is no object', accounts: '[1,{"email":"a","refresh_token":"t"}]', email: 'a', signedIn: true, error: sentences.foreign },
    { name: 'an empty refresh token', accounts: '[{"email":"a","refresh_token":""}]', email: 'a', signedIn: true, error: sentences.foreign },
    { name: 'unterminated', accounts: '[{"email":"a","refresh_token":"t"}', email: 'a', signedIn: true, error: sentences.notArray },
    { name: 'accounts inside one object', accounts: '{"accounts":[{"email":"a","refresh_token":"t"}]}', email: '', signedIn: false, error: sentences.notArray },
    { name: 'nested 100,000 levels deep', accounts: deep('{"email":"d","refresh_token":"t"}'), email: 'd', signedIn: true, error: sentences.tooDeep },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const node = nodeFor(recorder);
      fs.writeFileSync(node.files.accounts, row.accounts);
      if (row.selected !== undefined) fs.writeFileSync(node.files.selected, row.selected);

      const shown = JSON.parse((await node.plugin('action=status')).stdout.trimEnd().split('\n').pop());
      assert.equal(shown.email, row.email);
      assert.equal(shown.logged_in, row.signedIn);
      const status = await node.login('--status');
      assert.equal(status.json.identity, row.email);
      assert.equal(status.json.has_refresh, row.signedIn);

      recorder.received.length = 0;
      const refreshed = await node.token('-local');
      assert.equal(refreshed.signal, null, refreshed.stderr);
      if (row.sent) {
        assert.equal(refreshed.exit, 0, refreshed.stderr);
        assert.equal(refreshed.json.email, row.email);
        assert.deepEqual(recorder.received, [row.sent]);
      } else {
        assert.equal(refreshed.exit, 1);
        if (row.error instanceof RegExp) assert.match(refreshed.json.error, row.error);
        else assert.equal(refreshed.json.error, row.error);
        assert.deepEqual(recorder.received, [], 'a refresh token was sent');
        assert.equal(node.read('accounts'), row.accounts);
        const printed = await node.token();
        assert.equal(printed.exit, 1);
        assert.deepEqual(recorder.received, [], 'a refresh token was sent');
      }
    });
  }
});

describe('state the tools refuse before anything is sent', () => {
  let recorder;
  before(async () => {
    recorder = await startRecorder();
  });
  after(() => recorder.close());

  const chmod = (mode) => (target) => fs.chmodSync(target, mode);
  const make = (mode) => (target) => {
    fs.writeFileSync(target, '[]');
    fs.chmodSync(target, mode);
  };
  const root = process.getuid() === 0;
  const rows = [
    { name: 'accounts directory writable by all', target: (n) => path.dirname(n.files.accounts), arrange: chmod(0o777), fix: 'chmod 700' },
    { name: 'accounts directory writable by its group', target: (n) => path.dirname(n.files.accounts), arrange: chmod(0o770), fix: 'chmod 700' },
    { name: 'accounts file writable by others', target: (n) => n.files.accounts, arrange: chmod(0o646), fix: 'chmod 600' },
    { name: 'client file writable by its group', target: (n) => n.files.client, arrange: chmod(0o620), fix: 'chmod 600' },
    { name: 'lock file writable by others', target: (n) => `${n.files.accounts}.lock`, arrange: make(0o666), fix: 'chmod 600' },
    { name: 'ADC record writable by others', target: (n) => path.join(path.dirname(n.files.accounts), 'lumenhollow_adc.json'), arrange: make(0o666), fix: 'chmod 600' },
    {
      name: 'environment directory writable by all',
      target: (n) => path.dirname(n.files.env),
      arrange: (dir) => fs.mkdirSync(dir, { recursive: true, mode: 0o777 }) && fs.chmodSync(dir, 0o777),
      fix: 'chmod 700',
    },
    {
      name: 'home writable by all, where the pending directory would be made',
      target: (n) => n.home,
      arrange: chmod(0o777),
      fix: 'chmod 700',
    },
    ...(root ? [{ name: 'accounts file of another user', target: (n) => n.files.accounts, arrange: (f) => fs.chownSync(f, 65534, 65534), fix: 'belongs to uid 65534' }] : []),
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const node = nodeFor(recorder);
      fs.writeFileSync(node.files.accounts, '[{"email":"a","refresh_token":"t"}]', { mode: 0o600 });
      const target = row.target(node);
      row.arrange(target);
      recorder.received.length = 0;
      for (const run of [node.token('-local'), node.token(), node.login('--status'), node.login('--start')]) {
        const result = await run;
        assert.equal(result.exit, 1, result.stdout);
        assert.ok(result.stderr.includes(`${target} `) && result.stderr.includes(row.fix), result.stderr);
      }
      assert.match((await node.token('-local')).json.error, new RegExp(`changed by other users.*${row.fix}`));
      assert.deepEqual((await node.login('--start')).json, { ok: false, error: 'state_unsafe' });
      assert.deepEqual(recorder.received, []);
      assert.ok(!fs.existsSync(node.files.pending), 'a marker was written');
    });
  }

  test('a shared directory with the sticky bit may hold the directories the tools make', async () => {
    const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'lumenhollow-shared-'));
    try {
      fs.chmodSync(shared, 0o1777);
      const node = nodeFor(recorder);
      node.env.LUMENHOLLOW_CREDS_PATH = path.join(shared, 'mine/accounts.json');
      node.env.LUMENHOLLOW_CLIENT_PATH = node.files.client;
      assert.equal((await node.login('--start')).exit, 0);
      assert.equal(fs.statSync(path.join(shared, 'mine')).mode & 0o7777, 0o700);
      // Directly in it, a file could be taken over by whoever made it first.
      node.env.LUMENHOLLOW_CREDS_PATH = path.join(shared, 'accounts.json');
      const refused = await node.login('--start');
      assert.deepEqual(refused.json, { ok: false, error: 'state_unsafe' });
      assert.match(refused.stderr, /is shared with other users: keep the state files in a directory of your own/);
    } finally {
      fs.rmSync(shared, { recursive: true, force: true });
    }
  });

  test('a location longer than the tools hold is refused, naming its variable', async () => {
    const node = nodeFor(recorder);
    fs.writeFileSync(node.files.accounts, '[{"email":"a","refresh_token":"t"}]', { mode: 0o600 });
    const long = path.join(node.home, 'x'.repeat(1049 - node.home.length - 1));
    assert.equal(long.length, 1049);
    const cases = [
      ['LUMENHOLLOW_CREDS_PATH', long],
      ['LUMENHOLLOW_PENDING_PATH', long],
      ['LUMENHOLLOW_ENV_DIR', long],
      ['LUMENHOLLOW_CLIENT_PATH', long],
      // The accounts file fits; the selected-account file beside it would not.
      ['LUMENHOLLOW_CREDS_PATH', path.join(node.home, 'd'.repeat(1010 - node.home.length - 1), 'a.json')],
      ['HOME', `/${'h'.repeat(600)}`],
    ];
    for (const [variable, value] of cases) {
      const started = await run(loginBin, ['--start'], { ...node.env, [variable]: value });
      assert.deepEqual(started.json, { ok: false, error: 'location_too_long' }, variable);
      assert.match(started.stderr, new RegExp(`${variable} `));
      const refreshed = await run(tokenBin, ['-local'], { ...node.env, [variable]: value });
      assert.match(refreshed.json.error, new RegExp(`too long.*${variable}`), variable);
    }
    assert.deepEqual(recorder.received, []);
    assert.deepEqual(fs.readdirSync(node.home).sort(), ['.config']);
  });
});

describe('a finish checks what it will write before it spends the code', () => {
  let standin;
  before(async () => {
    standin = await startStandin({ rotateRefresh: false });
  });
  after(() => standin.stop());

  const rows = [
    { name: 'environment file is a FIFO', error: 'env_unreadable', arrange: (n) => execFileSync('mkfifo', [n.files.env]), file: 'env' },
    { name: 'environment file over the size limit', error: 'env_unreadable', arrange: (n) => fs.writeFileSync(n.files.env, 'A=1\n'.repeat(2 * 1024 * 1024 + 1)), file: 'env' },
    { name: 'accounts file nested too deeply', error: 'accounts_broken', arrange: (n) => fs.writeFileSync(n.files.accounts, '['.repeat(100_000)), file: 'accounts' },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const node = makeNode(standin);
      fs.mkdirSync(path.dirname(node.files.env), { recursive: true, mode: 0o700 });
      row.arrange(node);
      const landing = await node.approveNew('ada');
      const refused = await node.login('--finish', landing);
      assert.deepEqual(refused.json, { ok: false, error: row.error });
      assert.ok(refused.stderr.includes(node.files[row.file]), refused.stderr);
      assert.ok(fs.existsSync(node.files[row.file]), 'the file was replaced');
      assert.equal((await node.login('--status')).json.pending, true);
      // The code was not spent: once the file is mended, the same address signs in.
      fs.rmSync(node.files[row.file]);
      const finished = await node.login('--finish', landing);
      assert.equal(finished.exit, 0, finished.stderr);
    });
  }

  test('new directories and files are private whatever the umask', async () => {
    const node = makeNode(standin);
    const previous = process.umask(0o277);
    try {
      await node.signIn('ada');
    } finally {
      process.umask(previous);
    }
    for (const dir of [path.dirname(node.files.env), path.dirname(node.files.pending), path.join(node.home, '.veltrane')]) {
      assert.equal(fs.statSync(dir).mode & 0o777, 0o700, dir);
    }
    for (const file of ['accounts', 'selected', 'env']) assert.equal(fs.statSync(node.files[file]).mode & 0o777, 0o600, file);
    assert.equal(fs.statSync(`${node.files.accounts}.lock`).mode & 0o777, 0o600);
  });

  test('a client file others can read is used, with a warning', async () => {
    const node = makeNode(standin);
    fs.chmodSync(node.files.client, 0o644);
    const started = await node.login('--start');
    assert.equal(started.exit, 0);
    assert.match(started.stderr, new RegExp(`warning: .*${node.files.client} can be read by other users: chmod 600`));
    fs.chmodSync(node.files.client, 0o600);
    assert.equal((await node.login('--start')).stderr, '');
  });

  test("the client file's warning comes before the failure's sentence and the answer line", async () => {
    const node = makeNode(standin);
    fs.chmodSync(node.files.client, 0o644);
    // Both streams on one pipe, as a terminal or a log shows them.
    const together = async (...args) =>
      (await run('sh', ['-c', '"$0" "$@" 2>&1', loginBin, ...args], node.env)).stdout.trimEnd().split('\n');
    const warning = /^warning: .* can be read by other users: chmod 600 /;
    const started = await together('--start');
    assert.equal(started.length, 2, started.join('\n'));
    assert.match(started[0], warning);
    assert.equal(JSON.parse(started[1]).ok, true);
    const finished = await together('--finish', 'a-code-the-server-never-issued');
    assert.equal(finished.length, 3, finished.join('\n'));
    assert.match(finished[0], warning);
    assert.doesNotMatch(finished[1], warning);
    assert.deepEqual(JSON.parse(finished[2]), { ok: false, error: 'invalid_grant' });
  });
});

// Run as an unprivileged user, as on a node shared with others: what another user (uid 65534)
// placed must not make the tools remove, replace or use anything of their user's. The tests run as
// root: they make the user, as an operator would.
describe('a co-user cannot turn the tools against their user', { skip: process.getuid() !== 0 && 'needs root to make an unprivileged user and run the tools as it' }, () => {
  const other = 65534;
  let standin;
  let user;
  before(async () => {
    standin = await startStandin();
    const name = 'lumenhollow-co';
    try {
      execFileSync('id', ['-u', name], { stdio: 'ignore' });
    } catch {
      execFileSync('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', name]);
    }
    user = { uid: Number(execFileSync('id', ['-u', name])), gid: Number(execFileSync('id', ['-g', name])) };
  });
  after(() => standin.stop());

  const home = (n, name) => path.join(n.home, name);
  const place = (file, text, uid, mode = 0o600) => {
    fs.writeFileSync(file, text, { mode });
    fs.chownSync(file, uid, uid === other ? other : user.gid);
  };
  // A record of the user's that names the file for ada with its fingerprint, as the tools write one.
  const recordNaming = (n, file) => {
    const sha256 = createHash('sha256').update(fs.readFileSync(file)).digest('base64url');
    place(path.join(path.dirname(n.files.accounts), 'lumenhollow_adc.json'), JSON.stringify([{ email: 'ada@example.test', path: file, sha256 }]), user.uid);
  };
  const gcloud = (n, mode) => {
    fs.mkdirSync(home(n, 'gcloud'), { mode });
    fs.chmodSync(home(n, 'gcloud'), mode);
    fs.chownSync(home(n, 'gcloud'), user.uid, user.gid);
    n.env.CLOUDSDK_CONFIG = home(n, 'gcloud');
  };
  const adc = 'gcloud/application_default_credentials.json';
  const stale = (who) => `.config/google-accounts/.lumenhollow_accounts.json.${who}`;
  const signedOut = { ok: true, email: 'ada@example.test', revoked: true, selected: '', adc_removed: [] };
  // arrange: what the other user left; act: the user's command; answer: its JSON answer (or a
  // pattern of the token tool's sentence); kept and gone: names in the home directory afterwards.
  const rows = [
    {
      name: 'a record naming a file of the other user',
      arrange: (n) => {
        place(home(n, 'theirs.json'), '{}', other, 0o644);
        recordNaming(n, home(n, 'theirs.json'));
      },
      act: ['login', '--logout'],
      answer: signedOut,
      kept: ['theirs.json'],
    },
    {
      name: 'a record naming a link to a file of the user',
      arrange: (n) => {
        place(home(n, '.profile'), 'umask 077\n', user.uid);
        fs.symlinkSync(home(n, '.profile'), home(n, 'link.json'));
        recordNaming(n, home(n, 'link.json'));
      },
      act: ['login', '--logout'],
      answer: signedOut,
      kept: ['.profile', 'link.json'],
    },
    {
      name: 'a lock file that is a link',
      arrange: (n) => {
        fs.rmSync(`${n.files.accounts}.lock`);
        fs.symlinkSync(home(n, 'made'), `${n.files.accounts}.lock`);
      },
      act: ['login', '--select', 'ada@example.test'],
      answer: { ok: false, error: 'busy' },
      gone: ['made'],
    },
    {
      name: 'an ADC directory others can write',
      arrange: (n) => gcloud(n, 0o777),
      act: ['token', '--write-adc'],
      answer: /gcloud can be written by other users: chmod 700/,
      gone: [adc],
    },
    {
      name: 'an ADC file of the other user',
      arrange: (n) => {
        gcloud(n, 0o700);
        place(home(n, adc), '{"type":"authorized_user"}', other, 0o644);
      },
      act: ['token', '--write-adc'],
      answer: /application_default_credentials\.json belongs to uid 65534/,
      kept: [adc],
    },
    {
      // Checked before the revocation: the account is kept, and its token still refreshes.
      name: 'an environment file the user cannot read',
      arrange: (n) => fs.chmodSync(n.files.env, 0o000),
      act: ['login', '--logout'],
      answer: { ok: false, error: 'env_unreadable' },
      after: async (n) => assert.equal((await n.token('-local')).exit, 0),
    },
    {
      name: "the other user's temporary file beside the accounts file",
      arrange: (n) => {
        place(home(n, stale('TheIrs')), 'x', other);
        place(home(n, stale('Mine00')), 'x', user.uid);
      },
      act: ['login', '--logout'],
      answer: signedOut,
      kept: [stale('TheIrs')],
      gone: [stale('Mine00')],
    },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const node = makeNode(standin);
      await node.signIn('ada');
      execFileSync('chown', ['-R', `${user.uid}:${user.gid}`, node.home]);
      node.user = user;
      row.arrange(node);
      const result = await node[row.act[0]](...row.act.slice(1));
      if (row.answer instanceof RegExp) assert.match(result.json.error, row.answer);
      else assert.deepEqual(result.json, row.answer, result.stderr);
      for (const name of row.kept ?? []) assert.ok(fs.existsSync(home(node, name)), `${name} was removed`);
      for (const name of row.gone ?? []) assert.ok(!fs.existsSync(home(node, name)), `${name} is there`);
      await row.after?.(node);
    });
  }
});
