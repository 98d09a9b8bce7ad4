// The little of node's API that bench.ts uses, so that it type-checks
// without node's own type package.
declare const process: {
  argv: string[];
  exitCode: number | undefined;
  hrtime: { bigint(): bigint };
};
declare const console: { log(...args: unknown[]): void };
declare module 'fs' {
  export function readFileSync(path: string): Uint8Array;
  export function readFileSync(path: string, encoding: 'utf8'): string;
}
declare module 'module' {
  export function createRequire(from: string): (id: string) => any;
}
declare module 'path' {
  export function resolve(...paths: string[]): string;
}
