// The write side: Builder writes a buffer back to front, children before
// the tables that refer to them, with the same algorithm as every other
// runtime of this project, so that equal calls give equal bytes. Offsets it
// hands out count from the end of the buffer and stay valid as it grows.
// Tested by tests/ts_gen_test.cpp.

import { ByteBuffer, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE, Offset, encodeUtf8 } from './byte_buffer.js';

/** Misuse of a builder (a caller's fault, not the data's). */
export class BuilderError extends Error {
  constructor(message: string) {
    super('quarvel: ' + message);
    this.name = 'BuilderError';
  }
}

// Short strings are encoded here: cheaper than a TextEncoder call.
const SHORT_STRING = 32;

export class Builder {
  private bytes: Uint8Array;
  private view: DataView;
  // Bytes in use run from space to the end of the store.
  private space: number;
  private minalign = 1;
  // Positions (end-relative) of the fields of the table being built, by
  // field index; 0 where absent.
  private fields: number[] = [];
  private numFields = 0;
  private tableStart = 0;
  private nested = false;
  private finished = false;
  private forceDefaults_ = false;
  // End-relative positions of every vtable written since the last clear.
  private vtables: number[] = [];
  private vectorCount = 0;
  private sharedStrings: Map<string, Offset> | null = null;

  constructor(initialSize = 1024) {
    const size = Math.max(8, Math.ceil(initialSize / 8) * 8);
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
    this.space = size;
  }

  /** Forgets everything written; the store keeps its capacity. */
  clear(): void {
    this.space = this.bytes.length;
    this.minalign = 1;
    this.fields = [];
    this.numFields = 0;
    this.nested = false;
    this.finished = false;
    this.vtables = [];
    this.sharedStrings = null;
  }

  /** While true, scalar fields equal to their default are written too. */
  forceDefaults(force: boolean): void {
    this.forceDefaults_ = force;
  }

  /** Bytes written so far: the end-relative position of the last one. */
  offset(): Offset {
    return this.bytes.length - this.space;
  }

  /** The finished buffer's bytes (a view into the store, not a copy). */
  asUint8Array(): Uint8Array {
    if (!this.finished) throw new BuilderError('the buffer is not finished');
    return this.bytes.subarray(this.space);
  }

  /** The finished buffer, ready to read. */
  dataBuffer(): ByteBuffer {
    return new ByteBuffer(this.asUint8Array());
  }

