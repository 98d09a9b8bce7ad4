// The little of node's API that the checks use, so that they type-check
// without node's own type package.
declare const process: { argv: string[]; exit(code?: number): never };
declare const console: { log(...args: unknown[]): void };
declare module 'fs' {
  export function readFileSync(path: string): Uint8Array;
}
