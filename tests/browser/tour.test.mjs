// The tour of FormcastSite in headless Chromium, one test per demonstration flow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import { visit, startSite, fetchText, field } from './site_harness.mjs';

const MSGBOX = 'MsgBoxForm.LABEL.msg1';
const msgText = (page) => page.locator('body').innerText();

async function press(page, name) {
  await Promise.all([page.waitForLoadState('load'), page.click(field(name))]);
}

async function answerMessageBox(page, caption) {
  const button = { Abort: 'Command1', Retry: 'command2', Ignore: 'Command3' }[caption];
  await press(page, `MsgBoxForm.COMMANDBUTTON.${button}.click`);
}

async function chooseDemo(page, caption) {
  await page.check(`input[type=radio][value="${caption}"]`);
  await press(page, 'WSFrm1.COMMANDBUTTON.Command1.click');
}

test('main page, option buttons and the message box answer', async () => {
  const v = await visit();
  try {
    const { page } = v;
    assert.ok(await page.isVisible(field('WSFrm1.COMMANDBUTTON.Command1.click')), 'the main form is served');
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'));
    assert.ok(await page.isChecked('input[type=radio][value="Option Buttons"]'));
    // Without another choice the button opens the option button demonstration.
    await press(page, 'WSFrm1.COMMANDBUTTON.Command1.click');
    assert.ok(await page.isVisible('text=Enter milkshake flavor:'));
    await page.check('input[type=radio][value="Vanilla"]');
    await press(page, 'OptionBoxDemoFrm1.COMMANDBUTTON.Command2.click');
    assert.match(await msgText(page), /You picked Vanilla/);
    await answerMessageBox(page, 'Ignore');
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'));
    // The main page's own message box, answered with another button.
    await chooseDemo(page, 'MsgBox');
    assert.match(await msgText(page), /MSGBOX: You select MsgBox Demo Option Button #19\./);
    await answerMessageBox(page, 'Retry');
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'));
  } finally {
    await v.close();
  }
});

test('reload and back after a click only fetch pages again', async () => {
  const v = await visit();
  try {
    const { page } = v;
    const navigations = [];
    page.on('request', (r) => {
      if (r.isNavigationRequest()) navigations.push(`${r.method()} ${new URL(r.url()).search}`);
    });
    await chooseDemo(page, 'MsgBox');
    assert.match(await msgText(page), /MSGBOX: You select MsgBox Demo Option Button #19\./);
    assert.equal(new URL(page.url()).search, '', 'the click leads to the page address itself');
    navigations.length = 0;
    await page.reload();
    assert.match(await msgText(page), /MSGBOX: You select MsgBox/, 'reloading does not answer the box');
    await answerMessageBox(page, 'Retry');
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'));
    await page.goBack();
    await page.reload();
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'), 'the box was answered once');
    // A menu link is answered with the page address: reloading it raises the menu no more.
    await chooseDemo(page, 'Menus');
    await Promise.all([page.waitForLoadState('load'), page.click('text=Label Example Form')]);
    assert.equal(new URL(page.url()).search, '', 'no MENU= left in the address');
    await page.reload();
    assert.ok(await page.isVisible('text=Now is the time for all good men to come to the aid of the party.'));
    assert.equal(navigations.filter((n) => n.includes('MENU=')).length, 1, 'only the link itself carried a click');
    // Since the first reload: the box's answer and the choice of the menu demonstration.
    assert.equal(navigations.filter((n) => n.startsWith('POST')).length, 2, 'one post per press, none replayed');
  } finally {
    await v.close();
  }
});

test('text boxes, score results, save record and the combo box', async () => {
  const v = await visit();
  try {
    const { page } = v;
    await chooseDemo(page, 'Text Boxes');
    const name = field('TextBxExample.TEXTBOX.Text1.text');
    const score = field('TextBxExample.TEXTBOX.Score1.text');
    const calculate = 'TextBxExample.COMMANDBUTTON.Command1.click';
    await page.fill(name, "Ann O'Neil & <Co>");
    for (const [typed, shown] of [['8', 'Results: 125%'], ['0', 'Results: 0%'], ['abc', 'Results: 0%'], ['3', 'Results: 333%']]) {
      await page.fill(score, typed);
      await press(page, calculate);
      assert.ok(await page.isVisible(`text=${shown}`), `${typed} -> ${shown}`);
      assert.equal(await page.inputValue(score), typed, 'the typed score comes back');
      assert.equal(await page.inputValue(name), "Ann O'Neil & <Co>", 'typed text survives the round trip');
    }
    const games = 'select[id="TextBxExample.COMBOBOX.Combo1.combotext"] option';
    const offered = async () => (await page.locator(games).allTextContents()).map((t) => t.trim());
    assert.deepEqual(await offered(), ['** Please Choose (4)**', 'Pole Vault', '100 Meter dash', 'Discus throw', '1 mile swim']);
    // Choosing a game submits the form at once and keeps the choice.
    await Promise.all([page.waitForLoadState('load'),
      page.selectOption('select[id="TextBxExample.COMBOBOX.Combo1.combotext"]', 'Discus throw')]);
    await page.waitForSelector('text=Olympics World Record Athlete Entry Form:');
    assert.equal(await page.inputValue(field('TextBxExample.COMBOBOX.Combo1.text')), 'Discus throw');
    // The message box text is HTML: the typed name goes into it escaped, so markup, an
    // ampersand and a quote show literally instead of making the name bold.
    await page.fill(name, '<b>&"');
    await press(page, 'TextBxExample.COMMANDBUTTON.Command2.click');
    assert.ok((await msgText(page)).includes('Record for athlete [<b>&"] Saved.'), await msgText(page));
    await answerMessageBox(page, 'Abort');
    // Showing the form again does not add the games twice.
    await chooseDemo(page, 'Combo Boxes');
    assert.equal((await offered()).length, 5);
    await press(page, 'TextBxExample.COMMANDBUTTON.TxtBxExampleFrm.click');
    assert.ok(await page.isVisible('text=Welcome to the Formlet web site!'));
  } finally {
    await v.close();
  }
});

test('text area lines come back as lines', async () => {
  const v = await visit();
  try {
    const { page } = v;
    await chooseDemo(page, 'Text Area');
    const area = field('TextAreaFrm1.TEXTBOX.Text1.text');
    assert.equal(await page.inputValue(area), 'Enter text here...');
    await page.fill(area, 'first line\nsecond line');
    await press(page, 'TextAreaFrm1.COMMANDBUTTON.Command2.click');
    const label = await page.locator('text=You Typed the following:').innerText();
    assert.deepEqual(label.split('\n').map((l) => l.trim()), ['You Typed the following: first line', 'second line']);
    assert.equal(await page.inputValue(area), 'first line\nsecond line');
  } finally {
    await v.close();
  }
});

test('menus, web links, images and the FAQ page', async () => {
  const v = await visit();
  try {
    const { page } = v;
    await chooseDemo(page, 'Menus');
    await Promise.all([page.waitForLoadState('load'), page.click('text=Label Example Form')]);
    assert.ok(await page.isVisible('text=Now is the time for all good men to come to the aid of the party.'));
    await press(page, 'LabelExampleForm.COMMANDBUTTON.Command1.click');

    await chooseDemo(page, 'Web Links');
    await press(page, 'WebLinks1.COMMANDBUTTON.Command4.click');
    assert.match(await msgText(page), /You pressed command button #2/);
    await answerMessageBox(page, 'Retry');
    await chooseDemo(page, 'Command Buttons');
    await press(page, 'WebLinks1.COMMANDBUTTON.Command3.click');
    assert.match(await msgText(page), /You pressed command button #1/);
    await answerMessageBox(page, 'Ignore');

    await chooseDemo(page, 'Images');
    await Promise.all([page.waitForLoadState('load'), page.click(field('ImageDemo.IMAGE.Image2.click'))]);
    assert.match(await msgText(page), /You clicked on Image Image2\./);
    await answerMessageBox(page, 'Ignore');

    await press(page, 'WSFrm1.COMMANDBUTTON.faq1.click');
    assert.ok(await page.isVisible('text=Frequently asked questions'));
    await press(page, 'IncludePageForm.COMMANDBUTTON.Command1.click');
    await Promise.all([page.waitForLoadState('load'), page.click(field('WSFrm1.IMAGE.ImageTrees.click'))]);
    assert.match(await msgText(page), /You clicked on ImageTrees\./);
  } finally {
    await v.close();
  }
});

test('progress bar advances while its handler runs and the server keeps answering', async () => {
  const v = await visit();
  try {
    const { page, site } = v;
    await chooseDemo(page, 'Progress Bar');
    assert.ok(await page.isVisible('text=Initializing...'));
    const filled = async () => ((await fetchText(site.url('PBpb1.html'))).body.match(/#000080/g) ?? []).length;
    const clicked = page.click(field('PbForm1.COMMANDBUTTON.Command1.click'));
    const seen = [];
    const start = Date.now();
    while (Date.now() - start < 8000 && !(seen.length && seen[seen.length - 1] === 25)) {
      seen.push(await filled());
      const other = await fetchText(site.url('faq.htm'));
      assert.equal(other.status, 200, 'another request is answered during the run');
      await new Promise((r) => setTimeout(r, 300));
    }
    await clicked;
    await page.waitForSelector('text=Complete.', { timeout: 10000 });
    const distinct = [...new Set(seen)];
    assert.ok(distinct.length >= 3, `the bar advanced: ${seen.join(',')}`);
    assert.ok(seen.every((n, i) => i === 0 || n >= seen[i - 1] || n === 0), `never goes back: ${seen.join(',')}`);
    // The page in the browser shows the bar through its frame.
    assert.ok(page.frames().some((f) => f.name() === 'Frame1'));
  } finally {
    await v.close();
  }
});

test('grid of dated rows with a grand total that adds up', async () => {
  const v = await visit();
  try {
    const { page } = v;
    await chooseDemo(page, 'HFlexGrid');
    const rows = await page.locator('table[border="1"] tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
    assert.deepEqual(rows[0], ['Date', 'Dogs', 'Cats', 'Total']);
    const dated = rows.filter((r) => /^\d{4}-\d\d-\d\d/.test(r[0]));
    assert.equal(dated.length, 18);
    const total = rows.find((r) => r[0] === 'Grand Total:');
    assert.ok(total, 'a grand total row');
    for (let c = 1; c <= 3; c++) {
      assert.equal(Number(total[c]), dated.reduce((sum, r) => sum + Number(r[c]), 0), `column ${c}`);
    }
    for (const r of dated) assert.equal(Number(r[3]), Number(r[1]) + Number(r[2]));
  } finally {
    await v.close();
  }
});

test('the Win32 form shows what the query address answered', async () => {
  const body = '<results>loopback answer 42</results>';
  const server = http.createServer((req, res) => { res.end(body); });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const v = await visit({ FORMCAST_QUERY_URL: `http://127.0.0.1:${server.address().port}/search` });
  try {
    const { page } = v;
    await chooseDemo(page, 'Win32 Controls w/o GUI');
    await press(page, 'Win32TestForm.COMMANDBUTTON.QueryGoogle1.click');
    assert.equal(await page.inputValue(field('Win32TestForm.TEXTBOX.Output1.text')), body);
  } finally {
    await v.close();
    server.close();
  }
});

test('the site ends itself after its idle time-out', async () => {
  const site = await startSite({ FORMCAST_IDLE_SECONDS: '2' });
  const page = await fetchText(site.address);
  assert.equal(page.status, 200);
  const [code] = await Promise.race([
    once(site.child, 'exit'),
    new Promise((_, reject) => setTimeout(() => reject(new Error('still running')), 10000)),
  ]);
  assert.equal(code, 0);
  await site.stop();
});

test('a command line of fewer than four fields is refused with status 2', async () => {
  const { spawnSync } = await import('node:child_process');
  const { sitePath } = await import('./site_harness.mjs');
  const run = spawnSync(sitePath, ['8000:0:12345'], { env: { ...process.env, FORMCAST_NO_BROWSER: '1' }, encoding: 'utf8', timeout: 10000 });
  assert.equal(run.status, 2);
  assert.match(run.stderr, /four fields/);
  assert.equal(run.stdout, '');
});
