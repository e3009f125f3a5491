'use strict';

const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);

// A storage that cannot be used (blocked, sandboxed) reads as empty.
function stored(key) {
  try {
    return localStorage.getItem(key) || '';
  } catch (e) {
    return '';
  }
}

const node = query.get('node') || '';
const sid = query.get('id') || '';
const pwd = query.get('pwd') || (node && stored('bot_pwd_' + node)) || stored('bot_active_pwd');
const HUB = query.get('plugin') || '';
let authUrl = '';
// The status last shown, so that a start can show its own pending sign-in without another call.
let shown = null;
// Where an operator removes a node's access by hand when Google did not confirm a revocation.
const connectionsPage = 'https://myaccount.google.com/connections';

const label = {
  start: 'Start Google Login',
  finish: 'Authorize & Discover Project',
  refresh: 'Refresh Token Now',
  restart: 'Start again',
  startOver: 'Start a new sign-in',
  signOut: 'Sign out and revoke',
  switch: 'Switch',
};

// Through the hub the page must call the hub's plugin route back; on the node itself
// /plugins?plugin= lists the node's plugins instead of reaching this program.
function url(action, extra) {
  let address = HUB
    ? '/plugins?plugin=' + encodeURIComponent(HUB) + '&action=' + encodeURIComponent(action)
    : '/plugin_lumenhollow_login?action=' + encodeURIComponent(action);
  if (extra) address += '&' + extra;
  if (node) address += '&node=' + encodeURIComponent(node);
  if (sid) address += '&id=' + encodeURIComponent(sid);
  if (pwd) address += '&pwd=' + encodeURIComponent(pwd);
  return address;
}

function hdr() {
  const headers = {};
  if (pwd) headers['X-Bot-Password'] = pwd;
  return headers;
}

// Answers are judged by their `ok` member, never by the HTTP status: a refused password comes
// back as a 401 with a JSON body the page shows like any other error.
async function answerOf(response) {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch (e) {
    return { ok: false, error: 'bad response' };
  }
}

async function api(action, extra) {
  return answerOf(await fetch(url(action, extra), { headers: hdr(), cache: 'no-store' }));
}

// The calls that change the node go as a JSON POST: a page on another site cannot make a browser
// send one without a preflight, which the program never grants.
async function post(action, body) {
  const headers = { ...hdr(), 'Content-Type': 'application/json' };
  const request = { method: 'POST', headers, body: JSON.stringify(body), cache: 'no-store' };
  return answerOf(await fetch(url(action), request));
}

// What the operator can do after a failed start or exchange, by the answer's error code; the
// toast or note keeps the answer's own detail.
const advice = {
  invalid_grant:
    'Google no longer accepts this code: it was used already, has expired or belongs to another ' +
    'sign-in. Start again and paste the new address.',
  login_expired:
    'This sign-in waited too long and has lapsed. Start again and paste the address soon after ' +
    'approving.',
  no_pending_login:
    'No sign-in is waiting on this node: it was finished or cancelled elsewhere. Start again.',
  state_mismatch:
    'The pasted address belongs to another sign-in, perhaps from an older tab. Start again and ' +
    'use the link from this page.',
  missing_code:
    'The pasted text holds no code. Copy the whole address the browser landed on after approving ' +
    'and paste it again.',
  access_denied: "Access was refused on Google's page. Start again and choose Allow.",
  invalid_code:
    'Paste the address exactly as the browser shows it, or only the value after code=, with ' +
    'nothing around it.',
  busy: 'Another sign-in step is still running on this node. Wait a moment and try again.',
  client_missing:
    "This node has no OAuth client file yet. Put the Desktop app client's JSON file in place as " +
    'the README describes, then start again.',
  client_invalid:
    "The node's OAuth client file is not a Desktop app client. Download that client's JSON " +
    'again, replace the file and start again.',
  storage_failed:
    "The node could not write its sign-in state. Check that the web server's user owns its " +
    'home directory, then try again.',
  server_unreachable:
    'This node could not reach Google. Check its network connection and try again.',
  no_account: 'No account is signed in on this node yet. Start Google Login below.',
  scope_denied:
    "A permission was left unticked on Google's consent screen, and the node needs every one. " +
    'Start a new sign-in and tick each box Google shows.',
  reauth_required:
    "This account's Google Workspace asks for a fresh sign-in at an interval its administrator " +
    'set. Sign in again; an administrator can exempt this app from the interval.',
  grant_expired:
    'The time-limited access chosen on Google\'s consent screen has run out. Sign in again.',
  // Google's own error pages, whose code the operator pastes back in an address holding error=.
  admin_policy_enforced:
    "The account's Google Workspace administrator does not allow this app. Ask the administrator " +
    'to trust its OAuth client, or sign in with another account.',
  org_internal:
    'The app admits only accounts of its own Google Workspace organisation (audience Internal). ' +
    'Sign in with an account of that organisation, or make the audience External.',
  disallowed_useragent:
    "Google does not sign in inside another app's built-in browser. Copy the link and open it in " +
    'a real browser (Chrome, Firefox, Safari), then paste the address back here.',
  invalid_client:
    "Google does not know this node's OAuth client: it was deleted, or the client file is wrong. " +
    "Download the Desktop app client's JSON again, replace the file and start a new sign-in.",
  redirect_uri_mismatch:
    "Google refused the node's localhost address: the OAuth client is not a Desktop app. Make a " +
    'Desktop app client, put its JSON file in place and start a new sign-in.',
  invalid_scope:
    'Google refused the access this node asks for. Check the scopes the node is set to ask for, ' +
    'then start a new sign-in.',
  authorization_error:
    "Google showed an error page instead of asking for consent. Start a new sign-in; if the error " +
    "comes back, check the OAuth client and its consent screen as the README describes.",
  // What the pasted text itself shows, when the answer's code is about the paste.
  not_a_code:
    'The pasted text is neither an address nor a code. After choosing Allow, copy the whole ' +
    "address from the browser's address bar and paste it here.",
  no_code:
    'This address holds no code: it is not the one Google sends the browser to after Allow. Copy ' +
    'the address the browser lands on (it holds code=) and paste it here.',
  other_sign_in:
    'The pasted address is from another sign-in than the one this tab started. Google no longer ' +
    'accepts a code that was used already, has expired or belongs to another sign-in: open the ' +
    'link above, approve, and paste the address you land on.',
};
advice.deleted_client = advice.invalid_client;

