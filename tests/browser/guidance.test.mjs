// The console leading the operator: what happened, what to do next and where the keyboard is, on
// a phone too and in a hub's frame. The real program and tools answer, except where a test needs an
// answer they cannot be made to give.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { approve } from '../standin/consent.mjs';
import { assertAccessible, loaded, pageSuite, startHost } from './page_helpers.mjs';

const suite = pageSuite();
const { withPage } = suite;
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 };
const text = (page, selector) => page.locator(selector).textContent();
const focused = (page) => page.evaluate(() => document.activeElement.id);
const isAction = (action) => (url) => url.searchParams.get('action') === action;
const press = async (page, id) => {
  await page.focus(`#${id}`);
  await page.keyboard.press('Enter');
};

async function startSignIn(page, query = '') {
  await page.goto(suite.stack.direct + query);
  await loaded(page);
  await page.click('#btnStart');
  await page.locator('#step2').waitFor();
  return page.locator('#authUrl').textContent();
}

// Answers the page's calls with answerFor(action) instead of the program.
const answerWith = (page, answerFor) =>
  page.route(
    (url) => url.searchParams.has('action'),
    (route) => route.fulfill({ json: answerFor(new URL(route.request().url()).searchParams.get('action')) }),
  );

// Leaves the node without a pending sign-in for the next test.
async function cancelSignIn(page) {
  await page.click('#btnCancel');
  await page.locator('#step1').waitFor();
}

test('after a reload the sign-in link goes nowhere and says why', () =>
  withPage({}, async (page, context) => {
    await startSignIn(page);
    await page.reload();
    await page.locator('#linkElsewhere').waitFor();
    await page.click('#linkOpen');
    await page.waitForTimeout(300);
    assert.equal(context.pages().length, 1, 'the link opened a page');
    assert.equal(page.url(), suite.stack.direct);
    assert.equal(await focused(page), 'linkElsewhere');
    assert.match(await text(page, '#linkElsewhere'), /Open Google Sign-in has no address here/);
    await cancelSignIn(page);
  }));

test('the advice follows the paste and the node, and offers to start a new sign-in', () =>
  withPage({}, async (page) => {
    const authUrl = await startSignIn(page);
    const state = new URL(authUrl).searchParams.get('state');
    // Each case: the pasted text, words of its advice, and whether Start a new sign-in is offered.
    const cases = [
      ['hello, this is not it', /neither an address nor a code/, false],
      ['http://localhost:8085/?scope=email', /This address holds no code/, false],
      ['http://localhost:8085/?error=org_internal', /own Google Workspace organisation/, true],
      ['http://localhost/?error=admin_policy_enforced&state=s', /administrator does not allow/, true],
      ['http://localhost/?error=disallowed_useragent', /open it in a real browser/, false],
      ['http://localhost/?error=unheard_of', /error page instead of asking for consent/, true],
      ['http://localhost/?state=older&code=4/0Aold', /another sign-in than the one this tab/, false],
      [`http://localhost/?state=${state}&code=4/0Anever`, /^Google no longer accepts this code/, true],
    ];
    for (const [pasted, advice, startOver] of cases) {
      await page.fill('#codeInput', pasted);
      await page.click('#btnFinish');
      await page.locator('#loginNote.err').waitFor();
      await page.getByRole('alert').filter({ hasText: advice }).waitFor();
      assert.equal(await page.locator('#btnStartOver').isVisible(), startOver, pasted);
    }

    // A sign-in that lapsed meanwhile: the status is read again and shows no sign-in pending.
    const pending = JSON.parse(fs.readFileSync(suite.stack.paths.pending, 'utf8'));
    fs.writeFileSync(suite.stack.paths.pending, JSON.stringify({ ...pending, expires_at: 1 }));
    await page.fill('#codeInput', `http://localhost/?state=${state}&code=4/0Alate`);
    await page.click('#btnFinish');
    await page.locator('#loginAdvice', { hasText: /has lapsed/ }).waitFor();
    await page.locator('#pillText', { hasText: 'Not Connected' }).waitFor();

    const calls = [];
    page.on('request', (r) => calls.push(new URL(r.url()).searchParams.get('action')));
    await page.click('#btnStartOver');
    await page.locator('#btnStartOver').waitFor({ state: 'hidden' });
    assert.deepEqual(calls.slice(0, 2), ['cancel', 'start']);
    assert.notEqual(await text(page, '#authUrl'), authUrl);
    assert.equal(await text(page, '#loginAdvice'), '');
    await page.locator('#pillText', { hasText: 'Signing in' }).waitFor();
    await cancelSignIn(page);
  }));

