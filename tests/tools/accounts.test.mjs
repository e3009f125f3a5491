// The stored accounts managed with the tools against the local sign-in server: list, switch and
// sign out (with revocation at the server, and without when it cannot be reached), a whole sign-in
// at a terminal, and the account handed to Google's own client library for Node.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { approve } from '../standin/consent.mjs';
import { startStandin } from '../standin/standin.mjs';
import { loginBin, makeNode, postForm } from './tools.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The login tool in --interactive mode on a pseudo-terminal (util-linux's script), typed at.
function startInteractive(node) {
  const child = spawn('script', ['-qefc', `exec ${loginBin} --interactive`, '/dev/null'], { env: node.env });
  let output = '';
  child.stdout.on('data', (chunk) => {
    output += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return {
    output: () => output,
    type: (text) => child.stdin.write(text),
    async waitFor(pattern, after = 0) {
      for (let waited = 0; !pattern.test(output.slice(after)); waited += 50) {
        if (waited > 20_000 || child.exitCode !== null) throw new Error(`no ${pattern} in:\n${output}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return output.length;
    },
    async exit() {
      const code = await exited;
      child.stdin.end();
      return code;
    },
  };
}

// Google's client library for Node, in a process of its own that sees only this node's home, as a
// program on the node would. It refreshes at oauth2TokenUrl, its documented setting for the token
// endpoint, since it does not read token_uri from the file.
function adcClient(node, tokenUri, keyFilename) {
  const script = `
    import { GoogleAuth } from 'google-auth-library';
    const auth = new GoogleAuth({ keyFilename: process.argv[1] || undefined,
                                  clientOptions: { endpoints: { oauth2TokenUrl: process.argv[2] } } });
    try {
      const client = await auth.getClient();
      const { token } = await client.getAccessToken();
      console.log(JSON.stringify({ kind: client.constructor.name, quota: client.quotaProjectId, token }));
    } catch (error) {
      console.log(JSON.stringify({ error: error.response?.data?.error ?? String(error) }));
    }`;
  return new Promise((resolve, reject) => {
    execFile(
      process.execPath,
      ['--input-type=module', '-e', script, keyFilename ?? '', tokenUri],
      { cwd: root, env: { PATH: process.env.PATH, HOME: node.home } },
      (error, stdout, stderr) => (error ? reject(new Error(stderr)) : resolve(JSON.parse(stdout))),
    );
  });
}

describe('against the stand-in', () => {
  let standin;
  before(async () => {
    standin = await startStandin({ project: 'proj-7' });
  });
  after(() => standin.stop());

  test('list, select and sign out keep the selection and the environment file in step', async () => {
    const node = makeNode(standin);
    await node.signIn('ada');
    await node.signIn('grace');
    const [ada, grace] = node.accounts();

    const listed = await node.login('--list');
    assert.deepEqual(listed.json, {
      ok: true,
      selected: 'grace@example.test',
      accounts: [ada, grace].map((a) => ({
        email: a.email,
        has_refresh: true,
        expires_at: a.expires_at,
        scope: a.scope,
        project_id: 'proj-7',
        project_source: 'client',
        hd: '',
        refresh_expires_at: 0,
      })),
    });
    for (const secret of [ada.refresh_token, ada.access_token, grace.refresh_token, grace.access_token]) {
      assert.ok(!listed.stdout.includes(secret), 'a token was listed');
    }

    const unknown = await node.login('--select', 'nobody@example.test');
    assert.equal(unknown.exit, 1);
    assert.deepEqual(unknown.json, { ok: false, error: 'unknown_account' });
    assert.deepEqual((await node.login('--select', 'ada@example.test')).json, { ok: true, selected: 'ada@example.test' });
    assert.equal(node.read('selected'), 'ada@example.test\n');
    assert.equal(node.read('env'), 'GOOGLE_ACCOUNT=ada@example.test\nGOOGLE_PROJECT_ID=proj-7\n');

    // An empty e-mail is a script's unset variable: refused. Without one the selected account
    // goes, and the node moves to the one that is left.
    assert.deepEqual((await node.login('--logout', '')).json, { ok: false, error: 'usage' });
    const spent = node.accounts()[0].refresh_token;
    const signedOut = await node.login('--logout');
    assert.equal(signedOut.exit, 0, signedOut.stderr);
    assert.deepEqual(signedOut.json, { ok: true, email: 'ada@example.test', revoked: true, selected: 'grace@example.test', adc_removed: [] });
    assert.deepEqual(node.accounts().map((a) => a.email), ['grace@example.test']);
    assert.equal(node.read('selected'), 'grace@example.test\n');
    assert.equal(node.read('env'), 'GOOGLE_ACCOUNT=grace@example.test\nGOOGLE_PROJECT_ID=proj-7\n');
    const client = node.client();
    const refused = await postForm(`${standin.issuer}/token`, {
      grant_type: 'refresh_token',
      refresh_token: spent,
      client_id: client.client_id,
      client_secret: client.client_secret,
    });
    assert.equal(refused.status, 400);
    assert.equal(refused.body.error, 'invalid_grant');

    const last = await node.login('--logout', 'grace@example.test');
    assert.deepEqual(last.json, { ok: true, email: 'grace@example.test', revoked: true, selected: '', adc_removed: [] });
    assert.deepEqual(node.accounts(), []);
    assert.ok(!fs.existsSync(node.files.selected));
    // The project follows the account: with none left, the tools' own value goes too.
    assert.equal(node.read('env'), '');
    assert.deepEqual((await node.login('--logout')).json, { ok: false, error: 'no_account' });
    assert.deepEqual((await node.login('--logout', 'ada@example.test')).json, { ok: false, error: 'unknown_account' });
  });

  test('a sign-out killed at any step is completed by the next --logout of the account', async (t) => {
    // Each name is the file whose rename the run dies before: the steps in their order.
    const steps = ['selected_account.txt', 'lumenhollow.txt', 'lumenhollow_adc.json', 'lumenhollow_accounts.json'];
    for (const step of steps) {
      await t.test(step, async () => {
        const node = makeNode(standin);
        await node.signIn('ada');
        const adaAdc = path.join(node.home, 'ada-adc.json');
        assert.equal((await node.token('--write-adc', adaAdc)).exit, 0);
        await node.signIn('grace');
        assert.equal((await node.token('--write-adc')).exit, 0);
        const graceAdc = path.join(node.home, '.config/gcloud/application_default_credentials.json');
        const spent = node.accounts()[1].refresh_token;

        node.env.LUMENHOLLOW_TEST_CRASH_BEFORE_RENAME = step;
        const crashed = await node.login('--logout', 'grace@example.test');
        delete node.env.LUMENHOLLOW_TEST_CRASH_BEFORE_RENAME;
        assert.equal(crashed.signal, 'SIGABRT', crashed.stderr);
        // The console and GOOGLE_ACCOUNT name a stored account whatever the step.
        const stored = node.accounts().map((a) => a.email);
        assert.ok(stored.includes((await node.login('--status')).json.identity), step);
        assert.ok(stored.includes(node.read('env').match(/^GOOGLE_ACCOUNT=(.*)$/m)[1]), node.read('env'));

        const retried = await node.login('--logout', 'grace@example.test');
        assert.equal(retried.exit, 0, retried.stderr);
        assert.equal(retried.json.selected, 'ada@example.test');
        assert.deepEqual(node.accounts().map((a) => a.email), ['ada@example.test']);
        assert.equal(node.read('selected'), 'ada@example.test\n');
        assert.equal(node.read('env'), 'GOOGLE_ACCOUNT=ada@example.test\nGOOGLE_PROJECT_ID=proj-7\n');
        assert.ok(!fs.existsSync(graceAdc), 'the ADC file of the account signed out is left');
        assert.ok(fs.existsSync(adaAdc), "another account's ADC file was removed");
        const client = node.client();
        const refused = await postForm(`${standin.issuer}/token`, {
          grant_type: 'refresh_token',
          refresh_token: spent,
          client_id: client.client_id,
          client_secret: client.client_secret,
        });
        assert.equal(refused.body.error, 'invalid_grant');
        // Once nothing of it is left, the account is unknown.
        assert.deepEqual((await node.login('--logout', 'grace@example.test')).json, { ok: false, error: 'unknown_account' });
      });
    }
  });

  test('what an account no longer stored left behind is cleared by its --logout', async () => {
    const node = makeNode(standin);
    await node.signIn('ada');
    await node.signIn('grace');
    assert.equal((await node.token('--write-adc')).exit, 0);
    const adcPath = path.join(node.home, '.config/gcloud/application_default_credentials.json');
    // As an earlier version's interrupted sign-out left it: the account gone, the rest in place.
    fs.writeFileSync(node.files.accounts, JSON.stringify([node.accounts()[0]]));
    const cleared = await node.login('--logout', 'grace@example.test');
    assert.equal(cleared.exit, 0, cleared.stderr);
    assert.deepEqual(cleared.json, { ok: true, email: 'grace@example.test', revoked: false, selected: 'ada@example.test', adc_removed: [adcPath] });
    assert.equal(node.read('selected'), 'ada@example.test\n');
    assert.match(node.read('env'), /^GOOGLE_ACCOUNT=ada@example\.test$/m);
  });

  test('select and sign-out leave an environment file they cannot read as it is', async (t) => {
    const rows = [
      { args: ['--select', 'ada@example.test'], error: 'storage_failed' },
      { args: ['--logout', 'grace@example.test'], error: 'env_unreadable' },
    ];
    for (const row of rows) {
      await t.test(row.args[0], async () => {
        const node = makeNode(standin);
        await node.signIn('ada');
        await node.signIn('grace');
        const over = `${node.read('env')}${'A=1\n'.repeat(2 * 1024 * 1024)}`;
        fs.writeFileSync(node.files.env, over);
        const before = node.read('accounts');
        const refused = await node.login(...row.args);
        assert.deepEqual(refused.json, { ok: false, error: row.error });
        assert.ok(refused.stderr.includes(node.files.env), refused.stderr);
        assert.equal(node.read('env'), over);
        assert.equal(node.read('accounts'), before);
        assert.equal((await node.token('-local')).exit, 0, 'the account was revoked');
      });
    }
  });

  test('--list shows only entries with an e-mail', async () => {
    const node = makeNode(standin);
    fs.writeFileSync(node.files.accounts, JSON.stringify([{ refresh_token: 'x' }, { email: 'ada@example.test', refresh_token: 'r', expires_at: 5, scope: 's' }]));
    assert.deepEqual((await node.login('--list')).json, {
      ok: true,
      selected: 'ada@example.test',
      accounts: [{ email: 'ada@example.test', has_refresh: true, expires_at: 5, scope: 's', project_id: '', project_source: '', hd: '', refresh_expires_at: 0 }],
    });
  });

  test('sign-out removes the account also when the server does not confirm the revocation', async (t) => {
    const closed = net.createServer();
    await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const closedPort = closed.address().port;
    await new Promise((resolve) => closed.close(resolve));
    // A revocation endpoint whose error would retitle and clear the terminal.
    const hostile = http.createServer((req, res) => {
      req.resume();
      res.writeHead(400, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: '\u001b]0;pwned\u0007\u001b[2J' }));
    });
    await new Promise((resolve) => hostile.listen(0, '127.0.0.1', resolve));
    t.after(() => hostile.close());
    const cases = [
      { name: 'server unreachable', client: (c) => ({ ...c, revoke_uri: `http://127.0.0.1:${closedPort}/revoke` }) },
      { name: 'server answers with an error', client: (c) => ({ ...c, revoke_uri: `${standin.issuer}/no-such-page` }) },
      { name: 'server answers with escapes', client: (c) => ({ ...c, revoke_uri: `http://127.0.0.1:${hostile.address().port}/revoke` }) },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        const node = makeNode(standin);
        fs.writeFileSync(node.files.client, JSON.stringify({ installed: c.client(node.client()) }));
        fs.writeFileSync(node.files.accounts, JSON.stringify([{ email: 'ada@example.test', refresh_token: 'r', access_token: 'a', expires_at: 1 }]));
        const signedOut = await node.login('--logout');
        assert.equal(signedOut.exit, 0, signedOut.stderr);
        assert.deepEqual(signedOut.json, { ok: true, email: 'ada@example.test', revoked: false, selected: '', adc_removed: [] });
        assert.match(signedOut.stderr, /not confirmed.*https:\/\/myaccount\.google\.com\/connections/);
        assert.doesNotMatch(signedOut.stderr, /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/);
        assert.deepEqual(node.accounts(), []);
      });
    }
  });

  test("the ADC file is read by Google's client library for Node and removed at sign-out", async () => {
    const node = makeNode(standin);
    await node.signIn('ada');
    const written = await node.token('--write-adc');
    const adcPath = path.join(node.home, '.config/gcloud/application_default_credentials.json');
    assert.equal(written.exit, 0, written.stderr);
    assert.deepEqual(written.json, { ok: true, path: adcPath, email: 'ada@example.test' });
    assert.equal(fs.statSync(adcPath).mode & 0o777, 0o600);
    const adc = JSON.parse(fs.readFileSync(adcPath, 'utf8'));
    const client = node.client();
    assert.deepEqual(adc, {
      type: 'authorized_user',
      client_id: client.client_id,
      client_secret: client.client_secret,
      refresh_token: node.accounts()[0].refresh_token,
      quota_project_id: 'proj-7',
      token_uri: client.token_uri,
    });

    // Found where the library looks by default, and refreshed at the stand-in.
    const used = await adcClient(node, adc.token_uri);
    assert.equal(used.kind, 'UserRefreshClient');
    assert.equal(used.quota, 'proj-7');
    assert.ok(used.token, JSON.stringify(used));

    // A second file that someone later replaced is not ours to remove.
    const other = path.join(node.home, 'elsewhere/adc.json');
    assert.equal((await node.token('--write-adc', other)).exit, 0);
    fs.writeFileSync(other, '{"type":"service_account"}');
    const signedOut = await node.login('--logout');
    assert.deepEqual(signedOut.json.adc_removed, [adcPath]);
    assert.ok(!fs.existsSync(adcPath));
    assert.equal(fs.readFileSync(other, 'utf8'), '{"type":"service_account"}');

    // The revoked token, handed to the library once more, fails at the server.
    const kept = path.join(node.home, 'kept.json');
    fs.writeFileSync(kept, JSON.stringify(adc));
    assert.deepEqual(await adcClient(node, adc.token_uri, kept), { error: 'invalid_grant' });
  });

  test('--write-adc writes only where no file of another kind is', async (t) => {
    const adcLike = '{"type":"authorized_user","refresh_token":"old"}';
    // target: where to write; before: what is there first; refused: a pattern of the error, or
    // nothing when it is written.
    const rows = [
      { name: 'the accounts file', target: (n) => n.files.accounts, refused: /is one of the sign-in tools' own state files/ },
      { name: 'the accounts file by another spelling', target: (n) => n.files.accounts.replace('/.config/', '/.config/./'), refused: /own state files/ },
      { name: 'the record not made yet', target: (n) => path.join(path.dirname(n.files.accounts), 'lumenhollow_adc.json'), refused: /own state files/ },
      { name: 'the environment file', target: (n) => n.files.env, refused: /own state files/ },
      { name: 'the lock file', target: (n) => `${n.files.accounts}.lock`, refused: /own state files/ },
      { name: 'a relative path', target: () => 'adc.json', refused: /^unknown command line/ },
      { name: 'a file of another kind', target: (n) => path.join(n.home, 'notes.json'), before: '{"type":"service_account"}', refused: /is there already and is not an authorized_user/ },
      { name: 'a directory', target: (n) => path.join(n.home, '.config'), refused: /is there already/ },
      { name: 'an earlier credentials file', target: (n) => path.join(n.home, 'adc.json'), before: adcLike },
    ];
    for (const row of rows) {
      await t.test(row.name, async () => {
        const node = makeNode(standin);
        await node.signIn('ada');
        const target = row.target(node);
        if (row.before) fs.writeFileSync(target, row.before, { mode: 0o600 });
        const state = () => [node.read('accounts'), node.read('env'), node.read('selected')];
        const kept = state();
        const written = await node.token('--write-adc', target);
        assert.deepEqual(state(), kept);
        if (!row.refused) {
          assert.equal(written.exit, 0, written.stderr);
          assert.equal(JSON.parse(fs.readFileSync(target, 'utf8')).refresh_token, node.accounts()[0].refresh_token);
          return;
        }
        assert.equal(written.exit, 1);
        assert.match(written.json.error, row.refused);
        if (row.before) assert.equal(fs.readFileSync(target, 'utf8'), row.before);
      });
    }
  });

  test('a record nested too deeply is taken as empty, with a warning', async () => {
    const node = makeNode(standin);
    await node.signIn('ada');
    const record = path.join(path.dirname(node.files.accounts), 'lumenhollow_adc.json');
    fs.writeFileSync(record, '['.repeat(1_000_000) + ']'.repeat(1_000_000), { mode: 0o600 });
    const written = await node.token('--write-adc');
    assert.equal(written.exit, 0, written.stderr);
    assert.match(written.stderr, /lumenhollow_adc\.json cannot be read as a list of credentials files/);
    fs.writeFileSync(record, '['.repeat(1_000_000), { mode: 0o600 });
    const signedOut = await node.login('--logout');
    assert.equal(signedOut.exit, 0, signedOut.stderr);
    assert.deepEqual(signedOut.json.adc_removed, []);
    assert.deepEqual(node.accounts(), []);
  });

  test('a sign-in at a terminal, and its cancellation', async (t) => {
    const cases = [
      { name: 'pasted address', signedIn: true },
      { name: 'Ctrl-C', keys: '\x03', words: /Interrupted\. The sign-in was cancelled/ },
      { name: 'end of input', keys: '\x04', words: /No answer came\. The sign-in was cancelled/ },
      { name: 'a paste from another sign-in', keys: 'http://localhost/?state=other&code=4/0x\n', words: /belongs to another sign-in[\s\S]*Not signed in\. The sign-in was cancelled/ },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        const node = makeNode(standin);
        const terminal = startInteractive(node);
        let seen = await terminal.waitFor(/Address or code: $/);
        assert.ok(fs.existsSync(node.files.pending));
        if (c.signedIn) {
          const address = terminal.output().match(/^ {2}(http\S+)/m)[1];
          const landing = await approve(address, { login: 'ada' });
          // A paste without a code asks again.
          terminal.type('http://localhost/?state=x\n');
          seen = await terminal.waitFor(/no authorization code was given[\s\S]*Address or code: $/, seen);
          terminal.type(`${landing}\n`);
          assert.equal(await terminal.exit(), 0, terminal.output());
          assert.match(terminal.output(), /Signed in as ada@example\.test\. The node now uses this account\.\r?\nIts calls bill to the Google Cloud project proj-7\./);
          assert.deepEqual(node.accounts().map((a) => a.email), ['ada@example.test']);
        } else {
          terminal.type(c.keys);
          assert.equal(await terminal.exit(), 1, terminal.output());
          assert.match(terminal.output(), c.words);
        }
        assert.ok(!fs.existsSync(node.files.pending), 'the sign-in is still pending');
        assert.doesNotMatch(terminal.output(), /"ok"/);
      });
    }
  });
});