// Advice that tells the operator to start again, which Start a new sign-in does in one step.
const startsOver = new Set([
  'invalid_grant', 'login_expired', 'no_pending_login', 'state_mismatch', 'access_denied',
  'scope_denied', 'reauth_required', 'grant_expired', 'invalid_client', 'deleted_client',
  'redirect_uri_mismatch', 'invalid_scope', 'authorization_error', 'client_missing',
  'client_invalid', 'admin_policy_enforced', 'org_internal',
]);
// A line to add where the advice alone can mislead.
const adviceMore = {
  access_denied:
    "If you did choose Allow: while the app's consent screen is in Testing, Google admits only " +
    'the accounts listed as its test users. Add the account there, or publish the app.',
};
// Codes of Google's error pages that have advice of their own; any other error= value is a
// general authorization error.
const googleErrors = new Set([
  'access_denied', 'admin_policy_enforced', 'org_internal', 'disallowed_useragent',
  'invalid_client', 'deleted_client', 'redirect_uri_mismatch', 'invalid_scope',
]);
// Answers whose code says only that the paste was refused, so the pasted text tells more.
const pasteCodes = new Set([
  'invalid_grant', 'invalid_code', 'missing_code', 'state_mismatch', 'access_denied',
  'authorization_error',
]);

function queryValue(text, key) {
  const found = new RegExp('(?:^|[?&#])' + key + '=([^&#\\s]*)').exec(text);
  if (!found) return null;
  try {
    return decodeURIComponent(found[1]);
  } catch (e) {
    return found[1];
  }
}

// The state this tab's own sign-in carries, or '' when the link is not in this tab.
function tabState() {
  try {
    return new URL(authUrl).searchParams.get('state') || '';
  } catch (e) {
    return '';
  }
}

