// FormcastSite as a hostile visitor and a careless starter meet it: plain HTTP requests and
// command lines, no browser needed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { startSite, fetchText, sitePath } from './site_harness.mjs';

// Posts fields (name -> value) with the session field to the site's page address, and
// returns the page the browser would show next.
async function post(site, fields) {
  const body = Object.entries({ ...fields, sid: site.sid })
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(value)}`)
    .join('&');
  const response = await fetch(site.address, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
  });
  return { status: response.status, body: await response.text() };
}

async function chooseDemo(site, caption) {
  return post(site, {
    'WSFrm1.OPTIONBUTTON.Option1.option': caption,
    'WSFrm1.COMMANDBUTTON.Command1.click': 'Demo Selected Control',
  });
}

// Captions are HTML; what a visitor typed reaches one escaped, so a script in it stays text.
test('visitor text reaches captions escaped', async () => {
  const site = await startSite();
  try {
    const script = "<script>document.title='pwned'</script>";
    const escapedScript = '&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;';
    const image = '<img src=x onerror=alert(1)>';
    const escapedImage = '&lt;img src=x onerror=alert(1)&gt;';

    assert.match((await chooseDemo(site, 'Text Area')).body, /Text Area Example:/);
    const area = await post(site, {
      'TextAreaFrm1.TEXTBOX.Text1.text': `${script}\r\n${image}`,
      'TextAreaFrm1.COMMANDBUTTON.Command2.click': 'Update Entered Text',
    });
    assert.ok(area.body.includes(`You Typed the following: ${escapedScript}<br>\r\n${escapedImage}`),
      'the text area form escapes, then breaks lines');
    assert.ok(!area.body.includes(script) && !area.body.includes(image), 'no payload is left as markup');

    await post(site, { 'TextAreaFrm1.COMMANDBUTTON.Command1.click': 'Main' });
    assert.match((await chooseDemo(site, 'Text Boxes')).body, /Enter your Name:/);
    const saved = await post(site, {
      'TextBxExample.TEXTBOX.Text1.text': `${script}${image}`,
      'TextBxExample.COMMANDBUTTON.Command2.click': 'Save Record',
    });
    assert.ok(saved.body.includes(`Record for athlete [${escapedScript}${escapedImage}] Saved.`),
      'the text box form escapes the name in its message');
    assert.ok(!saved.body.includes(script) && !saved.body.includes(image), 'no payload is left as markup');
  } finally {
    await site.stop();
  }
});

// The page directory is a folder of its own beside the program: the program and the build's
// files next to it are out of reach, the site's own files are served.
test('the program and the build files beside it cannot be downloaded', async () => {
  const site = await startSite();
  try {
    for (const file of ['FormcastSite', 'Makefile', 'cmake_install.cmake', 'CTestTestfile.cmake',
      'CMakeFiles/FormcastSite.dir/link.txt', 'CMakeFiles/FormcastSite.dir/main.cpp.o',
      'pages/faq.htm', '../FormcastSite', '%2E%2E/Makefile']) {
      const answer = await fetchText(site.url(file));
      assert.equal(answer.status, 404, file);
      assert.ok(!answer.body.includes('ELF') && !answer.body.includes('CMAKE'), file);
    }
    for (const file of ['faq.htm', 'formcastHeader.htm', 'trees.png', '404b.html']) {
      assert.equal((await fetchText(site.url(file))).status, 200, file);
    }
  } finally {
    await site.stop();
  }
});

// The text area takes more than the 50 characters a text box is given by default.
test('the text area form takes long text', async () => {
  const site = await startSite();
  try {
    const page = (await chooseDemo(site, 'Text Area')).body;
    const area = page.match(/<textarea[^>]*id="TextAreaFrm1\.TEXTBOX\.Text1\.text"[^>]*>/i);
    assert.ok(area, 'the text area is on the page');
    const limit = Number(area[0].match(/maxlength\s*=\s*"(\d+)"/i)?.[1]);
    assert.ok(limit >= 1000, `maxlength ${limit}`);
    const long = 'word '.repeat(300).trim();
    const answer = await post(site, {
      'TextAreaFrm1.TEXTBOX.Text1.text': long,
      'TextAreaFrm1.COMMANDBUTTON.Command2.click': 'Update Entered Text',
    });
    assert.ok(answer.body.includes(`You Typed the following: ${long}`), 'the whole text comes back');
  } finally {
    await site.stop();
  }
});

// Pages turn every apostrophe into a quote as their last step, so the site's own include
// texts carry none: the FAQ shows what its author wrote.
test('the include texts come through the apostrophe pass unchanged', async () => {
  const site = await startSite();
  try {
    const faq = (await post(site, { 'WSFrm1.COMMANDBUTTON.faq1.click': 'FAQs' })).body;
    assert.ok(faq.includes('Frequently asked questions'), 'the FAQ page is served');
    assert.ok(faq.includes('program&#39;s own state'), 'the FAQ keeps its apostrophe');
    assert.ok(!faq.includes('program"s'));
    const pages = path.join(path.dirname(sitePath), 'pages');
    for (const name of fs.readdirSync(pages).filter((n) => /\.html?$/i.test(n))) {
      assert.ok(!fs.readFileSync(path.join(pages, name), 'latin1').includes("'"), `${name} has no apostrophe`);
    }
  } finally {
    await site.stop();
  }
});

// A port the program cannot serve on is one line on standard error and status 2, never a
// silent start on another port or on none.
test('the command line port is checked', async () => {
  const run = (commandLine) => spawnSync(sitePath, [commandLine], {
    env: { ...process.env, FORMCAST_NO_BROWSER: '1', FORMCAST_IDLE_SECONDS: '5' },
    encoding: 'utf8', timeout: 10000,
  });
  // The site's own line ends what it says; the library may have said why, in one line before.
  const refused = (commandLine, why, libraryLine = null) => {
    const result = run(commandLine);
    assert.equal(result.status, 2, `${commandLine}: ${result.stderr}`);
    assert.equal(result.stdout, '', commandLine);
    const lines = result.stderr.split('\n');
    assert.equal(lines.pop(), '', `${commandLine}: ends with a newline`);
    assert.equal(lines.length, libraryLine ? 2 : 1, `${commandLine}: ${result.stderr}`);
    if (libraryLine) assert.match(lines.shift(), libraryLine, commandLine);
    assert.match(lines[0], /^FormcastSite: /, commandLine);
    assert.match(lines[0], why, commandLine);
  };
  for (const port of ['0', '65536', '99999999', '-1', '80x', '8000.5', '', 'http', ' 80', '0x50']) {
    refused(`${port}:0:12345:default.asp`, /port .* is not a whole number from 1 to 65535/);
  }
  const taken = net.createServer();
  taken.listen(0, '0.0.0.0');
  await once(taken, 'listening');
  try {
    const port = taken.address().port;
    refused(`${port}:0:12345:default.asp`, new RegExp(`cannot listen on port ${port}`),
      new RegExp(`^Formlet: cannot listen on port ${port}: Address already in use; `));
  } finally {
    taken.close();
  }
});

// The Win32 form's query waits on an outside server; meanwhile the site goes on answering,
// and a second click is given the page without starting a second query.
test('the web fetch lets the server answer other requests', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  let queries = 0;
  let queryClosedEarly = false;
  let queryArrived;
  const arrived = new Promise((resolve) => { queryArrived = resolve; });
  const slow = http.createServer(async (request, response) => {
    queries += 1;
    request.socket.on('close', () => { if (!response.writableEnded) queryClosedEarly = true; });
    queryArrived();
    await held;
    response.end('the slow answer');
  });
  slow.listen(0, '127.0.0.1');
  await once(slow, 'listening');
  const site = await startSite({ FORMCAST_QUERY_URL: `http://127.0.0.1:${slow.address().port}/` });
  try {
    assert.match((await chooseDemo(site, 'Win32 Controls w/o GUI')).body, /QueryGoogle1/);
    const query = { 'Win32TestForm.COMMANDBUTTON.QueryGoogle1.click': 'Query Google (XML)' };
    const click = post(site, query);
    await arrived;

    const page = await fetchText(site.address);
    assert.equal(page.status, 200);
    assert.match(page.body, /QueryGoogle1/, 'the current page is served while the query waits');
    const again = await post(site, query);
    assert.equal(again.status, 200);
    assert.equal(queries, 1, 'a click during the query starts no second one');
    assert.ok(!queryClosedEarly, 'the query was still waiting when the page was served');

    release();
    const answered = await click;
    assert.ok(answered.body.includes('the slow answer'), 'the answer reaches the page');
  } finally {
    release();
    await site.stop();
    slow.close();
  }
});
