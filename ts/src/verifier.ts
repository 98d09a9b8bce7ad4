// Verifier checks that an untrusted buffer can be read before anything
// reads it: every object in bounds, offsets pointing forward, strings
// terminated, the root table aligned, union types known, and the nesting
// depth and the number of tables within limits (so that verification ends
// quickly on any input). Generated code calls one method per field.
// Tested by tests/ts_gen_test.cpp.

import { ByteBuffer, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE } from './byte_buffer.js';

export interface VerifierOptions {
  /** Tables nested deeper than this fail (default 64). */
  maxDepth?: number;
  /** Buffers with more tables than this fail (default 1000000). */
  maxTables?: number;
}

/** Verifies the table at pos, generated for each table type. */
export type TableVerifier = (v: Verifier, pos: number) => boolean;
/** Verifies the member of union type type at pos. */
export type UnionVerifier = (v: Verifier, type: number, pos: number) => boolean;

export class Verifier {
  readonly bb: ByteBuffer;
  private readonly size: number;
  private readonly maxDepth: number;
  private readonly maxTables: number;
  private depth = 0;
  private tables = 0;

  constructor(bytes: Uint8Array | ByteBuffer, options: VerifierOptions = {}) {
    this.bb = bytes instanceof ByteBuffer ? bytes : new ByteBuffer(bytes);
    this.size = this.bb.capacity();
    this.maxDepth = options.maxDepth ?? 64;
    this.maxTables = options.maxTables ?? 1000000;
  }

  /** Tables seen so far. */
  tableCount(): number {
    return this.tables;
  }

  private inBounds(pos: number, len: number): boolean {
    return pos >= 0 && len >= 0 && pos + len <= this.size;
  }

  // The target of the offset stored at pos, or -1 when it is out of bounds
  // or refers to itself.
  private target(pos: number): number {
    if (!this.inBounds(pos, 4)) return -1;
    const offset = this.bb.readUint32(pos);
    return offset !== 0 && pos + offset < this.size ? pos + offset : -1;
  }

  // The value position of field in the table at pos, 0 when absent.
  private field(pos: number, field: number): number {
    const o = this.bb.__offset(pos, field);
    return o === 0 ? 0 : pos + o;
  }

  /**
   * The whole buffer, from its root offset down through verifyRoot. A
   * finished buffer's size is a multiple of 4 (of its largest alignment):
   * any other size is a cut one, even when only padding went missing.
   */
  buffer(identifier: string | null, verifyRoot: TableVerifier): boolean {
    if (this.size >= MAX_BUFFER_SIZE || this.size % 4 !== 0) return false;
    if (identifier !== null &&
        (this.size < 4 + FILE_IDENTIFIER_LENGTH || !this.bb.hasIdentifier(identifier))) {
      return false;
    }
    const root = this.target(0);
    return root > 0 && root % 4 === 0 && verifyRoot(this, root);
  }

  /** The table's vtable offset and vtable; counts the table. */
  tableStart(pos: number): boolean {
    if (!this.inBounds(pos, 4)) return false;
    const vtable = pos - this.bb.readInt32(pos);
    this.depth++;
    this.tables++;
    if (this.depth > this.maxDepth || this.tables > this.maxTables) return false;
    if (!this.inBounds(vtable, 4)) return false;
    const vsize = this.bb.readUint16(vtable);
    const tsize = this.bb.readUint16(vtable + 2);
    return vsize % 2 === 0 && vsize >= 4 && this.inBounds(vtable, vsize) &&
        this.inBounds(pos, tsize);
  }

  /** Closes what tableStart opened. */
  endTable(): boolean {
    this.depth--;
    return true;
  }

  /** A scalar or struct field of size bytes. */
  scalar(pos: number, field: number, size: number): boolean {
    const at = this.field(pos, field);
    return at === 0 || this.inBounds(at, size);
  }

  /** A field that must be present (checked besides its value). */
  required(pos: number, field: number): boolean {
    return this.field(pos, field) !== 0;
  }

  private vectorAt(at: number, elemSize: number): number {
    const vector = this.target(at);
    if (vector < 0 || !this.inBounds(vector, 4)) return -1;
    const count = this.bb.readUint32(vector);
    if (count >= MAX_BUFFER_SIZE / elemSize) return -1;
    return this.inBounds(vector + 4, count * elemSize) ? vector : -1;
  }

  private stringAt(at: number): boolean {
    const s = this.vectorAt(at, 1);
    if (s < 0) return false;
    const end = s + 4 + this.bb.readUint32(s);
    return this.inBounds(end, 1) && this.bb.bytes[end] === 0;
  }

  string(pos: number, field: number): boolean {
    const at = this.field(pos, field);
    return at === 0 || this.stringAt(at);
  }

  vector(pos: number, field: number, elemSize: number): boolean {
    const at = this.field(pos, field);
    return at === 0 || this.vectorAt(at, elemSize) >= 0;
  }

  vectorOfStrings(pos: number, field: number): boolean {
    const at = this.field(pos, field);
    if (at === 0) return true;
    const vector = this.vectorAt(at, 4);
    if (vector < 0) return false;
    const count = this.bb.readUint32(vector);
    for (let i = 0; i < count; i++) {
      if (!this.stringAt(vector + 4 + 4 * i)) return false;
    }
    return true;
  }

  vectorOfTables(pos: number, field: number, verify: TableVerifier): boolean {
    const at = this.field(pos, field);
    if (at === 0) return true;
    const vector = this.vectorAt(at, 4);
    if (vector < 0) return false;
    const count = this.bb.readUint32(vector);
    for (let i = 0; i < count; i++) {
      const table = this.target(vector + 4 + 4 * i);
      if (table < 0 || !verify(this, table)) return false;
    }
    return true;
  }

  table(pos: number, field: number, verify: TableVerifier): boolean {
    const at = this.field(pos, field);
    if (at === 0) return true;
    const table = this.target(at);
    return table >= 0 && verify(this, table);
  }

  /** A union: its type (a ubyte field) and the member table it names. */
  union(pos: number, typeField: number, valueField: number, verify: UnionVerifier): boolean {
    const typeAt = this.field(pos, typeField);
    if (typeAt !== 0 && !this.inBounds(typeAt, 1)) return false;
    const type = typeAt === 0 ? 0 : this.bb.readUint8(typeAt);
    const at = this.field(pos, valueField);
    if (at === 0 || type === 0) return true;
    const table = this.target(at);
    return table >= 0 && verify(this, type, table);
  }

  /**
   * A ubyte vector holding a whole buffer of its own, verified with the
   * limits that are left, so that nesting cannot multiply them.
   */
  nested(pos: number, field: number, verifyRoot: TableVerifier): boolean {
    const at = this.field(pos, field);
    if (at === 0) return true;
    const vector = this.vectorAt(at, 1);
    if (vector < 0) return false;
    const start = vector + 4;
    const bytes = this.bb.bytes.subarray(start, start + this.bb.readUint32(vector));
    const inner = new Verifier(bytes, {
      maxDepth: this.maxDepth - this.depth,
      maxTables: this.maxTables - this.tables,
    });
    const ok = inner.buffer(null, verifyRoot);
    this.tables += inner.tables;
    return ok && this.tables <= this.maxTables;
  }
}