// What the pasted text shows by itself. Google's error address carries error= and no code; the
// program may turn it down as an invalid code (its '&' is a shell character) before the login CLI
// sees it, so the text is read here.
function pasteTrouble(pasted, code) {
  const text = pasted.trim();
  const error = queryValue(text, 'error');
  if (error !== null) return googleErrors.has(error) ? error : 'authorization_error';
  const address = /:\/\/|^[/?]|[?&#][\w-]+=/.test(text);
  const hasCode = queryValue(text, 'code') !== null;
  if (address && !hasCode) return 'no_code';
  if (code === 'invalid_code') return '';
  if (!address && !hasCode && !/^[\w.~/%+-]{6,}$/.test(text)) return 'not_a_code';
  const state = queryValue(text, 'state');
  if (state !== null && tabState() && state !== tabState()) return 'other_sign_in';
  return '';
}

// The advice's key in `advice`, from the answer's code and, where the code is about the paste,
// from the pasted text; '' when there is none.
function adviceFor(answer, pasted) {
  const code = answer && typeof answer.error === 'string' ? answer.error : '';
  const key = (pasted && pasteCodes.has(code) && pasteTrouble(pasted, code)) || code;
  return Object.hasOwn(advice, key) ? key : '';
}

// After a refresh an invalid_grant means the stored access is gone, not a bad paste.
// A failed refresh carries the token tool's sentence as its detail under the one code
// refresh_failed: the sentence's words tell its cases apart.
const refreshSentences = [
  [/Workspace requires signing in again/, 'reauth_required'],
  [/approved for a limited time/, 'grant_expired'],
  [/revoked or has expired/, 'invalid_grant'],
];

function refreshAdviceFor(answer) {
  const detail = answer && typeof answer.detail === 'string' ? answer.detail : '';
  const told = refreshSentences.find(([words]) => words.test(detail));
  const key = adviceFor(answer, '') || (told ? told[1] : '');
  if (key === 'invalid_grant') {
    return 'Google no longer accepts this account\'s refresh token: the access was revoked or has ' +
      'lapsed. Start Google Login below to sign in again.';
  }
  return key ? advice[key] : '';
}

// The advice beneath a failed exchange, its extra line, and the control it talks about.
function showLoginAdvice(key) {
  $('loginAdvice').textContent = key ? advice[key] : '';
  $('loginAdviceMore').textContent = (key && adviceMore[key]) || '';
  $('btnStartOver').hidden = !startsOver.has(key);
}

const reason = (err) => (err && err.message) || String(err);
const failText = (answer, fallback) => (answer && (answer.detail || answer.error)) || fallback;

let toastTimer = 0;
function toast(message) {
  const box = $('toast');
  box.textContent = message;
  box.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => box.classList.remove('show'), 2200);
}

function note(box, message, kind) {
  box.textContent = message || '';
  box.className = message ? 'note show' + (kind ? ' ' + kind : '') : 'note';
}

// rows: [label, value, plain]; plain values use the text font instead of the monospace one.
function kv(box, rows) {
  box.replaceChildren();
  for (const [key, value, plain] of rows) {
    const k = document.createElement('div');
    k.className = 'k';
    k.textContent = key;
    const v = document.createElement('div');
    v.className = plain ? 'v plain' : 'v';
    v.textContent = value;
    box.append(k, v);
  }
}

function fmtExpiry(seconds) {
  if (!seconds && seconds !== 0) return '-';
  if (seconds <= 0) return 'expired';
  if (seconds < 90) return seconds + 's';
  if (seconds < 5400) return Math.round(seconds / 60) + ' min';
  if (seconds < 172800) return Math.round(seconds / 3600) + ' h';
  return Math.round(seconds / 86400) + ' d';
}

function setPill(status) {
  let kind = 'off';
  let text = 'Not Connected';
  if (status.logged_in && status.expired) {
    kind = 'warn';
    text = 'Expired';
  } else if (status.logged_in) {
    kind = 'ok';
    text = 'Connected';
  } else if (status.pending) {
    kind = 'warn';
    text = 'Signing in';
  }
  $('pill').className = 'pill ' + kind;
  $('pillText').textContent = text;
}

function showStep(step) {
  $('step1').classList.toggle('on', step === 1);
  $('step2').classList.toggle('on', step === 2);
}

// Step 2 without an address (the page was reloaded during a sign-in) says where the link is.
function showLinkElsewhere() {
  $('linkElsewhere').hidden = authUrl !== '';
  // Marked for the eye only: the link stays a link, and a press says why it goes nowhere.
  $('linkOpen').toggleAttribute('data-no-address', !hasLinkAddress());
}

const hasLinkAddress = () => /^https?:\/\//i.test($('linkOpen').getAttribute('href'));

// The placeholder address would open a second copy of the console; the explanation says why not.
function openLink(event) {
  if (hasLinkAddress()) return;
  event.preventDefault();
  if (!$('linkElsewhere').hidden) $('linkElsewhere').focus();
}

