// The client against a simulated register behind fr_host serve: documents
// made, refusals returned as results, and a receipt that goes through a
// killed and restarted service as exactly one document.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ServedRegister, login, sale, skipWithoutBoard } from './support/servedregister.mjs';

describe('against a served simulated register', { skip: skipWithoutBoard }, () => {
  const served = new ServedRegister();
  before(() => served.start());
  after(() => served.stop());

  test('a receipt is one document, numbered as the status says', async () => {
    const client = served.client();
    const last = await served.lastDocumentNumber();
    const sold = await client.receipt({ ...login, receipt: sale(2) });
    assert.equal(sold.ok, true, sold.error);
    assert.equal(sold.replayed, false);
    assert.equal(sold.attempts, 1);
    assert.equal(sold.body.code, 0);
    assert.equal(sold.body.documentNumber, last + 1);
    assert.equal(await served.lastDocumentNumber(), last + 1);
  });

  test('a day: cash in and out, an X-report, the Z-report and a new shift', async () => {
    const client = served.client();
    const shiftBefore = (await client.shift()).body.shiftNumber;
    const steps = [
      ['cash in', () => client.cashIn({ ...login, amount: '500.00' }), 1],
      ['cash out', () => client.cashOut({ ...login, amount: '120.50' }), 1],
      ['X-report', () => client.report({ ...login, kind: 'x' }), 0],
      ['shift close', () => client.closeShift(login), 1],
      ['shift open', () => client.openShift(login), 1],
    ];
    for (const [name, step, documents] of steps) {
      const last = await served.lastDocumentNumber();
      const made = await step();
      assert.equal(made.ok, true, `${name}: ${made.status} ${made.error}`);
      assert.equal(await served.lastDocumentNumber(), last + documents, name);
    }
    const shift = await client.shift();
    assert.equal(shift.ok, true, shift.error);
    assert.equal(shift.body.shiftOpen, 'yes');
    assert.equal(shift.body.shiftNumber, shiftBefore + 1);
  });

  test("the register's refusals and the service's come back as results", async () => {
    const cases = [
      ['a wrong password', (c) => c.receipt({ ...login, password: login.password + 1, receipt: sale() }), 422],
      ['more cash out than the drawer holds', (c) => c.cashOut({ ...login, amount: '99999999.00' }), 422],
      ['no token', () => served.client({ token: undefined }).status(), 401],
      ['a wrong token', () => served.client({ token: 'not-the-token' }).receipt({ ...login, receipt: sale() }), 401],
    ];
    for (const [name, call, status] of cases) {
      const last = await served.lastDocumentNumber();
      const refused = await call(served.client());
      assert.equal(refused.ok, false, name);
      assert.equal(refused.status, status, `${name}: ${refused.error}`);
      assert.equal(refused.attempts, 1, name);
      assert.ok(refused.error.length > 0, name);
      if (status === 422) {
        assert.notEqual(refused.body.code, 0, name);
      }
      assert.equal(await served.lastDocumentNumber(), last, `${name}: no document`);
    }
    // Neither the token nor a refused request's body (its password) is
    // logged, and the refused connection takes nothing of it to the next.
    assert.doesNotMatch(served.logs(), new RegExp(`${served.token}|password`));
  });

  // The service is killed with SIGKILL while the receipt's first attempt
  // waits, and started again on the same port and keys file; the client
  // retries under the same key until the answer is final.
  test('a receipt through a killed service is one document', async (t) => {
    const cases = [
      { name: 'killed during the items', afterMs: 300 },
      { name: 'killed about the end', afterMs: 2300 },
      { name: 'killed after answering, the answer lost', afterMs: undefined },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        const last = await served.lastDocumentNumber();
        const attempts = [];
        let restarted;
        const restart = async () => {
          await served.killService();
          await served.startService();
        };
        const fetch = async (url, init) => {
          const first = attempts.length === 0;
          attempts.push({ key: init.headers['Idempotency-Key'], body: init.body });
          if (!first) {
            return globalThis.fetch(url, init);
          }
          if (c.afterMs === undefined) {
            const answer = await globalThis.fetch(url, init);
            await answer.text();
            restarted = restart();
            throw new TypeError('fetch failed', { cause: { code: 'ECONNRESET' } });
          }
          const timer = new Promise((resolve) => setTimeout(resolve, c.afterMs));
          restarted = timer.then(restart);
          return globalThis.fetch(url, init);
        };
        const client = served.client({ fetch, attempts: 14 });
        const sold = await client.receipt({ ...login, receipt: sale(120) });
        await restarted;
        assert.equal(sold.ok, true, `${sold.status} ${sold.error}\n${served.logs()}`);
        assert.ok(attempts.length >= 2, 'the first attempt got no answer');
        assert.deepEqual(new Set(attempts.map((a) => a.key)), new Set([sold.key]));
        assert.equal(new Set(attempts.map((a) => a.body)).size, 1);
        assert.equal(sold.body.documentNumber, last + 1);
        assert.equal(await served.lastDocumentNumber(), last + 1, 'exactly one document');
        if (c.afterMs === undefined) {
          assert.equal(sold.replayed, true);
        }
      });
    }
  });
});
