// A simulated register (sim_board) with fr_host serve on its line, both
// started as the README starts them, in a directory of the test's own.
// The service runs as a process of its own so that a test can kill it
// and start it again on the same port and the same keys file.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { createClient } from '../../src/client.js';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const bin = process.env.FISCAL_BIN_DIR;
export const login = { cashier: 20, password: Number(process.env.FISCAL_ADMIN_PASSWORD ?? 30) };
// Without the built programs there is nothing to test against.
export const skipWithoutBoard = bin && existsSync(join(bin, 'sim_board')) ? false : 'FISCAL_BIN_DIR has no sim_board';

export const shop = {
  inn: '7701234567',
  regNumber: '0000000001012345',
  userName: 'Shop',
  settlementPlace: 'Corner shop',
  settlementAddress: 'Summer street 1',
  taxRates: [
    { number: 1, method: 1, rate: '20', name: 'VAT 20%' },
    { number: 2, method: 0, rate: '0', name: 'no VAT' },
  ],
};

export function sale(items = 1) {
  return {
    operation: 'sale',
    items: Array.from({ length: items }, (_, i) => ({
      name: `Item ${i + 1}`,
      price: `${10 + i}.50`,
      quantity: 1,
      section: 1 + (i % 4),
      taxRate: 1,
    })),
    payments: { cash: '100000.00' },
  };
}

async function until(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) {
      return;
    }
    if (Date.now() > deadline) {
      throw new Error(`${what} within ${timeoutMs} ms`);
    }
    await sleep(100);
  }
}

export class ServedRegister {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'fr-host-client-'));
    this.board = join(this.root, 'board');
    this.line = join(this.board, 'host', 'ttyGS0');
    this.tokenFile = join(this.root, 'token');
    this.token = 'till-token-0123456789';
    writeFileSync(this.tokenFile, `${this.token}\n`);
    this.port = 0;
    this.service = undefined;
    this.serviceStarts = 0;
  }

  // The board, its serial number, the service, the registration and an
  // open shift: a shop register ready for a receipt.
  async start() {
    await run(join(bin, 'sim_board'), ['make', this.board]);
    const log = openSync(join(this.root, 'sim_board.log'), 'a');
    this.sim = spawn(join(bin, 'sim_board'), ['run', this.board, '--printer-baud', '0'], {
      stdio: ['ignore', log, log],
    });
    await until('the register started', async () => {
      try {
        await run(join(bin, 'fr_host'), ['--port', this.line, 'set-serial', '0012345678', '--cashier', '20',
          '--password', String(login.password)]);
        return true;
      } catch {
        return false;
      }
    }, 30000);
    await this.startService();
    const client = this.client();
    for (const made of [await client.registration({ ...login, registration: shop }), await client.openShift(login)]) {
      if (!made.ok) {
        throw new Error(`the shop could not be set up: ${made.status} ${made.error}`);
      }
    }
  }

  client(options = {}) {
    return createClient({ baseUrl: this.baseUrl, token: this.token, ...options });
  }

  get baseUrl() {
    return `http://127.0.0.1:${this.port}`;
  }

  // fr_host serve on the port it had before (any free one the first
  // time); the port of a killed service may take a moment to be free.
  async startService() {
    const listen = `127.0.0.1:${this.port}`;
    await until('the service started', async () => {
      const log = openSync(join(this.root, `serve-${++this.serviceStarts}.log`), 'a');
      const service = spawn(join(bin, 'fr_host'), ['--port', this.line, 'serve', '--listen', listen,
        '--state', join(this.root, 'keys.sqlite'), '--token-file', this.tokenFile], {
        stdio: ['ignore', 'pipe', log],
      });
      let out = '';
      service.stdout.on('data', (chunk) => {
        out += chunk;
      });
      const exited = once(service, 'exit').then(() => false);
      const serving = (async () => {
        while (!/serving http:\/\/127\.0\.0\.1:(\d+)\//.test(out)) {
          await sleep(50);
          if (service.exitCode !== null) {
            return false;
          }
        }
        return true;
      })();
      if (!(await Promise.race([exited, serving]))) {
        return false;
      }
      this.port = Number(/serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(out)[1]);
      this.service = service;
      return true;
    }, 30000);
  }

  // SIGKILL: the service gets no chance to finish what it is doing.
  async killService() {
    const service = this.service;
    this.service = undefined;
    if (service && service.exitCode === null) {
      const exited = once(service, 'exit');
      service.kill('SIGKILL');
      await exited;
    }
  }

  // The register's last document number, as the service reads it.
  async lastDocumentNumber() {
    const status = await this.client().status();
    if (!status.ok) {
      throw new Error(`status: ${status.status} ${status.error}`);
    }
    return status.body.lastDocumentNumber;
  }

  logs() {
    return Array.from({ length: this.serviceStarts }, (_, i) => join(this.root, `serve-${i + 1}.log`))
      .filter(existsSync)
      .map((file) => readFileSync(file, 'utf8'))
      .join('');
  }

  async stop() {
    await this.killService();
    if (this.sim && this.sim.exitCode === null) {
      const exited = once(this.sim, 'exit');
      this.sim.kill('SIGTERM');
      await exited;
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}