function render(status) {
  shown = status;
  setPill(status);
  $('sub').textContent = status.email || 'OAuth 2.0 PKCE login on this node';

  let lead = 'No Google session on this node yet. Start a login below.';
  if (status.logged_in && status.expired) {
    lead = 'The session is present but its access token has expired. Use Refresh Token Now.';
  } else if (status.logged_in) {
    lead = 'This node holds a Google Lumenhollow session.';
  }
  $('sessionLead').textContent = lead;

  kv($('session'), [
    ['Account', status.email || '-', true],
    ['Logged in', status.logged_in ? 'yes' : 'no', true],
    ['Refresh token', status.has_refresh ? 'stored' : 'none', true],
    ['Token expires', status.logged_in ? fmtExpiry(status.expires_in_sec) : '-', true],
    ['Login pending', status.pending ? 'yes' : 'no', true],
    ['Login CLI', status.cli_present ? 'found' : 'not found', true],
    ['Credentials', status.credentials_path || '-', false],
  ]);
  kv($('project'), [
    status.project_id
      ? ['Project ID', status.project_id, false]
      : ['Project ID', '(consumer shared project)', true],
    ['Profile', status.profile || '-', true],
    ['Provider', 'google (Lumenhollow)', true],
  ]);

  // A finished or abandoned sign-in is shown by the flows themselves, so only switch towards step 2.
  if (status.pending) showStep(2);
  showLinkElsewhere();
  showAccountControls(status);
  keepSignedInLine(status);
}

// Sign-out and the word beside Start follow the account in use: a new sign-in adds an account,
// it does not replace this one.
function showAccountControls(status) {
  const email = status.email || '';
  $('signOut').hidden = !email;
  if (!email) closeSignOut();
  const adds = $('addAccount');
  adds.hidden = !email;
  adds.textContent = email
    ? `A new sign-in adds another account; ${email} stays stored and you can switch back.`
    : '';
}

// The stored accounts, shown when there is more than one to choose from. The list is an extra:
// when it cannot be had, the page shows the session alone and says nothing.
async function listAccounts() {
  let answer = null;
  if (shown && shown.email) {
    try {
      answer = await api('accounts');
    } catch (err) {
      answer = null;
    }
  }
  const ok = answer && answer.ok === true && Array.isArray(answer.accounts);
  const accounts = ok ? answer.accounts.filter((a) => a && typeof a.email === 'string' && a.email) : [];
  const selected = (ok && answer.selected) || (shown && shown.email) || '';
  const list = $('accountList');
  list.replaceChildren();
  $('accounts').hidden = accounts.length < 2;
  for (const account of accounts) {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'account-email';
    name.textContent = account.email;
    item.append(name);
    if (account.email === selected) {
      item.setAttribute('aria-current', 'true');
      const mark = document.createElement('span');
      mark.className = 'badge';
      mark.textContent = 'in use';
      item.append(mark);
    } else {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'btn ghost small';
      button.textContent = label.switch;
      button.setAttribute('aria-label', `Switch to ${account.email}`);
      button.addEventListener('click', () => switchTo(account.email, button));
      item.append(button);
    }
    list.append(item);
  }
  showAccountProject(answer, selected);
}

async function switchTo(email, button) {
  if (button.disabled) return;
  const box = $('accountsNote');
  busy(button, 'Switching...');
  note(box, '');
  let answer;
  try {
    answer = await post('select', { email });
  } catch (err) {
    idle(button, label.switch);
    note(box, 'Switch failed: ' + reason(err), 'err');
    return;
  }
  if (!answer || answer.ok !== true) {
    idle(button, label.switch);
    note(box, failText(answer, 'switch failed'), 'err');
    return;
  }
  render(answer);
  toast('Now using ' + (answer.email || email));
  await listAccounts();
  // The pressed button went with the old list; the keyboard stays with the accounts.
  $('accounts').focus();
}

async function load() {
  let answer;
  try {
    answer = await api('status');
  } catch (err) {
    toast('Status failed: ' + reason(err));
    showStatusTrouble(
      `The node did not answer (${reason(err)}). Check that it is running and reachable, then retry.`,
    );
    return;
  }
  if (!answer || answer.ok !== true) {
    toast((answer && answer.error) || 'status failed');
    showStatusTrouble(statusTroubleText(answer));
    return;
  }
  showStatusTrouble('');
  render(answer);
  listAccounts();
}

function statusTroubleText(answer) {
  const error = (answer && answer.error) || 'status failed';
  if (error === 'invalid node password') {
    return "The node turned down this page's node password, so its state cannot be read. Open " +
      'the console again with the node password (?pwd=...) or from your hub.';
  }
  if (error === 'bad response') {
    return "The node's answer was not the console's own (bad response): something between the " +
      'browser and the program answered instead. Retry, or check the web server.';
  }
  return `The node could not read its sign-in state (${error}). Retry in a moment.`;
}

// A lasting banner beside the toast: until a status arrives, nothing on the page can be trusted.
function showStatusTrouble(text) {
  $('statusReason').textContent = text;
  $('statusBanner').hidden = !text;
}