test('a status that cannot be read leaves a banner with the reason and a retry', () =>
  withPage({}, async (page) => {
    let answer = 'unreachable';
    await page.route(isAction('status'), (route) => {
      if (answer === 'unreachable') return route.abort('connectionrefused');
      if (answer === 'refused') return route.fulfill({ status: 401, json: { ok: false, error: 'invalid node password' } });
      return route.continue();
    });
    await page.goto(suite.stack.direct);
    await page.locator('#statusBanner').waitFor();
    assert.match(await text(page, '#statusReason'), /^The node did not answer \(Failed to fetch\)/);
    assert.equal(await text(page, '#pillText'), 'Checking');

    answer = 'refused';
    await page.click('#btnRetryStatus');
    await page.locator('#statusReason', { hasText: /turned down this page's node password/ }).waitFor();
    answer = 'served';
    await press(page, 'btnRetryStatus');
    await page.locator('#statusBanner').waitFor({ state: 'hidden' });
    assert.equal(await focused(page), 'btnReload');
  }));

test('phone: on plain http the link is copied by hand; a finished sign-in is in view and focused', () =>
  withPage(phone, async (page) => {
    // What a page that is not a secure context lacks.
    await page.addInitScript(() => delete Navigator.prototype.clipboard);
    const authUrl = await startSignIn(page);
    await page.click('#btnCopy');
    await page.locator('#toast', { hasText: 'Copy not available' }).waitFor();
    assert.equal(await page.evaluate(() => String(getSelection())), authUrl);
    assert.match(await text(page, '#copyHint'), /Ctrl\+C.*long-press/);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - innerWidth), 0);

    await page.fill('#codeInput', await approve(authUrl, { login: 'ada@lumen.example' }));
    await page.click('#btnFinish');
    await page.locator('#signedInLine').waitFor();
    assert.match(await text(page, '#signedInLine'), /^Signed in as ada@lumen\.example, (project \S+|consumer shared project)$/);
    assert.equal(await focused(page), 'signedInLine');
    const box = await page.locator('#signedInLine').boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 844, `the line is out of view at ${box.y}`);
  }));

test('keyboard: buttons keep the focus through their calls, and Cancel sends one cancel', () =>
  withPage({}, async (page) => {
    const cancels = [];
    await page.route(isAction('cancel'), async (route) => {
      cancels.push(route.request().url());
      await new Promise((resolve) => setTimeout(resolve, 400));
      await route.continue();
    });
    await page.goto(suite.stack.direct);
    await loaded(page);
    await press(page, 'btnRefresh');
    await page.locator('#btnRefresh:enabled').waitFor();
    assert.equal(await focused(page), 'btnRefresh');
    await press(page, 'btnReload');
    await page.locator('#reloadState', { hasText: /^Status read at / }).waitFor();
    assert.equal(await focused(page), 'btnReload');

    await press(page, 'btnStart');
    await page.locator('#step2').waitFor();
    assert.equal(await focused(page), 'codeInput');
    await page.keyboard.type('4/0Anot-issued');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.locator('#loginNote.err').waitFor();
    assert.equal(await focused(page), 'btnFinish');

    await press(page, 'btnCancel');
    await page.keyboard.press('Enter');
    await page.locator('#step1').waitFor();
    assert.equal(cancels.length, 1, 'a second Enter sent a second cancel');
    assert.equal(await focused(page), 'btnStart');
  }));

