// Generated TypeScript for tests/schemas/keys.qvs: the data of
// tests/keys/keys.json built with the generated builders gives the bytes
// `quarvelc -b` wrote. Its keys equal their defaults, which both write;
// the last ByColor is built without its key, which both leave out.
// Usage: node key_check.js KEYS_BINARY

import * as quarvel from 'quarvel-ts';
import * as K from './keys_generated.js';
import { expectEq, expectSameBytes, readBytes, run } from './check.js';

function build(): Uint8Array {
  const b = new quarvel.Builder(64);
  const u8 = K.Root.createU8Vector(b, [K.U8.createU8(b, 0, 1), K.U8.createU8(b, 255, 0)]);
  const u64 = K.Root.createU64Vector(b, [K.U64.createU64(b, 0n, 0)]);
  const i16 = K.Root.createI16Vector(b, [K.I16.createI16(b, 2, 0)]);
  const green = K.ByColor.createByColor(b, K.Color.Green, 3);
  K.ByColor.startByColor(b);
  K.ByColor.addTag(b, 4);
  const keyless = K.ByColor.endByColor(b);
  const colors = K.Root.createColorsVector(b, [green, keyless]);
  K.Root.finishRootBuffer(b, K.Root.createRoot(b, u8, 0, 0, u64, i16, colors, 0));
  return b.asUint8Array();
}

run(() => {
  const expected = readBytes(process.argv[2]);
  expectSameBytes(build(), expected, 'keys equal to their defaults');
  const root = K.Root.getRootAsRoot(new quarvel.ByteBuffer(expected));
  expectEq(root.colors(1).id(), K.Color.Green, 'an absent key reads as its default');
});