// Reload and Retry say what they did: the status is read in a moment and the page looks the same.
async function reloadStatus(button, text) {
  if (button.disabled) return;
  busy(button, text);
  $('reloadState').textContent = 'Reading the status...';
  await load();
  idle(button, text);
  const read = $('statusBanner').hidden;
  $('reloadState').textContent = read
    ? 'Status read at ' + new Date().toLocaleTimeString()
    : 'The status could not be read.';
  // Retry went with the banner; the keyboard stays with the card.
  if (read && button === $('btnRetryStatus')) $('btnReload').focus();
}

// A disabled button loses the keyboard focus to the page; idle gives it back.
const focusedWhenBusy = new WeakSet();

function busy(button, text) {
  if (document.activeElement === button) focusedWhenBusy.add(button);
  button.disabled = true;
  button.textContent = text;
}

function idle(button, text) {
  button.disabled = false;
  button.textContent = text;
  const focus = document.activeElement;
  const lost = !focus || focus === document.body || focus === button;
  if (focusedWhenBusy.delete(button) && lost) button.focus();
}

// Starts a sign-in from either button that offers one: Start Google Login in step 1, or Start
// again in step 2 when the link of the pending sign-in is not in this tab. Advice on a failure goes
// beside the button pressed.
async function startFrom(button, text, adviceBox) {
  busy(button, 'Starting...');
  let answer;
  try {
    answer = await api('start');
  } catch (err) {
    idle(button, text);
    toast('Start failed: ' + reason(err));
    return;
  }
  idle(button, text);
  if (!answer || answer.ok !== true) {
    toast(failText(answer, 'start failed'));
    const key = adviceFor(answer, '');
    if (adviceBox === $('loginAdvice')) showLoginAdvice(key);
    else adviceBox.textContent = key ? advice[key] : '';
    return;
  }
  // A new sign-in: what was said about an earlier attempt no longer applies.
  note($('loginNote'), '');
  showLoginAdvice('');
  $('startAdvice').textContent = '';
  $('copyHint').textContent = '';
  authUrl = answer.auth_url || '';
  $('authUrl').textContent = authUrl;
  // Only a web address becomes the link's target; anything else stays visible as text.
  $('linkOpen').href = /^https?:\/\//i.test(authUrl) ? authUrl : '#';
  if (answer.hint) $('flowHint').textContent = answer.hint;
  // The session table and pill show the sign-in now pending, as a reload would.
  if (shown) render({ ...shown, pending: true });
  showStep(2);
  showLinkElsewhere();
  $('codeInput').focus();
}

function start() {
  return startFrom($('btnStart'), label.start, $('startAdvice'));
}

function restart() {
  return startFrom($('btnRestart'), label.restart, $('loginAdvice'));
}

async function finish() {
  const button = $('btnFinish');
  const box = $('loginNote');
  // The keyboard shortcut must not send a second exchange while one is running.
  if (button.disabled) return;
  const code = $('codeInput').value.trim();
  if (!code) {
    note(box, 'Paste the code or the redirect address first.', 'err');
    return;
  }
  busy(button, 'Authorizing...');
  note(box, 'Exchange in progress. The Google project discovery can take a few seconds.');
  showLoginAdvice('');
  let answer;
  try {
    answer = await api('finish', 'code=' + encodeURIComponent(code));
  } catch (err) {
    idle(button, label.finish);
    note(box, 'Exchange failed: ' + reason(err), 'err');
    return;
  }
  idle(button, label.finish);
  if (!answer || answer.ok !== true) {
    note(box, failText(answer, 'exchange failed'), 'err');
    showLoginAdvice(adviceFor(answer, code));
    // The sign-in may have lapsed or been finished elsewhere: the pill and table say so.
    load();
    return;
  }
  note(box, '');
  // A refresh that failed before this sign-in (no account yet, a revoked token) is settled now.
  if ($('refreshNote').classList.contains('err')) note($('refreshNote'), '');
  $('refreshAdvice').textContent = '';
  showStep(1);
  $('codeInput').value = '';
  signedOutSays([]);
  render(answer);
  toast('Signed in as ' + (answer.email || 'Google account'));
  showSignedIn(answer);
  listAccounts();
}

// A lasting line at the top of the session card: on a phone the page is scrolled down at the
// sign-in card, and the toast goes after two seconds.
let signedInAs = '';
function showSignedIn(status) {
  const line = $('signedInLine');
  signedInAs = status.email || '';
  signedInText(status);
  line.hidden = false;
  line.scrollIntoView({ block: 'start' });
  line.focus({ preventScroll: true });
}

function signedInText(status) {
  const project = status.project_id ? 'project ' + status.project_id : 'consumer shared project';
  $('signedInLine').textContent = `Signed in as ${status.email || 'Google account'}, ${project}`;
}