for (const theme of ['dark', 'light']) {
  test(`${theme}: the guidance passes axe and reports failures as alerts`, () =>
    withPage({}, async (page) => {
      const answers = {
        status: { ok: true, logged_in: false, email: '', cli_present: true },
        start: { ok: true, auth_url: 'https://accounts.example/auth?state=s1', hint: 'Paste it below.' },
        finish: { ok: false, error: 'invalid_grant', detail: 'Google rejected the code' },
        accounts: { ok: false },
      };
      await page.addInitScript(() => delete Navigator.prototype.clipboard);
      await answerWith(page, (action) => answers[action]);
      await startSignIn(page, `?theme=${theme}`);
      await page.click('#btnCopy');
      await page.fill('#codeInput', 'hello, this is not it');
      await page.click('#btnFinish');
      await page.getByRole('alert').filter({ hasText: /neither an address nor a code/ }).waitFor();
      assert.equal(await page.getAttribute('#codeInput', 'aria-describedby'), 'flowHint');
      await assertAccessible(page, 'advice, start-over and copy hint');

      answers.finish = { ...answers.status, logged_in: true, email: 'op@lumen.example', project_id: 'p-1' };
      await page.click('#btnFinish');
      await page.locator('#signedInLine', { hasText: 'Signed in as op@lumen.example, project p-1' }).waitFor();
      answers.status = { ok: false, error: 'invalid node password' };
      await page.click('#btnReload');
      await page.getByRole('alert').filter({ hasText: /node password/ }).waitFor();
      await assertAccessible(page, 'signed-in line and status banner');
    }));
}

// Codes the tools give for a sign-in Google will not accept or renew. Each case: the action, its
// answer's error code and words of the advice; a finish's advice offers Start a new sign-in.
test('finish and refresh say what to do about the codes of a refused sign-in', () =>
  withPage({}, async (page) => {
    // A refresh failure's code is always refresh_failed; the token tool's sentence is its detail.
    const cases = [
      ['finish', 'scope_denied', /left unticked/],
      ['finish', 'reauth_required', /interval its administrator set/],
      ['refresh', 'refresh_failed', /interval its administrator set/,
        "the account's Google Workspace requires signing in again at an interval its administrator set; sign the node in again"],
      ['refresh', 'refresh_failed', /time-limited access .* run out/,
        'the sign-in was approved for a limited time, which has run out; sign in again'],
      ['refresh', 'refresh_failed', /revoked or has lapsed/,
        'the refresh token was revoked or has expired; sign in again (usual causes: ...)'],
    ];
    let error = '';
    let detail = '';
    const status = { ok: true, logged_in: true, pending: true, email: '', cli_present: true };
    await answerWith(page, (action) => (action === 'status' ? status : { ok: false, error, detail }));
    await page.goto(suite.stack.direct);
    await loaded(page);
    for (const [action, code, advice, sentence = 'no'] of cases) {
      error = code;
      detail = sentence;
      if (action === 'finish') await page.fill('#codeInput', '4/0Acode');
      await page.click(action === 'finish' ? '#btnFinish' : '#btnRefresh');
      await page.locator(action === 'finish' ? '#loginAdvice' : '#refreshAdvice', { hasText: advice }).waitFor();
      if (action === 'finish') assert.ok(await page.locator('#btnStartOver').isVisible(), code);
    }
  }));

test('framed by a hub, the page tells the host its height as it changes', async () => {
  const host = await startHost(`<script>window.heights = [];
    addEventListener('message', (e) => e.data?.type === 'qv-height' && heights.push(e.data.height));
  </script><iframe src="${suite.stack.direct}?embed=1" style="width:390px;height:600px;border:0"></iframe>`);
  try {
    await withPage(phone, async (page) => {
      await page.goto(host.origin);
      const frame = await (await page.locator('iframe').elementHandle()).contentFrame();
      await loaded(frame);
      const posted = () => page.evaluate(() => window.heights.at(-1));
      const measured = () => frame.evaluate(() => Math.ceil(document.getElementById('app').getBoundingClientRect().height));
      await page.waitForFunction((h) => window.heights.at(-1) === h, await measured());
      const before = await posted();
      assert.ok(before > 600, `a phone-wide console is taller than its frame, not ${before}`);

      await frame.click('#btnStart');
      await frame.locator('#step2').waitFor();
      await page.waitForFunction((h) => window.heights.at(-1) === h, await measured());
      assert.ok((await posted()) > before, 'step 2 made the page taller');
      await cancelSignIn(frame);
    });
  } finally {
    host.close();
  }
});