  private grow(needed: number): void {
    const used = this.offset();
    let size = this.bytes.length * 2;
    while (size - used < needed) size *= 2;
    if (size > MAX_BUFFER_SIZE) {
      if (used + needed >= MAX_BUFFER_SIZE) {
        throw new BuilderError('a buffer must stay below ' + MAX_BUFFER_SIZE + ' bytes');
      }
      size = (used + needed + 7) & ~7;
    }
    const bytes = new Uint8Array(size);
    bytes.set(this.bytes.subarray(this.space), size - used);
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer);
    this.space = size - used;
  }

  private makeSpace(len: number): number {
    if (len > this.space) this.grow(len);
    this.space -= len;
    return this.space;
  }

  /** Writes n zero bytes. */
  pad(n: number): void {
    // A fresh or cleared store is zero where nothing was written yet, but
    // a reused one is not.
    const at = this.makeSpace(n);
    this.bytes.fill(0, at, at + n);
  }

  /** Pads so that the size becomes a multiple of size; raises the buffer's alignment. */
  align(size: number): void {
    if (size > this.minalign) this.minalign = size;
    const n = -this.offset() & (size - 1);
    if (n !== 0) this.pad(n);
  }

  /** Pads so that after len more bytes the size is a multiple of alignment. */
  preAlign(len: number, alignment: number): void {
    const n = -(this.offset() + len) & (alignment - 1);
    if (n !== 0) this.pad(n);
  }

  /** Prepares for additionalBytes followed by a value of size bytes. */
  prep(size: number, additionalBytes: number): void {
    if (size > this.minalign) this.minalign = size;
    this.preAlign(additionalBytes, size);
  }

  // makeSpace may replace the store: this.view is read after it.
  writeInt8(v: number): void { const at = this.makeSpace(1); this.view.setInt8(at, v); }
  writeUint8(v: number): void { const at = this.makeSpace(1); this.view.setUint8(at, v); }
  writeBool(v: boolean): void { const at = this.makeSpace(1); this.view.setUint8(at, v ? 1 : 0); }
  writeInt16(v: number): void { const at = this.makeSpace(2); this.view.setInt16(at, v, true); }
  writeUint16(v: number): void { const at = this.makeSpace(2); this.view.setUint16(at, v, true); }
  writeInt32(v: number): void { const at = this.makeSpace(4); this.view.setInt32(at, v, true); }
  writeUint32(v: number): void { const at = this.makeSpace(4); this.view.setUint32(at, v, true); }
  writeInt64(v: bigint): void { const at = this.makeSpace(8); this.view.setBigInt64(at, v, true); }
  writeUint64(v: bigint): void { const at = this.makeSpace(8); this.view.setBigUint64(at, v, true); }
  writeFloat32(v: number): void { const at = this.makeSpace(4); this.view.setFloat32(at, v, true); }
  writeFloat64(v: number): void { const at = this.makeSpace(8); this.view.setFloat64(at, v, true); }

  // Aligned writes: vector elements and table fields.
  addInt8(v: number): void { this.writeInt8(v); }
  addUint8(v: number): void { this.writeUint8(v); }
  addBool(v: boolean): void { this.writeBool(v); }
  addInt16(v: number): void { this.align(2); this.writeInt16(v); }
  addUint16(v: number): void { this.align(2); this.writeUint16(v); }
  addInt32(v: number): void { this.align(4); this.writeInt32(v); }
  addUint32(v: number): void { this.align(4); this.writeUint32(v); }
  addInt64(v: bigint): void { this.align(8); this.writeInt64(v); }
  addUint64(v: bigint): void { this.align(8); this.writeUint64(v); }
  addFloat32(v: number): void { this.align(4); this.writeFloat32(v); }
  addFloat64(v: number): void { this.align(8); this.writeFloat64(v); }
  /** Writes a reference to an object written earlier (a vector element). */
  addOffset(target: Offset): void { this.align(4); this.writeUint32(this.referTo(target)); }

  // The value a uoffset written next must hold to reach target.
  private referTo(target: Offset): number {
    this.align(4);
    if (!(target > 0 && target <= this.offset())) {
      throw new BuilderError('offset ' + target + ' refers to nothing written before');
    }
    return this.offset() - target + 4;
  }

  private track(index: number): void {
    if (!this.nested || index < 0 || index >= this.numFields) {
      throw new BuilderError('field ' + index + ' is outside the table being built');
    }
    if (this.fields[index] !== 0) {
      throw new BuilderError('field ' + index + ' was added twice');
    }
    this.fields[index] = this.offset();
  }

  /** The value just written is field i, whatever it is (as a key is). */
  slot(i: number): void { this.track(i); }

  // Table fields by index; a scalar equal to its default is left out (NaN
  // never equals it, so it is always written).
  addFieldInt8(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addInt8(v); this.track(i); } }
  addFieldUint8(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addUint8(v); this.track(i); } }
  addFieldBool(i: number, v: boolean, d: boolean): void { if (v !== d || this.forceDefaults_) { this.addBool(v); this.track(i); } }
  addFieldInt16(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addInt16(v); this.track(i); } }
  addFieldUint16(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addUint16(v); this.track(i); } }
  addFieldInt32(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addInt32(v); this.track(i); } }
  addFieldUint32(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addUint32(v); this.track(i); } }
  addFieldInt64(i: number, v: bigint, d: bigint): void { if (v !== d || this.forceDefaults_) { this.addInt64(v); this.track(i); } }
  addFieldUint64(i: number, v: bigint, d: bigint): void { if (v !== d || this.forceDefaults_) { this.addUint64(v); this.track(i); } }
  addFieldFloat32(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addFloat32(v); this.track(i); } }
  addFieldFloat64(i: number, v: number, d: number): void { if (v !== d || this.forceDefaults_) { this.addFloat64(v); this.track(i); } }

  /** A string, vector, table or union value; 0 adds nothing. */
  addFieldOffset(i: number, target: Offset): void {
    if (target === 0) return;
    this.addOffset(target);
    this.track(i);
  }

  /** A struct written just before; 0 adds nothing. */
  addFieldStruct(i: number, struct: Offset): void {
    if (struct === 0) return;
    if (struct !== this.offset()) {
      throw new BuilderError('a struct field must be written right before it is added');
    }
    this.track(i);
  }

  private notNested(): void {
    if (this.nested) throw new BuilderError('a table or vector is still being built');
  }

  /** Starts a table of numFields field slots (deprecated ones included). */
  startObject(numFields: number): void {
    this.notNested();
    if (this.fields.length < numFields) this.fields = new Array<number>(numFields);
    this.fields.fill(0, 0, numFields);
    this.numFields = numFields;
    this.tableStart = this.offset();
    this.nested = true;
  }

  /** Ends the table: writes its vtable, or shares an equal one. */
  endObject(): Offset {
    if (!this.nested) throw new BuilderError('endObject without startObject');
    this.addInt32(0);
    const table = this.offset();
    const objectSize = table - this.tableStart;
    if (objectSize >= 0x10000) {
      throw new BuilderError('a table holds at most 65535 bytes inline');
    }
    for (let i = this.numFields - 1; i >= 0; i--) {
      this.addUint16(this.fields[i] !== 0 ? table - this.fields[i] : 0);
    }
    this.addUint16(objectSize);
    this.addUint16(4 + 2 * this.numFields);
    const vtable = this.findVtable();
    if (vtable !== this.offset()) {
      this.space = this.bytes.length - table;
    } else {
      this.vtables.push(vtable);
    }
    this.view.setInt32(this.bytes.length - table, vtable - table, true);
    this.nested = false;
    return table;
  }

  // The first vtable written earlier that equals the one just written, else
  // the new one's position.
  private findVtable(): Offset {
    const fresh = this.space;
    const size = this.view.getUint16(fresh, true);
    for (const old of this.vtables) {
      const at = this.bytes.length - old;
      if (this.view.getUint16(at, true) !== size) continue;
      let same = true;
      for (let k = 2; k < size && same; k += 2) {
        same = this.view.getUint16(at + k, true) === this.view.getUint16(fresh + k, true);
      }
      if (same) return old;
    }
    return this.offset();
  }

  /** Fails unless the table has the field (given by its vtable position). */
  requiredField(table: Offset, field: number): void {
    const at = this.bytes.length - table;
    const vtable = at - this.view.getInt32(at, true);
    if (this.view.getUint16(vtable + field, true) === 0) {
      throw new BuilderError('required field ' + field + ' is missing');
    }
  }

  /** Starts a vector of count elements of elemSize bytes, aligned to alignment. */
  startVector(elemSize: number, count: number, alignment: number): void {
    this.notNested();
    this.nested = true;
    this.vectorCount = count;
    this.preAlign(elemSize * count, 4);
    this.preAlign(elemSize * count, alignment);
  }

  endVector(): Offset {
    if (!this.nested) throw new BuilderError('endVector without startVector');
    this.nested = false;
    this.addUint32(this.vectorCount);
    return this.offset();
  }

  /**
   * A string of text (UTF-8 encoded; a lone surrogate becomes U+FFFD, as
   * TextEncoder has it) or of raw bytes.
   */
  createString(s: string | Uint8Array): Offset {
    this.notNested();
    if (typeof s === 'string' && s.length <= SHORT_STRING) return this.createShortString(s);
    const bytes = typeof s === 'string' ? encodeUtf8(s) : s;
    this.preAlign(bytes.length + 1, 4);
    this.writeUint8(0);
    const at = this.makeSpace(bytes.length);  // may replace this.bytes
    this.bytes.set(bytes, at);
    this.addUint32(bytes.length);
    return this.offset();
  }

  // Encoded in place: cheaper than a TextEncoder call and a copy.
  private createShortString(s: string): Offset {
    let length = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c < 0x80) length += 1;
      else if (c < 0x800) length += 2;
      else if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.length &&
               (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00) { length += 4; i++; }
      else length += 3;
    }
    this.preAlign(length + 1, 4);
    this.writeUint8(0);
    let at = this.makeSpace(length);
    const bytes = this.bytes;  // after makeSpace, which may replace it
    for (let i = 0; i < s.length; i++) {
      let c = s.charCodeAt(i);
      if (c >= 0xd800 && c < 0xe000) {
        const next = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
        if (c < 0xdc00 && (next & 0xfc00) === 0xdc00) {
          c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
          i++;
        } else {
          c = 0xfffd;
        }
      }
      if (c < 0x80) {
        bytes[at++] = c;
      } else if (c < 0x800) {
        bytes[at++] = 0xc0 | (c >> 6);
        bytes[at++] = 0x80 | (c & 0x3f);
      } else if (c < 0x10000) {
        bytes[at++] = 0xe0 | (c >> 12);
        bytes[at++] = 0x80 | ((c >> 6) & 0x3f);
        bytes[at++] = 0x80 | (c & 0x3f);
      } else {
        bytes[at++] = 0xf0 | (c >> 18);
        bytes[at++] = 0x80 | ((c >> 12) & 0x3f);
        bytes[at++] = 0x80 | ((c >> 6) & 0x3f);
        bytes[at++] = 0x80 | (c & 0x3f);
      }
    }
    this.addUint32(length);
    return this.offset();
  }

  /** Like createString, but an equal text written before is reused. */
  createSharedString(s: string): Offset {
    if (this.sharedStrings === null) this.sharedStrings = new Map();
    const known = this.sharedStrings.get(s);
    if (known !== undefined) return known;
    const offset = this.createString(s);
    this.sharedStrings.set(s, offset);
    return offset;
  }

  /** Completes the buffer with its root table and optional identifier. */
  finish(root: Offset, identifier?: string, sizePrefix = false): void {
    this.notNested();
    const extra = (identifier !== undefined ? FILE_IDENTIFIER_LENGTH : 0) + (sizePrefix ? 4 : 0);
    this.prep(this.minalign, 4 + extra);
    if (identifier !== undefined) {
      if (identifier.length !== FILE_IDENTIFIER_LENGTH) {
        throw new BuilderError('a file identifier has ' + FILE_IDENTIFIER_LENGTH +
                               ' characters: "' + identifier + '"');
      }
      for (let i = FILE_IDENTIFIER_LENGTH - 1; i >= 0; i--) {
        this.writeUint8(identifier.charCodeAt(i));
      }
    }
    this.addOffset(root);
    if (sizePrefix) this.addUint32(this.offset());
    this.finished = true;
  }
}