// The line stays while the status shows the account it names, and names its project as it is
// now: a project chosen after the sign-in changes it.
function keepSignedInLine(status) {
  if (!status.logged_in || (status.email || '') !== signedInAs) $('signedInLine').hidden = true;
  else signedInText(status);
}

// The sign-out's answer in words; parts are texts and elements.
function signedOutSays(parts, kind) {
  const box = $('signOutResult');
  box.replaceChildren(...parts);
  box.className = parts.length ? 'outcome show ' + kind : 'outcome';
}

function askSignOut() {
  const email = (shown && shown.email) || 'this account';
  $('signOutQuestion').textContent =
    `Sign out of ${email}? The node asks Google to revoke its access and forgets the account.`;
  signedOutSays([]);
  $('btnSignOut').hidden = true;
  $('signOutConfirm').hidden = false;
  // The harmless answer takes the keyboard first.
  $('btnSignOutNo').focus();
}

function closeSignOut(refocus) {
  $('signOutConfirm').hidden = true;
  $('btnSignOut').hidden = false;
  if (refocus) $('btnSignOut').focus();
}

async function signOut() {
  const yes = $('btnSignOutYes');
  const no = $('btnSignOutNo');
  if (yes.disabled) return;
  const email = (shown && shown.email) || '';
  busy(yes, 'Signing out...');
  no.disabled = true;
  let answer;
  try {
    answer = await post('logout', email ? { email } : {});
  } catch (err) {
    answer = { ok: false, detail: 'Sign-out failed: ' + reason(err) };
  }
  idle(yes, label.signOut);
  no.disabled = false;
  if (!answer || answer.ok !== true) {
    signedOutSays([failText(answer, 'sign-out failed')], 'err');
    return;
  }
  closeSignOut(false);
  render(answer);
  const who = email || 'the account';
  const parts = [];
  if (answer.revoked === true) {
    parts.push(`Signed out of ${who}. Google confirmed that the node's access is revoked.`);
  } else {
    const link = document.createElement('a');
    link.href = connectionsPage;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    link.textContent = connectionsPage;
    parts.push(
      `Signed out of ${who} on this node, but Google could not confirm the revocation. ` +
        'Remove the access by hand at ',
      link,
      '.',
    );
  }
  parts.push(
    answer.email
      ? ` The node now uses ${answer.email}.`
      : ' No account is signed in on this node now.',
  );
  signedOutSays(parts, answer.revoked === true ? 'ok' : 'warn');
  await listAccounts();
  (answer.email ? $('btnSignOut') : $('btnStart')).focus();
}

// The answer is not examined: whatever the login CLI says, the pending sign-in is abandoned here
// and the fresh status tells the truth.
async function cancel() {
  const button = $('btnCancel');
  if (button.disabled) return;
  busy(button, 'Cancel');
  try {
    await api('cancel');
  } catch (err) {
    idle(button, 'Cancel');
    toast('Cancel failed: ' + reason(err));
    return;
  }
  idle(button, 'Cancel');
  const focus = document.activeElement;
  const keyboardHere = !focus || focus === document.body || $('step2').contains(focus);
  showStep(1);
  $('codeInput').value = '';
  note($('loginNote'), '');
  showLoginAdvice('');
  toast('Pending login cancelled');
  // The pressed button went with step 2.
  if (keyboardHere) $('btnStart').focus();
  load();
}

// Start a new sign-in: the pending one is called off first, so that nothing of it lingers.
async function startOver() {
  const button = $('btnStartOver');
  if (button.disabled) return;
  busy(button, 'Starting...');
  try {
    await api('cancel');
  } catch (err) {
    // The start below replaces the pending sign-in anyway, and reports a node it cannot reach.
  }
  await startFrom(button, label.startOver, $('loginAdvice'));
}

async function refreshToken() {
  const button = $('btnRefresh');
  const box = $('refreshNote');
  busy(button, 'Refreshing...');
  note(box, 'Asking Google for a new access token...');
  $('refreshAdvice').textContent = '';
  let answer;
  try {
    answer = await api('refresh');
  } catch (err) {
    idle(button, label.refresh);
    note(box, 'Refresh failed: ' + reason(err), 'err');
    return;
  }
  idle(button, label.refresh);
  if (!answer || answer.ok !== true) {
    note(box, failText(answer, 'refresh failed'), 'err');
    $('refreshAdvice').textContent = refreshAdviceFor(answer);
    return;
  }
  note(box, 'Token refreshed. Expires in ' + fmtExpiry(answer.expires_in_sec) + '.', 'ok');
  render(answer);
}

