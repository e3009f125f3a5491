// The account's project in the console: a login tool that lists two projects, one chosen from the
// page by keyboard and checked at 390 px and with axe in both themes; and the tool's word on why
// discovery could not run, with its activation link opened safely.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fakeTool } from './harness.mjs';
import { assertAccessible, cell, loaded, pageSuite } from './page_helpers.mjs';

const artifacts = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artifacts');

// A login tool for one signed-in account with two projects and one it may not bill to. It keeps
// the chosen project where the program reads it, in the environment file, as the real tool does.
const signInEnds = Math.floor(Date.now() / 1000) + 7 * 86400;
const loginTool = fakeTool(`
envfile="$HOME/.veltrane/veltrane-env/lumenhollow.txt"
project=$(sed -n 's/^GOOGLE_PROJECT_ID=//p' "$envfile" 2>/dev/null)
source=client; [ -f "$HOME/chosen" ] && source=chosen
now=$(date +%s)
case "$1" in
  --status) echo "{\\"identity\\":\\"ops@example.com\\",\\"has_refresh\\":true,\\"expires_at\\":$((now + 3000))}" ;;
  --list) echo "{\\"ok\\":true,\\"selected\\":\\"ops@example.com\\",\\"accounts\\":[{\\"email\\":\\"ops@example.com\\",\\"has_refresh\\":true,\\"expires_at\\":$((now + 3000)),\\"scope\\":\\"openid\\",\\"project_id\\":\\"$project\\",\\"project_source\\":\\"$source\\",\\"hd\\":\\"example.com\\",\\"refresh_expires_at\\":${signInEnds}}]}" ;;
  --projects) echo "{\\"ok\\":true,\\"selected\\":\\"$project\\",\\"source\\":\\"$source\\",\\"projects\\":[{\\"project_id\\":\\"first-project\\",\\"name\\":\\"First\\"},{\\"project_id\\":\\"second-project\\",\\"name\\":\\"Second <b>2</b>\\"},{\\"project_id\\":\\"locked-project\\",\\"name\\":\\"Locked\\"}]}" ;;
  --project)
    if [ "$2" = locked-project ]; then
      echo '{"ok":false,"error":"project_not_usable","role":"roles/serviceusage.serviceUsageConsumer"}'; exit 1
    fi
    printf 'GOOGLE_PROJECT_ID=%s\\n' "$2" > "$envfile"; : > "$HOME/chosen"
    echo "{\\"ok\\":true,\\"project_id\\":\\"$2\\",\\"selected\\":\\"ops@example.com\\"}" ;;
  *) echo '{"ok":false,"error":"usage"}'; exit 2 ;;
esac`);

const suite = pageSuite({ login: loginTool, password: 'pw' });
const { withPage } = suite;
before(() => fs.mkdirSync(artifacts, { recursive: true }));

const text = (page, selector) => page.locator(selector).textContent();
const overflow = (page) => page.evaluate(() => document.documentElement.scrollWidth - innerWidth);

test('two projects: one chosen from the keyboard at 390 px, axe clean in both themes', () =>
  withPage({ viewport: { width: 390, height: 844 }, colorScheme: 'dark' }, async (page) => {
    fs.mkdirSync(path.dirname(suite.stack.paths.envFile), { recursive: true });
    fs.writeFileSync(suite.stack.paths.envFile, 'GOOGLE_PROJECT_ID=first-project\n');
    await page.goto(`${suite.stack.direct}?pwd=pw`);
    await loaded(page);
    await page.locator('#projectChoice').waitFor();
    assert.equal(await text(page, cell('#project', 'Project ID')), 'first-project');
    assert.match(await text(page, '#projectOrigin'), /OAuth client's own project/);
    assert.match(await text(page, '#signInEnds'), /^Signed in until .*time-limited/);
    const options = await page.locator('#projectSelect option').allTextContents();
    assert.deepEqual(options, ['First (first-project)', 'Second <b>2</b> (second-project)', 'Locked (locked-project)']);
    assert.equal(await page.inputValue('#projectSelect'), 'first-project');
    assert.equal(await overflow(page), 0, 'the project card scrolls sideways');
    await assertAccessible(page, 'dark, two projects');
    await page.screenshot({ path: path.join(artifacts, 'console-390-projects.png'), fullPage: true });

    // A project the account may not bill to keeps the old one and names the missing role.
    await page.focus('#projectSelect');
    await page.selectOption('#projectSelect', 'locked-project');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btnProject');
    await page.keyboard.press('Enter');
    await page.locator('#projectResult.err').waitFor();
    assert.match(await text(page, '#projectResult'), /roles\/serviceusage\.serviceUsageConsumer/);
    assert.equal(await text(page, cell('#project', 'Project ID')), 'first-project');

    await page.selectOption('#projectSelect', 'second-project');
    await page.focus('#btnProject');
    await page.keyboard.press('Enter');
    await page.locator('#projectResult.ok').waitFor();
    assert.equal(await text(page, cell('#project', 'Project ID')), 'second-project');
    await page.waitForFunction(() => /Chosen/.test(document.getElementById('projectOrigin').textContent));
    assert.equal(await page.inputValue('#projectSelect'), 'second-project');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'projectSelect');
    assert.equal(fs.readFileSync(suite.stack.paths.envFile, 'utf8'), 'GOOGLE_PROJECT_ID=second-project\n');

    await page.click('#themeToggle');
    await assertAccessible(page, 'light, after the choice');
    await page.screenshot({ path: path.join(artifacts, 'console-390-project-chosen.png'), fullPage: true });
    assert.equal(await overflow(page), 0, 'the outcome scrolls sideways');
  }));

test("the tool's note when discovery could not run, and the sentence for no project", () =>
  withPage({ viewport: { width: 390, height: 844 } }, async (page) => {
    const activation = 'https://console.example.test/apis/library/cloudresourcemanager?project=42';
    let projects = {
      ok: false,
      error: 'service_disabled',
      project_note: 'The Resource Manager API is off in the OAuth client\'s project.',
      activation_url: activation,
    };
    await page.route((url) => url.searchParams.get('action') === 'projects', (route) =>
      route.fulfill({ json: projects }));
    await page.goto(`${suite.stack.direct}?pwd=pw`);
    await loaded(page);
    await page.locator('#projectNote').waitFor();
    const link = page.locator('#projectNote a');
    assert.equal(await link.getAttribute('href'), activation);
    assert.equal(await link.getAttribute('target'), '_blank');
    assert.match(await link.getAttribute('rel'), /\bnoopener\b/);
    assert.match(await text(page, '#projectNote'), /^The Resource Manager API is off/);
    await assertAccessible(page, 'light, project note');

    // An address that is not https stays out of the page.
    projects = { ...projects, activation_url: 'javascript:alert(1)' };
    await page.click('#btnReload');
    await page.locator('#projectNote a').waitFor({ state: 'detached' });
    assert.match(await text(page, '#projectNote'), /^The Resource Manager API is off/);

    projects = { ok: true, selected: '', source: 'none', projects: [] };
    await page.click('#btnReload');
    await page.locator('#projectNone').waitFor();
    assert.equal(await page.locator('#projectNote').isVisible(), false);
    assert.match(await text(page, '#projectNone'), /bill to the OAuth client's project .* fail otherwise/);
    assert.equal(await page.locator('#projectChoice').isVisible(), false);
    assert.equal(await overflow(page), 0);
    await page.screenshot({ path: path.join(artifacts, 'console-390-no-project.png'), fullPage: true });
  }));
