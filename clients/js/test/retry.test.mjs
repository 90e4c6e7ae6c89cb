// When the client sends a request again, under which key, and what it
// returns: against a fetch that answers from a script, so that every
// kind of answer can be given in any order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '../src/client.js';

const noAnswer = 'no answer';

// A fetch that gives the scripted answers in turn and records what it was sent.
function scriptedFetch(script) {
  const sent = [];
  const fetch = async (url, init) => {
    sent.push({ url: String(url), method: init.method, headers: { ...init.headers }, body: init.body });
    const next = script[Math.min(sent.length - 1, script.length - 1)];
    if (next === noAnswer) {
      throw new TypeError('fetch failed', { cause: { code: 'ECONNRESET' } });
    }
    const [status, headers = {}] = Array.isArray(next) ? next : [next];
    const body = status === 200 ? { code: 0, message: 'success', documentNumber: 7 } : { error: `status ${status}` };
    return new Response(JSON.stringify(body), { status, headers });
  };
  return { fetch, sent };
}

function client(script, more = {}) {
  const scripted = scriptedFetch(script);
  const waits = [];
  let keys = 0;
  const made = createClient({
    baseUrl: 'http://127.0.0.1:1',
    token: 'tok',
    fetch: scripted.fetch,
    newKey: () => `key-${++keys}`,
    sleep: async (ms) => {
      waits.push(ms);
    },
    ...more,
  });
  return { made, sent: scripted.sent, waits };
}

const receipt = (c) => c.receipt({ cashier: 20, password: 30, receipt: { items: [] } });
const xReport = (c) => c.report({ cashier: 20, password: 30, kind: 'x' });
const status = (c) => c.status();
const replayed = { 'Idempotent-Replayed': 'true' };

test('a request is sent again only while its answer is not final', async (t) => {
  const cases = [
    { name: 'a document through 503 and 504', call: receipt, script: [503, 504, 200], status: 200, sent: 3 },
    { name: 'a document through a lost answer and 409', call: receipt, script: [noAnswer, 409, 200], status: 200, sent: 3 },
    { name: 'a refused document', call: receipt, script: [422, 200], status: 422, sent: 1 },
    { name: 'a bad document', call: receipt, script: [400, 200], status: 400, sent: 1 },
    { name: "a document whose key's stored answer is 504", call: receipt, script: [[504, replayed], 200], status: 504, sent: 1 },
    { name: 'a document never answered', call: receipt, script: [noAnswer], status: 0, sent: 8 },
    { name: 'a document still unsettled at the last attempt', call: receipt, script: [504], status: 504, sent: 8 },
    { name: 'a report while the service is busy', call: xReport, script: [503, 200], status: 200, sent: 2 },
    // It may have been printed: only a key makes a repeat safe.
    { name: 'a report whose answer was lost', call: xReport, script: [noAnswer, 200], status: 0, sent: 1 },
    { name: 'a report after 504', call: xReport, script: [504, 200], status: 504, sent: 1 },
    { name: 'a status whose answer was lost', call: status, script: [noAnswer, 200], status: 200, sent: 2 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { made, sent } = client(c.script);
      const result = await c.call(made);
      assert.equal(result.status, c.status);
      assert.equal(result.ok, c.status === 200);
      assert.equal(sent.length, c.sent);
      assert.equal(result.attempts, c.sent);
      if (!result.ok) {
        assert.equal(typeof result.error, 'string');
      }
    });
  }
});

test('a document keeps one key and the same bytes through its retries', async () => {
  const { made, sent } = client([noAnswer, 503, 504, 200]);
  const first = await receipt(made);
  assert.equal(first.ok, true);
  assert.equal(first.key, 'key-1');
  assert.equal(first.body.documentNumber, 7);
  assert.deepEqual(new Set(sent.map((s) => s.headers['Idempotency-Key'])), new Set(['key-1']));
  assert.equal(new Set(sent.map((s) => s.body)).size, 1);
  for (const s of sent) {
    assert.equal(s.method, 'POST');
    assert.equal(s.url, 'http://127.0.0.1:1/api/receipt');
    assert.equal(s.headers.Authorization, 'Bearer tok');
    assert.equal(s.headers['Content-Type'], 'application/json');
  }
  // The next document is another one: a key of its own.
  await made.cashIn({ cashier: 20, password: 30, amount: '1.00' });
  assert.equal(sent.at(-1).headers['Idempotency-Key'], 'key-2');
  // A till that kept its key sends it again under that key.
  await receipt(made);
  await made.receipt(JSON.parse(sent[0].body), { key: 'till-1/0042' });
  assert.equal(sent.at(-1).headers['Idempotency-Key'], 'till-1/0042');
});

test('reads and reports carry the token and no key', async () => {
  const { made, sent } = client([200]);
  await status(made);
  await xReport(made);
  assert.deepEqual(sent.map((s) => [s.method, s.url, s.headers.Authorization, s.headers['Idempotency-Key']]), [
    ['GET', 'http://127.0.0.1:1/api/status', 'Bearer tok', undefined],
    ['POST', 'http://127.0.0.1:1/api/report', 'Bearer tok', undefined],
  ]);
  assert.equal(sent[0].body, undefined);
});

test('the waits double up to their cap, and a longer Retry-After is kept', async () => {
  const { made, waits } = client([noAnswer]);
  await receipt(made);
  assert.deepEqual(waits, [250, 500, 1000, 2000, 4000, 4000, 4000]);
  const busy = client([[503, { 'Retry-After': '2' }], 200]);
  await receipt(busy.made);
  assert.deepEqual(busy.waits, [2000]);
});

test('what fetch cannot send is refused before anything is sent', async () => {
  const { made, sent } = client([200]);
  for (const key of ['', 'x'.repeat(129), 'caf\u00e9', 'tab\there']) {
    await assert.rejects(made.receipt({ cashier: 20, password: 30, receipt: { items: [] } }, { key }), TypeError);
  }
  assert.equal(sent.length, 0);
  assert.throws(() => createClient({ token: 'line\nbreak' }), (error) => !error.message.includes('break'));
  assert.throws(() => createClient({ attempts: 0 }), RangeError);
});