function copyLink() {
  if (!authUrl) return;
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(authUrl).then(
      () => {
        toast('Link copied');
        $('copyHint').textContent = '';
      },
      () => {
        toast('Copy failed');
        copyByHand();
      },
    );
  } else {
    toast('Copy not available');
    copyByHand();
  }
}

// Browsers give the clipboard only to secure pages, and a node on the local network is usually
// reached over plain http: the link is selected so that the operator can copy it by hand.
function copyByHand() {
  const range = document.createRange();
  range.selectNodeContents($('authUrl'));
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  $('copyHint').textContent =
    'This browser copies only on secure (https) pages. The link above is selected: press Ctrl+C ' +
    '(Cmd+C on a Mac), or on a phone long-press it and choose Copy.';
}

// The theme shell's bridge loads after this script, so it is looked up at click time.
function toggleTheme() {
  if (typeof window.qvApplyTheme !== 'function' || typeof window.qvTheme !== 'function') return;
  window.qvApplyTheme(window.qvTheme() === 'dark' ? 'light' : 'dark');
}

// A host that frames the console learns its height, so that the frame fits without a guess.
function reportHeight() {
  if (window.parent === window || typeof ResizeObserver !== 'function') return;
  let posted = -1;
  new ResizeObserver(() => {
    const height = Math.ceil($('app').getBoundingClientRect().height);
    if (height === posted) return;
    posted = height;
    try {
      window.parent.postMessage({ type: 'qv-height', height }, '*');
    } catch (e) {
      // a host that cannot be reached has no use for it
    }
  }).observe($('app'));
}

$('btnReload').addEventListener('click', () => reloadStatus($('btnReload'), 'Reload'));
$('btnRetryStatus').addEventListener('click', () => reloadStatus($('btnRetryStatus'), 'Retry'));
$('btnStartOver').addEventListener('click', startOver);
$('linkOpen').addEventListener('click', openLink);
// ---- The account's project and the end of its sign-in ----
// The status document names the project only; where it came from, the other projects the account
// could bill to and when a time-limited sign-in ends come from the accounts and projects actions.
// Both are extras: when they cannot be had, the card shows the status alone.

const projectSources = {
  operator: "Set by the node's operator in GOOGLE_PROJECT_ID; the sign-in tools leave it as it is.",
  kept: "Kept from this account's earlier sign-in: the account may still bill calls to it.",
  // Also the fallback when the account's projects could not be looked at, so no claim that the
  // account may use it.
  client: "The OAuth client's own project, as the node's client file names it.",
  only: 'Discovered: the only active project this account has.',
  chosen: 'Chosen for this account.',
  none: 'No project was chosen for this account.',
};

const projectAdvice = {
  unknown_project:
    'This account cannot see that project any more. Reload the list and choose another.',
  project_not_usable:
    'This account may not bill calls to that project: it lacks the role Service Usage Consumer ' +
    '(roles/serviceusage.serviceUsageConsumer). Ask an owner of the project to grant it, or ' +
    'choose another project.',
};

const projectCreatePage = 'https://console.cloud.google.com/projectcreate';
// Answers of an older projects call that arrive after a newer one started are dropped.
let projectCall = 0;

function safeLink(address, text) {
  const link = document.createElement('a');
  link.href = address;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.textContent = text;
  return link;
}

function showProjectOrigin(source) {
  const origin = $('projectOrigin');
  const text = (typeof source === 'string' && Object.hasOwn(projectSources, source) && projectSources[source]) || '';
  origin.textContent = text;
  origin.hidden = !text;
}

// "Signed in until ..." for an account whose sign-in Google ends at a set time.
function showSignInEnds(account) {
  const box = $('signInEnds');
  const ends = account && Number(account.refresh_expires_at);
  if (!ends || ends <= 0) {
    box.hidden = true;
    box.textContent = '';
    return;
  }
  const when = new Date(ends * 1000).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  box.textContent = `Signed in until ${when}. This sign-in has time-limited access; sign in again after that.`;
  box.hidden = false;
}

// From the accounts answer: the selected account's project origin and sign-in end; then the list
// of the projects it may choose from.
function showAccountProject(answer, selected) {
  const accounts = answer && answer.ok === true && Array.isArray(answer.accounts) ? answer.accounts : [];
  const account = accounts.find((a) => a && a.email === selected) || null;
  showSignInEnds(account);
  showProjectOrigin(account && account.project_source);
  if (!shown || !shown.logged_in) {
    projectCall++;
    showProjects(null);
    return;
  }
  listProjects();
}

