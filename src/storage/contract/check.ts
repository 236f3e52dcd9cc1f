/** A broken expectation of the repository contract. */
export class ContractFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ContractFailure';
  }
}

function isBytes(value: unknown): value is Uint8Array {
  return value instanceof Uint8Array || (ArrayBuffer.isView(value) && !(value instanceof DataView));
}

/** Structural equality: key order and absent versus undefined keys do not matter. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (isBytes(a) && isBytes(b)) {
    if (a.byteLength !== b.byteLength) return false;
    const x = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
    const y = new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
    return x.every((v, i) => v === y[i]);
  }
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((v, i) => deepEqual(v, other[i]));
  }
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = new Set([...Object.keys(ra), ...Object.keys(rb)]);
  for (const key of keys) if (!deepEqual(ra[key], rb[key])) return false;
  return true;
}

function show(value: unknown): string {
  try {
    return (
      JSON.stringify(value, (_k, v) => (isBytes(v) ? `<${v.byteLength} bytes>` : v)) ??
      String(value)
    );
  } catch {
    return String(value);
  }
}

export function equal(actual: unknown, expected: unknown, what: string): void {
  if (!deepEqual(actual, expected)) {
    throw new ContractFailure(`${what}: expected ${show(expected)}, got ${show(actual)}`);
  }
}

export function ok(condition: unknown, what: string): void {
  if (!condition) throw new ContractFailure(`${what}: expected true, got ${show(condition)}`);
}

export interface ExpectedError {
  code?: string;
  message?: string;
  name?: string;
  /** The message starts with this text. */
  messagePrefix?: string;
}

/** Awaits a promise that must reject with an error of the given shape; returns the error. */
export async function rejects(
  pending: Promise<unknown>,
  expected: ExpectedError,
  what: string,
): Promise<Error> {
  let value: unknown;
  try {
    value = await pending;
  } catch (error) {
    const e = error as Error & { code?: unknown };
    if (expected.code !== undefined && e?.code !== expected.code) {
      throw new ContractFailure(
        `${what}: expected code ${show(expected.code)}, got ${show(e?.code)} (${show(e?.message)})`,
      );
    }
    if (expected.message !== undefined && e?.message !== expected.message) {
      throw new ContractFailure(
        `${what}: expected message ${show(expected.message)}, got ${show(e?.message)}`,
      );
    }
    if (
      expected.messagePrefix !== undefined &&
      !String(e?.message).startsWith(expected.messagePrefix)
    ) {
      throw new ContractFailure(
        `${what}: expected a message starting ${show(expected.messagePrefix)}, got ${show(e?.message)}`,
      );
    }
    if (expected.name !== undefined && e?.name !== expected.name) {
      throw new ContractFailure(
        `${what}: expected error ${show(expected.name)}, got ${show(e?.name)}`,
      );
    }
    return e;
  }
  throw new ContractFailure(`${what}: expected a rejection, got ${show(value)}`);
}
