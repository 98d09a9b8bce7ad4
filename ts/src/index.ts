// The TypeScript runtime of Quarvel buffers: ByteBuffer reads, Builder
// writes, Verifier checks untrusted bytes. Generated code imports this
// module as a whole.

export { ByteBuffer, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE, decodeUtf8, encodeUtf8 } from './byte_buffer.js';
export type { Offset, TypedArrayClass } from './byte_buffer.js';
export { Struct, Table } from './accessor.js';
export { Builder, BuilderError } from './builder.js';
export { Verifier } from './verifier.js';
export type { TableVerifier, UnionVerifier, VerifierOptions } from './verifier.js';
