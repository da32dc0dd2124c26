// One desktop program a library: a second start brings the first program's window forward and ends,
// through the session bus where there is one and through the lock of the data folder where there
// is none; a start while the first is closing, or after it was killed, opens its own window.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import {
  alive, descendants, keepCalling, mainWindow, makeHome, newSession, programBinary, programEnv, rootWindows, startDisplay,
  startDriver, stopProcesses, viewable, waitFor, windowsNamed,
} from './desktop.mjs';

const run = promisify(execFile);

describe('a second start of the desktop program', () => {
  let display;
  let home;
  const started = [];

  before(async () => {
    display = await startDisplay();
    home = makeHome();
  });
  after(async () => {
    for (const child of started) await stopProcesses([child.pid, ...descendants(child.pid)]);
    await display?.stop();
    home?.remove();
  });

  const xEnv = () => ({ ...process.env, DISPLAY: display.display });
  const start = (command, args, env, stdio = 'ignore') => {
    const child = spawn(command, args, { env, stdio });
    child.ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    started.push(child);
    return child;
  };
  const startProgram = (env) => start(programBinary(), [], env);
  const stop = (child) => stopProcesses([child.pid, ...descendants(child.pid)]);
  const exitCode = async (child) => {
    let code;
    child.ended.then((c) => (code = c));
    await waitFor('the program to end', () => code !== undefined);
    return code;
  };
  // The top-level windows on screen, topmost first. Windows never shown are left out: a program
  // may make one at any time, and a new window stands at the top until it is shown.
  const stacking = async () => {
    const stdout = await rootWindows(display.display, '-children');
    const windows = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)].map((m) => ({ id: m[1], name: m[2] }));
    const shown = await Promise.all(windows.map((w) => viewable(display.display, w.id)));
    return windows.filter((_, i) => shown[i]);
  };
  // A window of another program over the whole screen, in front of the program's window.
  const coverScreen = async (main) => {
    const cover = start('xmessage', ['-geometry', '1280x1024+0+0', 'in front'], xEnv());
    await waitFor('the cover in front', async () => {
      const order = await stacking();
      const top = order.findIndex((w) => w.name === 'xmessage');
      return top >= 0 && top < order.findIndex((w) => w.id === main.id);
    });
    return cover;
  };
  const windowPid = async (id) => {
    const { stdout } = await run('xprop', ['-display', display.display, '-id', id, '_NET_WM_PID']).catch(() => ({ stdout: '' }));
    return Number(/= (\d+)/.exec(stdout)?.[1]);
  };
  const focused = async () => Number((await run('xdotool', ['getwindowfocus'], { env: xEnv() })).stdout.trim());

  // A session bus of the test's own, which starts no services; its address.
  async function startBus() {
    const config = join(home.home, 'session-bus.conf');
    writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
      "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
      <busconfig><type>session</type><listen>unix:dir=${home.home}</listen><auth>EXTERNAL</auth>
      <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
      </busconfig>`);
    const bus = start('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], undefined, ['ignore', 'pipe', 'ignore']);
    return new Promise((resolve) => bus.stdout.once('data', (d) => resolve(d.toString().trim())));
  }

  const handOvers = [
    { name: 'without a session bus, found by the lock of the data folder', bus: false },
    // The second start from another data folder: only the bus can find the first program.
    { name: 'with a session bus, found on the bus', bus: true },
  ];
  for (const c of handOvers) {
    test(`${c.name}: it brings the first window forward and ends`, async () => {
      const bus = c.bus ? { DBUS_SESSION_BUS_ADDRESS: await startBus() } : {};
      const other = c.bus ? makeHome() : home;
      const first = startProgram(programEnv(display.display, home, bus));
      try {
        const main = await mainWindow(display.display);
        const cover = await coverScreen(main);
        const second = startProgram(programEnv(display.display, other, bus));
        assert.equal(await exitCode(second), 0);
        // The first program raises its window once the hand-over reaches it, which may be after
        // the second start has ended.
        await waitFor('the first window in front', async () => (await stacking())[0].id === main.id);
        await waitFor('the first window focused', async () => (await focused()) === Number(main.id));
        assert.ok(alive(first.pid));
        await stop(cover);
      } finally {
        await stop(first);
        if (c.bus) other.remove();
      }
    });
  }

  test('a start while the first program is closing waits for it to end and opens its own window', async () => {
    const env = programEnv(display.display, home);
    const driver = await startDriver(env);
    try {
      // A page that keeps calling keeps its program closing for a while.
      await keepCalling(await newSession(driver));
      const firstPid = driver.program();
      const firstWindow = await mainWindow(display.display);
      process.kill(firstPid, 'SIGTERM');
      await waitFor('the first window hidden', async () => !(await viewable(display.display, firstWindow.id)));
      const second = startProgram(env);
      // Told apart by the process that owns it: the X server may give the second program's window
      // the id the first one's had.
      await waitFor('the second window', async () => {
        for (const w of await windowsNamed(display.display, 'Tomeweave'))
          if (w.width > 10 && (await windowPid(w.id)) === second.pid && (await viewable(display.display, w.id))) return true;
        return false;
      });
      assert.ok(!alive(firstPid), 'the second window opened while the first program still ran');
      assert.ok(alive(second.pid));
      await stop(second);
    } finally {
      await driver.stop();
    }
  });

  test('a program that was killed leaves nothing that keeps the next start out or unanswered', async () => {
    const env = programEnv(display.display, home);
    const killed = startProgram(env);
    await mainWindow(display.display);
    process.kill(killed.pid, 'SIGKILL');
    await exitCode(killed);
    const next = startProgram(env);
    try {
      await mainWindow(display.display);
      assert.ok(alive(next.pid));
      // And it answers the start after it.
      assert.equal(await exitCode(startProgram(env)), 0);
    } finally {
      await stop(next);
    }
  });
});
