// The host's own commands through the IPC transport: how bad arguments are refused, which names
// the router takes, and that export_epub holds back every later call until it has answered.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { longBook, startHarness } from '../lib/harness.mjs';

let harness;

before(async () => {
  harness = await startHarness();
});

after(async () => {
  await harness?.stop();
});

const exportPrefix = 'invalid args `args` for command `export_epub`: ';
const subscribePrefix = 'invalid args `args` for command `subscribe_newsletter`: ';

// Bodies are written out as text: the number forms (2.0, 1e21, -0) must reach the host as sent.
const refusals = [
  ['export_epub', '{}', exportPrefix + 'command export_epub missing required key args'],
  ['export_epub', '', exportPrefix + 'command export_epub missing required key args'],
  ['export_epub', '{"book":{"title":"T"}}', exportPrefix + 'command export_epub missing required key args'],
  ['export_epub', '[1]', exportPrefix + 'command export_epub missing required key args'],
  ['export_epub', '{"args":null}', exportPrefix + 'invalid type: null, expected struct ExportArgs'],
  ['export_epub', '{"args":{"title":5,"author":null}}', exportPrefix + 'invalid type: null, expected a string'],
  ['export_epub', '{"args":{"title":2.0}}', exportPrefix + 'invalid type: floating point `2.0`, expected a string'],
  ['export_epub', '{"args":{"title":1e21}}', exportPrefix + 'invalid type: floating point `1e21`, expected a string'],
  ['export_epub', '{"args":{"title":-0}}', exportPrefix + 'invalid type: floating point `-0.0`, expected a string'],
  ['export_epub', '{"args":{"title":18446744073709551616}}',
    exportPrefix + 'invalid type: floating point `1.8446744073709552e19`, expected a string'],
  ['export_epub', '{"args":["T","A",[[],[]],"p",null]}',
    exportPrefix + 'invalid length 2, expected struct BookStructure with 3 elements'],
  ['export_epub', '{"args":{"title":"T","author":"A","structure":[[],[],[]],"path":"p"},"x":1}',
    exportPrefix + 'missing field `settings`'],
  ['subscribe_newsletter', '{}', subscribePrefix + 'command subscribe_newsletter missing required key args'],
  ['subscribe_newsletter', '{"args":[]}', subscribePrefix + 'invalid length 0, expected struct SubscribeArgs with 1 element'],
  ['subscribe_newsletter', '{"args":["a@b.c","x"]}', subscribePrefix + 'invalid length 2, expected fewer elements in array'],
  ['subscribe_newsletter', '{"args":{"email":null}}', subscribePrefix + 'invalid type: null, expected a string'],
  ['subscribe_newsletter', '{"args":"a@b.c"}', subscribePrefix + 'invalid type: string "a@b.c", expected struct SubscribeArgs'],
];

test('bad arguments are refused with the invalid-arguments text', async () => {
  for (const [command, body, expected] of refusals) {
    assert.deepEqual(await harness.invoke(command, body), { status: 400, value: expected }, `${command} ${body}`);
  }
});

test('a byte body is refused for both commands', async () => {
  const bytes = { 'Content-Type': 'application/octet-stream' };
  for (const command of ['export_epub', 'subscribe_newsletter']) {
    assert.deepEqual(await harness.invoke(command, '{"args":{}}', bytes), {
      status: 400,
      value: `invalid args \`args\` for command \`${command}\`: command ${command} expected a value for key args but the IPC call used a bytes payload`,
    });
  }
});

test('names that only resemble the two commands are not found', async () => {
  for (const name of ['export_epub ', 'Export_epub', 'exportepub', 'subscribe_newsletterx', 'SUBSCRIBE_NEWSLETTER']) {
    assert.deepEqual(await harness.invoke(name, '{"args":{}}'), { status: 400, value: `Command ${name} not found` });
  }
});

test('subscribing without mailing-list settings sends nothing and says so', async () => {
  assert.deepEqual(await harness.invoke('subscribe_newsletter', { args: { email: 'a@b.c' }, extra: true }), {
    status: 400,
    value: 'Mailing list service is not configured',
  });
});

test('calls made while an export runs are answered only after the export', async () => {
  const target = join(harness.home.home, 'long.epub');
  await harness.dialogAnswers([target]);
  assert.equal((await harness.invoke('plugin:dialog|save', { options: {} })).status, 200);

  let events = 0; // the order in which answers arrived
  let exportAnswer = null;
  const exporting = harness.invoke('export_epub', longBook(target, 30000)).then((answer) => {
    exportAnswer = { answer, at: events++ };
  });
  // A call every 50 ms until the export answers, alternating a command of the router and a name
  // nothing handles. Calls made while the host still reads the book may be answered at once.
  const kinds = [
    ['subscribe_newsletter', '{"args":5}', subscribePrefix + 'invalid type: integer `5`, expected struct SubscribeArgs'],
    ['export_epub ', '{}', 'Command export_epub  not found'],
  ];
  const calls = [];
  while (!exportAnswer) {
    const [command, body, refusal] = kinds[calls.length % kinds.length];
    const sent = calls.length;
    calls.push(harness.invoke(command, body).then((answer) => ({ sent, answer, refusal, at: events++ })));
    await Promise.race([exporting, new Promise((resolve) => setTimeout(resolve, 50))]);
  }
  const answered = await Promise.all(calls);

  assert.deepEqual(exportAnswer.answer, { status: 200, value: null });
  assert.ok(existsSync(target));
  for (const call of answered) assert.deepEqual(call.answer, { status: 400, value: call.refusal });
  // Held: answered after the export. Once one call was held, every later one was, and the export
  // held them for a while: an export that let calls through would at most hold the one call that
  // happened to be in flight as it ended.
  const held = answered.filter((call) => call.at > exportAnswer.at);
  assert.ok(held.length >= 3, `only ${held.length} of ${answered.length} calls were held back by the export`);
  const firstHeld = held[0].sent;
  const overtaking = answered.filter((call) => call.sent > firstHeld && call.at < exportAnswer.at);
  assert.deepEqual(overtaking.map((call) => call.sent), [], 'calls answered before the export that was still running');
});
