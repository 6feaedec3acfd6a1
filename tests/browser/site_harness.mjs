// Starts FormcastSite on a free loopback port with its own session identifier, and a
// headless Chromium to walk it as a visitor would. Each site runs from a copy of the build's
// site folder (the program, its page directory pages/ and the build system's files) in a fresh
// temporary directory, so the pages, pictures and progress pages it writes never land in the
// build tree.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sitePath = process.env.FORMCAST_SITE ?? path.resolve(here, '../../build/site/FormcastSite');

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

let counter = 0;

// Starts the site; resolves once it has printed its main page address. A port found free can
// be taken before the site binds it (by another test's connection, whose local port comes from
// the same range): the site then ends with status 2, and is started again on another port.
export async function startSite(extraEnv = {}) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await startSiteOnce(extraEnv);
    } catch (failure) {
      if (!(failure instanceof PortTaken) || attempt === 5) throw failure;
    }
  }
}

class PortTaken extends Error {}

async function startSiteOnce(extraEnv) {
  const port = await freePort();
  const sid = `T${process.pid}x${++counter}x${Date.now() % 100000}`;
  const folder = copySiteFolder();
  const program = path.join(folder, path.basename(sitePath));
  const child = spawn(program, [`${port}:0:${sid}:default.asp`], {
    env: { ...process.env, FORMCAST_NO_BROWSER: '1', ...extraEnv },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  const deadline = Date.now() + 10000;
  while (!output.includes('\n')) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      fs.rmSync(folder, { recursive: true, force: true });
      if (child.exitCode === 2) {
        throw new PortTaken(`port ${port} was taken before the site could listen on it`);
      }
      throw new Error(`site did not start: ${output}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  const address = output.trim();
  return {
    port, sid, address, child,
    url: (file) => `http://127.0.0.1:${port}/${file}`,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await once(child, 'exit');
      }
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The build's site folder as it is, so that the site meets the files a build leaves beside
// it, without the page files of earlier runs.
function copySiteFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'formcast-tour-'));
  fs.cpSync(path.dirname(sitePath), folder, {
    recursive: true,
    filter: (source) => !/^FMC1.*\.html$/i.test(path.basename(source)),
  });
  return folder;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--no-first-run', '--disable-quic', '--disable-component-update', '--disable-sync'],
  });
}

// A browser page on the site's main page, with the site and browser stopped by `close`.
export async function visit(extraEnv = {}) {
  const site = await startSite(extraEnv);
  const browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(site.address);
  return {
    site, browser, page,
    async close() { await browser.close(); await site.stop(); },
  };
}

export function fetchText(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      let body = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

// Locates a control of the served page by its posted field name.
export const field = (name) => `[id="${name}"]`;
