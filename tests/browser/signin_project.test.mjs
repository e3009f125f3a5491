// The account's project end to end: the real tools sign in through the console against the
// stand-in for Google, whose Resource Manager gives the account two projects, and the consent
// page where the Cloud box can be left unticked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { approve } from '../standin/consent.mjs';
import { assertAccessible, cell, loaded, pageSuite } from './page_helpers.mjs';

const email = 'ops@lumen.example';
const loopback = /^http:\/\/localhost(:\d+)?\//;
// A name with a quote, a backslash and a letter beyond ASCII crosses both JSON writers intact.
// The client's own project (the stand-in's default) is not among them: the account may not use it.
const projects = {
  [email]: [
    { projectId: 'alpha-project', name: 'Alpha', usable: true },
    { projectId: 'beta-project', name: 'Beta "β" \\ 2', usable: true },
  ],
};

const suite = pageSuite({ password: 'pw', standin: { projects } });
const text = (page, selector) => page.locator(selector).textContent();
const readIfThere = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
const projectLine = (envText) => envText.split('\n').find((l) => l.startsWith('GOOGLE_PROJECT_ID=')) ?? '';

async function until(page, selector, pattern) {
  await page.locator(selector, { hasText: pattern }).first().waitFor({ timeout: 5000 });
}

// Starts a sign-in from the console and returns the address the stand-in sends the browser to.
async function startSignIn(page) {
  await page.click('#btnStart');
  await page.locator('#step2').waitFor({ state: 'visible' });
  return page.locator('#authUrl').textContent();
}

async function finishWith(page, landing) {
  await page.fill('#codeInput', landing);
  await page.click('#btnFinish');
}

test('two usable projects: none is guessed, one is chosen, and a new sign-in keeps it', () =>
  suite.withPage({ viewport: { width: 1280, height: 900 } }, async (page) => {
    const { stack } = suite;
    await page.goto(`${stack.direct}?pwd=pw`);
    await loaded(page);
    await finishWith(page, await approve(await startSignIn(page), { login: email }));
    await until(page, '#pillText', /^Connected$/);
    await until(page, '#projectOrigin', /^No project was chosen/);
    await page.locator('#projectChoice').waitFor();
    assert.deepEqual(await page.locator('#projectSelect option').allTextContents(), [
      'Choose a project',
      'Alpha (alpha-project)',
      'Beta "β" \\ 2 (beta-project)',
    ]);
    assert.equal(await text(page, cell('#project', 'Project ID')), '(consumer shared project)');
    assert.equal(await page.inputValue('#projectSelect'), '');
    await assertAccessible(page, 'signed in, no project in use');
    assert.equal(projectLine(readIfThere(stack.paths.envFile)), '');

    await page.click('#btnProject');
    await until(page, '#projectResult.err', /^Choose a project/);
    await page.selectOption('#projectSelect', 'beta-project');
    await page.click('#btnProject');
    await until(page, '#projectResult.ok', 'beta-project');
    await until(page, cell('#project', 'Project ID'), /^beta-project$/);
    await until(page, '#projectOrigin', /^Chosen/);
    assert.equal(await text(page, '#signedInLine'), `Signed in as ${email}, project beta-project`);
    assert.equal(projectLine(readIfThere(stack.paths.envFile)), 'GOOGLE_PROJECT_ID=beta-project');
    const stored = JSON.parse(fs.readFileSync(stack.paths.accounts, 'utf8'));
    assert.deepEqual(
      stored.map((a) => [a.email, a.project_id, a.project_source]),
      [[email, 'beta-project', 'chosen']],
    );

    // The same account signs in again: its project still passes the use check and is kept.
    await finishWith(page, await approve(await startSignIn(page), { login: email }));
    await until(page, '#toast', `Signed in as ${email}`);
    await until(page, '#projectOrigin', /^Kept from this account's earlier sign-in/);
    await page.reload();
    await loaded(page);
    await until(page, cell('#project', 'Project ID'), /^beta-project$/);
    // The list comes from its own call after the status: wait for it rather than race it.
    await page.waitForFunction(() => document.getElementById('projectSelect').value === 'beta-project');
    assert.equal(projectLine(readIfThere(stack.paths.envFile)), 'GOOGLE_PROJECT_ID=beta-project');
  }));

test('the Cloud box left unticked on the consent page: the advice says so and nothing is stored', () =>
  suite.withPage({ viewport: { width: 390, height: 844 } }, async (page, context) => {
    const { stack } = suite;
    const before = {
      accounts: readIfThere(stack.paths.accounts),
      env: readIfThere(stack.paths.envFile),
    };
    await page.goto(`${stack.direct}?pwd=pw`);
    await loaded(page);
    await startSignIn(page);

    await context.route(loopback, (route) => route.abort());
    const [google] = await Promise.all([context.waitForEvent('page'), page.click('#linkOpen')]);
    if (await google.locator('input[name=login]').count()) {
      await google.fill('input[name=login]', 'other@lumen.example');
      await google.fill('input[name=password]', 'any password');
      await google.click('button:text-is("Sign-in")');
    }
    await google.uncheck('input[name=standin_scope_cloud]');
    const [landing] = await Promise.all([
      google.waitForRequest((request) => loopback.test(request.url())),
      google.click('button:text-is("Continue")'),
    ]);
    await google.close();

    const finished = page.waitForResponse((r) => r.url().includes('action=finish'));
    await finishWith(page, landing.url());
    const answer = await (await finished).json();
    assert.equal(answer.error, 'scope_denied');
    await until(page, '#loginAdvice', /^A permission was left unticked on Google's consent screen/);
    assert.equal(readIfThere(stack.paths.accounts), before.accounts);
    assert.equal(readIfThere(stack.paths.envFile), before.env);
  }));
