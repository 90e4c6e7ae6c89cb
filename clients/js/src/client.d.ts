import type { components, operations } from './openapi.js';

type JsonBody<Op extends keyof operations> = operations[Op] extends {
  requestBody?: { content: { 'application/json': infer Body } };
}
  ? Body
  : never;

/** The register's answer: its code, its message and the fields fr_host names. */
export type Answer = components['schemas']['Answer'] & { [field: string]: unknown };

export interface Success {
  ok: true;
  status: 200;
  body: Answer;
  /** the service gave the answer it stored for the key (Idempotent-Replayed) */
  replayed: boolean;
  /** how many times the request was sent */
  attempts: number;
  /** a document's Idempotency-Key */
  key?: string;
}

export interface Failure {
  ok: false;
  /**
   * 0 when no answer came at all; 422 a refusal by the register (body.code,
   * body.message); 503 or 504 after the last attempt: the document is not
   * settled yet, send it again later with { key } and the same body.
   */
  status: number;
  body: (Answer & { error?: string; lastDocumentNumber?: number | null; lastDocumentNumberBefore?: number | null }) | undefined;
  replayed: boolean;
  attempts: number;
  key?: string;
  /** the register's message or the service's error */
  error: string;
}

export type Result = Success | Failure;

export interface DocumentOptions {
  /**
   * The document's Idempotency-Key, when the till keeps its own (for
   * example to send again a document whose result was 0, 503 or 504 after
   * it restarted); by default a new UUID for each call.
   */
  key?: string;
}

export interface ClientOptions {
  /** the service's address; http://127.0.0.1:8742 by default */
  baseUrl?: string | URL;
  /** the content of the service's --token-file, sent as Authorization: Bearer */
  token?: string;
  fetch?: typeof globalThis.fetch;
  /** the most times one request is sent (8) */
  attempts?: number;
  /** the first wait between two attempts, doubled after each (250 ms) */
  backoffMs?: number;
  /** the longest wait between two attempts (4000 ms) */
  maxBackoffMs?: number;
  /** how long one attempt may wait for its answer (120000 ms) */
  timeoutMs?: number;
  /** makes a document's key; crypto.randomUUID by default */
  newKey?: () => string;
  sleep?: (ms: number) => Promise<void>;
}

export type ReceiptBody = JsonBody<'postApiReceipt'>;
export type CashBody = JsonBody<'postApiCashIn'>;
export type ShiftBody = JsonBody<'postApiShiftOpen'>;
export type RegistrationBody = JsonBody<'postApiRegistration'>;
export type ReportBody = JsonBody<'postApiReport'>;

export interface Client {
  status(): Promise<Result>;
  health(): Promise<Result>;
  shift(): Promise<Result>;
  openDocument(): Promise<Result>;
  /** the shift's counters */
  counters(): Promise<Result>;
  receipt(body: ReceiptBody, options?: DocumentOptions): Promise<Result>;
  cashIn(body: CashBody, options?: DocumentOptions): Promise<Result>;
  cashOut(body: JsonBody<'postApiCashOut'>, options?: DocumentOptions): Promise<Result>;
  openShift(body: ShiftBody, options?: DocumentOptions): Promise<Result>;
  /** closes the shift with its Z-report */
  closeShift(body: JsonBody<'postApiShiftClose'>, options?: DocumentOptions): Promise<Result>;
  registration(body: RegistrationBody, options?: DocumentOptions): Promise<Result>;
  /** a report that closes nothing: kind "x" is the X-report */
  report(body: ReportBody): Promise<Result>;
  /** cancels a document left open */
  cancel(): Promise<Result>;
}

export function createClient(options?: ClientOptions): Client;
