// Compiled by `npm run typecheck` only: the types must take a receipt as
// the service describes it and refuse what it would refuse.
import { createClient } from '../src/client.js';

const client = createClient({ token: 'secret' });
const login = { cashier: 20, password: 30 };

async function typed(): Promise<void> {
  const sold = await client.receipt({
    ...login,
    receipt: { items: [{ name: 'Bread', price: '45.90', quantity: 1, taxRate: 1 }], payments: { cash: '50.00' } },
  });
  if (sold.ok) {
    const number: unknown = sold.body.documentNumber;
    void number;
  } else {
    const why: string = sold.error;
    void why;
  }
  await client.report({ ...login, kind: 'x' });
  // @ts-expect-error: a report kind the service does not know
  await client.report({ ...login, kind: 'z' });
  // @ts-expect-error: an item needs its price
  await client.receipt({ ...login, receipt: { items: [{ name: 'Bread', quantity: 1, taxRate: 1 }] } });
  // @ts-expect-error: a cash in needs its amount
  await client.cashIn({ ...login });
}
void typed;