function showProjectNote(answer) {
  const box = $('projectNote');
  const note = answer && answer.ok !== true && typeof answer.project_note === 'string' && answer.project_note;
  // The tools write their sentences in lower case, to follow a colon; here one stands alone.
  const parts = note ? [note.charAt(0).toUpperCase() + note.slice(1)] : [];
  const address = note && answer.activation_url;
  if (typeof address === 'string' && /^https:\/\/[\x21-\x7e]+$/.test(address)) {
    parts.push(' ', safeLink(address, "Turn the API on for the OAuth client's project"), '.');
  }
  box.replaceChildren(...parts);
  box.hidden = !note;
}

// The select keeps its place (and the keyboard focus) while its options are renewed.
function showProjectChoice(projects, selected) {
  const select = $('projectSelect');
  select.replaceChildren();
  // With none in use, no project may look chosen: the first would, being shown.
  if (!projects.some((project) => project.project_id === selected)) {
    const prompt = document.createElement('option');
    prompt.value = '';
    prompt.textContent = 'Choose a project';
    prompt.disabled = true;
    prompt.selected = true;
    select.append(prompt);
  }
  for (const project of projects) {
    const option = document.createElement('option');
    option.value = project.project_id;
    option.textContent = project.name ? `${project.name} (${project.project_id})` : project.project_id;
    option.selected = project.project_id === selected;
    select.append(option);
  }
  $('projectChoice').hidden = projects.length < 2;
}

function showNoProject(none) {
  const box = $('projectNone');
  box.replaceChildren();
  box.hidden = !none;
  if (!none) return;
  box.append(
    "This account sees no active Google Cloud project. Calls then bill to the OAuth client's " +
      'project when the account may use it, and fail otherwise. Make a project at ',
    safeLink(projectCreatePage, projectCreatePage),
    ' (or ask for the Service Usage Consumer role on one), then press Reload.',
  );
}

// A projects answer, or null for none: the tool's note on a failure, else the choice or the
// sentence for no project.
function showProjects(answer) {
  const ok = answer !== null && answer.ok === true;
  const projects =
    ok && Array.isArray(answer.projects)
      ? answer.projects.filter((p) => p && typeof p.project_id === 'string' && p.project_id)
      : [];
  if (ok && answer.source) showProjectOrigin(answer.source);
  showProjectNote(answer);
  showProjectChoice(projects, (ok && answer.selected) || (shown && shown.project_id));
  showNoProject(ok && projects.length === 0);
}

async function listProjects() {
  const call = ++projectCall;
  let answer = null;
  try {
    answer = await api('projects');
  } catch (err) {
    answer = null;
  }
  if (call === projectCall) showProjects(answer);
}

async function chooseProject() {
  const button = $('btnProject');
  if (button.disabled) return;
  const projectId = $('projectSelect').value;
  if (!projectId) {
    projectSays(['Choose a project in the list first.'], 'err');
    return;
  }
  const text = 'Use this project';
  busy(button, 'Checking...');
  projectSays([]);
  let answer;
  try {
    answer = await post('project', { project_id: projectId });
  } catch (err) {
    answer = { ok: false, detail: 'Choosing the project failed: ' + reason(err) };
  }
  idle(button, text);
  if (!answer || answer.ok !== true) {
    const code = answer && answer.error;
    const advice = (typeof code === 'string' && Object.hasOwn(projectAdvice, code) && projectAdvice[code]) || '';
    projectSays([failText(answer, 'choosing the project failed') + (advice ? ' ' + advice : '')], 'err');
    return;
  }
  render(answer);
  projectSays([`Calls of this account now bill to ${projectId}.`], 'ok');
  await listProjects();
  $('projectSelect').focus();
}

function projectSays(parts, kind) {
  const box = $('projectResult');
  box.replaceChildren(...parts);
  box.className = parts.length ? 'outcome show ' + kind : 'outcome';
}

$('btnProject').addEventListener('click', chooseProject);
// ---- end of the account's project ----

$('btnStart').addEventListener('click', start);
$('btnRestart').addEventListener('click', restart);
$('btnFinish').addEventListener('click', finish);
$('btnCancel').addEventListener('click', cancel);
$('btnRefresh').addEventListener('click', refreshToken);
$('btnCopy').addEventListener('click', copyLink);
$('btnSignOut').addEventListener('click', askSignOut);
$('btnSignOutYes').addEventListener('click', signOut);
$('btnSignOutNo').addEventListener('click', () => closeSignOut(true));
$('signOutConfirm').addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && !$('btnSignOutYes').disabled) closeSignOut(true);
});
$('themeToggle').addEventListener('click', toggleTheme);
$('codeInput').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    finish();
  }
});

reportHeight();
load();
