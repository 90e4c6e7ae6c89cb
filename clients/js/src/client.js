// A fetch client of fr_host serve. Every answer comes back as a result
// ({ ok, status, body, ... }), never as an exception: a refusal by the
// register is something a till must handle, not a crash.
//
// Each document (receipt, cash in and out, shift open and close,
// registration) is sent under one Idempotency-Key made for it, and sent
// again under the same key and the same bytes until a final answer comes:
// the service then either gives the first answer again or finds out from
// the register whether the document was stored, so a retry never makes a
// second fiscal document.

const printable = /^[\x20-\x7e]+$/;

// Statuses that are not the request's final answer, and when they are
// worth sending again.
//  - no answer (0): the request may or may not have been served, so only
//    a request that is safe to repeat (a read, or a document under its
//    key) is sent again;
//  - 503: nothing of the request was stored;
//  - 504, 409: a document's outcome is open or its first run still going;
//    only its key can settle it, and a replayed 504 is the key's stored,
//    final answer.
function worthRetrying(result, { keyed, read }) {
  if (result.status === 0) {
    return keyed || read;
  }
  if (result.status === 503) {
    return true;
  }
  return keyed && !result.replayed && (result.status === 504 || result.status === 409);
}

function backoffMs(attempt, retryAfter, policy) {
  const doubled = Math.min(policy.maxBackoffMs, policy.backoffMs * 2 ** (attempt - 1));
  const asked = Number.isFinite(retryAfter) ? retryAfter * 1000 : 0;
  return Math.max(doubled, Math.min(asked, policy.maxBackoffMs));
}

async function readResult(response) {
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    body = { error: text };
  }
  const result = {
    ok: response.status === 200,
    status: response.status,
    body,
    replayed: response.headers.get('Idempotent-Replayed') === 'true',
  };
  if (!result.ok) {
    result.error = body?.message ?? body?.error ?? `HTTP ${response.status}`;
  }
  return { result, retryAfter: Number.parseInt(response.headers.get('Retry-After') ?? '', 10) };
}

export function createClient(options = {}) {
  const {
    baseUrl = 'http://127.0.0.1:8742',
    token,
    fetch: fetchImpl = globalThis.fetch,
    attempts = 8,
    backoffMs: firstBackoffMs = 250,
    maxBackoffMs = 4000,
    timeoutMs = 120000,
    newKey = () => crypto.randomUUID(),
    sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  } = options;
  // A token fetch cannot put in a header would fail every request as if
  // the service were unreachable; say so once, here. The token itself is
  // never part of a message.
  if (token !== undefined && (typeof token !== 'string' || !printable.test(token))) {
    throw new TypeError('the token must be printable ASCII text');
  }
  if (!Number.isInteger(attempts) || attempts < 1) {
    throw new RangeError('attempts must be a whole number of at least 1');
  }
  const policy = { backoffMs: firstBackoffMs, maxBackoffMs };

  async function once(method, path, bodyText, key) {
    const headers = {};
    if (token !== undefined) {
      headers.Authorization = `Bearer ${token}`;
    }
    if (bodyText !== undefined) {
      headers['Content-Type'] = 'application/json';
    }
    if (key !== undefined) {
      headers['Idempotency-Key'] = key;
    }
    try {
      const response = await fetchImpl(new URL(path, baseUrl), {
        method,
        headers,
        body: bodyText,
        signal: AbortSignal.timeout(timeoutMs),
      });
      return await readResult(response);
    } catch (failure) {
      const cause = failure?.cause?.code ?? failure?.name ?? 'error';
      return { result: { ok: false, status: 0, body: undefined, replayed: false, error: `no answer (${cause})` } };
    }
  }

  async function call(method, path, body, { keyed = false, key } = {}) {
    if (keyed) {
      key ??= newKey();
      if (typeof key !== 'string' || key.length > 128 || !printable.test(key)) {
        throw new TypeError('an Idempotency-Key is 1 to 128 printable ASCII characters');
      }
    }
    // Serialised once: the service compares a retry's body with the first.
    const bodyText = body === undefined ? undefined : JSON.stringify(body);
    const kind = { keyed, read: method === 'GET' };
    for (let attempt = 1; ; ++attempt) {
      const { result, retryAfter } = await once(method, path, bodyText, keyed ? key : undefined);
      result.attempts = attempt;
      if (keyed) {
        result.key = key;
      }
      if (attempt >= attempts || !worthRetrying(result, kind)) {
        return result;
      }
      await sleep(backoffMs(attempt, retryAfter, policy));
    }
  }

  const get = (path) => call('GET', path);
  const post = (path, body) => call('POST', path, body);
  const document = (path) => (body, { key } = {}) => call('POST', path, body, { keyed: true, key });

  return {
    status: () => get('/api/status'),
    health: () => get('/api/health'),
    shift: () => get('/api/shift'),
    openDocument: () => get('/api/open-document'),
    counters: () => get('/api/counters/shift'),
    receipt: document('/api/receipt'),
    cashIn: document('/api/cash-in'),
    cashOut: document('/api/cash-out'),
    openShift: document('/api/shift/open'),
    closeShift: document('/api/shift/close'),
    registration: document('/api/registration'),
    report: (body) => post('/api/report', body),
    cancel: () => post('/api/cancel', {}),
  };
}
