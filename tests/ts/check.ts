// Assertions shared by the checks of generated TypeScript. A check prints
// "ok" when every assertion held, and the first failure otherwise.

import { readFileSync } from 'fs';

export function fail(message: string): never {
  throw new Error(message);
}

export function expectEq<T>(actual: T, expected: T, what: string): void {
  if (!Object.is(actual, expected)) {
    fail(what + ': expected ' + String(expected) + ', got ' + String(actual));
  }
}

export function expectList<T>(actual: ArrayLike<T>, expected: T[], what: string): void {
  expectEq(actual.length, expected.length, what + ' length');
  for (let i = 0; i < expected.length; i++) expectEq(actual[i], expected[i], what + '[' + i + ']');
}

export function expectSameBytes(actual: Uint8Array, expected: Uint8Array, what: string): void {
  for (let i = 0; i < Math.max(actual.length, expected.length); i++) {
    if (actual[i] !== expected[i]) {
      fail(what + ': byte ' + i + ' of ' + expected.length + ' differs (' +
           actual.length + ' bytes built)');
    }
  }
}

/** Runs f; it must throw a RangeError of the runtime. */
export function expectRangeError(f: () => unknown, what: string): void {
  try {
    f();
  } catch (e) {
    if (e instanceof RangeError && e.message.startsWith('quarvel: ')) return;
    fail(what + ': threw ' + String(e));
  }
  fail(what + ': did not throw');
}

/** A fresh copy: typed-array views need an aligned, unshared buffer. */
export function readBytes(path: string): Uint8Array {
  return new Uint8Array(readFileSync(path));
}

export function run(main: () => void): void {
  try {
    main();
  } catch (e) {
    console.log(e instanceof Error ? e.stack : String(e));
    process.exit(1);
  }
  console.log('ok');
}
