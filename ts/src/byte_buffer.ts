// The read side of a buffer: a view over its bytes that generated accessors
// read through. Every read is checked against the bounds of the bytes and
// fails with a RangeError outside them, so a damaged buffer that was not
// verified still cannot be read past its end or make a reader loop: every
// offset that is followed points forward. Tested by tests/ts_gen_test.cpp.

/** An object's position counted from the end of a buffer being built. */
export type Offset = number;

/** Bytes of a file identifier, at positions 4 to 7 of a buffer. */
export const FILE_IDENTIFIER_LENGTH = 4;
/** A buffer's size stays below this, so that every offset fits 31 bits. */
export const MAX_BUFFER_SIZE = 0x7fffffff;

// TextDecoder and TextEncoder are globals of every engine this runs on
// (browsers, node, deno), but their types live in the DOM library, which
// users of this package need not load.
interface Utf8Decoder {
  decode(input: Uint8Array): string;
}
interface Utf8Encoder {
  encode(input: string): Uint8Array;
}
declare const TextDecoder: { new (label?: string, options?: { ignoreBOM?: boolean }): Utf8Decoder };
declare const TextEncoder: { new (): Utf8Encoder };

let decoder: Utf8Decoder | null = null;
let encoder: Utf8Encoder | null = null;

/**
 * Invalid UTF-8 decodes to U+FFFD, as TextDecoder does; nothing throws. A
 * leading U+FEFF is text like any other, not a byte-order mark to drop.
 */
export function decodeUtf8(bytes: Uint8Array): string {
  if (decoder === null) decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  return decoder.decode(bytes);
}

export function encodeUtf8(text: string): Uint8Array {
  if (encoder === null) encoder = new TextEncoder();
  return encoder.encode(text);
}

/** The element types of the typed-array views of scalar vectors. */
export interface TypedArrayClass<T> {
  new (length: number): T;
  new (buffer: ArrayBufferLike, byteOffset: number, length: number): T;
  readonly BYTES_PER_ELEMENT: number;
}

// Short strings are decoded here: cheaper than a TextDecoder call.
const SHORT_STRING = 32;

// The well-formed UTF-8 of bytes[start, end) as text, or null for anything
// else (left to TextDecoder, which replaces what is malformed).
function decodeShortUtf8(bytes: Uint8Array, start: number, end: number): string | null {
  let text = '';
  for (let i = start; i < end;) {
    const c = bytes[i++];
    if (c < 0x80) {
      text += String.fromCharCode(c);
      continue;
    }
    let code: number, more: number, least: number;
    if (c >= 0xc2 && c < 0xe0) { code = c & 0x1f; more = 1; least = 0x80; }
    else if (c >= 0xe0 && c < 0xf0) { code = c & 0x0f; more = 2; least = 0x800; }
    else if (c >= 0xf0 && c < 0xf5) { code = c & 0x07; more = 3; least = 0x10000; }
    else return null;
    if (i + more > end) return null;
    for (; more > 0; more--) {
      const next = bytes[i++];
      if ((next & 0xc0) !== 0x80) return null;
      code = (code << 6) | (next & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return null;
    if (code < 0x10000) {
      text += String.fromCharCode(code);
    } else {
      code -= 0x10000;
      text += String.fromCharCode(0xd800 + (code >> 10), 0xdc00 + (code & 0x3ff));
    }
  }
  return text;
}

function outOfBounds(what: string, pos: number, size: number,
                     capacity: number): never {
  throw new RangeError('quarvel: ' + what + ' of ' + size + ' bytes at ' +
                       pos + ' lies outside a buffer of ' + capacity +
                       ' bytes');
}

export class ByteBuffer {
  readonly bytes: Uint8Array;
  private readonly view: DataView;
  private readonly size: number;

  constructor(bytes: Uint8Array) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.size = bytes.length;
  }

  capacity(): number {
    return this.bytes.length;
  }

  // DataView reads throw a RangeError of their own outside the view; these
  // checks only word it better and catch what DataView would accept (a
  // fractional or NaN position).
  private check(pos: number, size: number): void {
    if (!(pos >= 0 && pos + size <= this.size && pos === (pos | 0))) {
      outOfBounds('a read', pos, size, this.size);
    }
  }

  readInt8(pos: number): number { this.check(pos, 1); return this.view.getInt8(pos); }
  readUint8(pos: number): number { this.check(pos, 1); return this.view.getUint8(pos); }
  readBool(pos: number): boolean { this.check(pos, 1); return this.view.getUint8(pos) !== 0; }
  readInt16(pos: number): number { this.check(pos, 2); return this.view.getInt16(pos, true); }
  readUint16(pos: number): number { this.check(pos, 2); return this.view.getUint16(pos, true); }
  readInt32(pos: number): number { this.check(pos, 4); return this.view.getInt32(pos, true); }
  readUint32(pos: number): number { this.check(pos, 4); return this.view.getUint32(pos, true); }
  readInt64(pos: number): bigint { this.check(pos, 8); return this.view.getBigInt64(pos, true); }
  readUint64(pos: number): bigint { this.check(pos, 8); return this.view.getBigUint64(pos, true); }
  readFloat32(pos: number): number { this.check(pos, 4); return this.view.getFloat32(pos, true); }
  readFloat64(pos: number): number { this.check(pos, 8); return this.view.getFloat64(pos, true); }

  writeInt8(pos: number, v: number): void { this.check(pos, 1); this.view.setInt8(pos, v); }
  writeUint8(pos: number, v: number): void { this.check(pos, 1); this.view.setUint8(pos, v); }
  writeBool(pos: number, v: boolean): void { this.check(pos, 1); this.view.setUint8(pos, v ? 1 : 0); }
  writeInt16(pos: number, v: number): void { this.check(pos, 2); this.view.setInt16(pos, v, true); }
  writeUint16(pos: number, v: number): void { this.check(pos, 2); this.view.setUint16(pos, v, true); }
  writeInt32(pos: number, v: number): void { this.check(pos, 4); this.view.setInt32(pos, v, true); }
  writeUint32(pos: number, v: number): void { this.check(pos, 4); this.view.setUint32(pos, v, true); }
  writeInt64(pos: number, v: bigint): void { this.check(pos, 8); this.view.setBigInt64(pos, v, true); }
  writeUint64(pos: number, v: bigint): void { this.check(pos, 8); this.view.setBigUint64(pos, v, true); }
  writeFloat32(pos: number, v: number): void { this.check(pos, 4); this.view.setFloat32(pos, v, true); }
  writeFloat64(pos: number, v: number): void { this.check(pos, 8); this.view.setFloat64(pos, v, true); }

  /** The identifier at positions 4-7 equals ident. */
  hasIdentifier(ident: string): boolean {
    if (ident.length !== FILE_IDENTIFIER_LENGTH) {
      throw new RangeError('quarvel: a file identifier has ' +
                           FILE_IDENTIFIER_LENGTH + ' characters: "' +
                           ident + '"');
    }
    if (this.bytes.length < 4 + FILE_IDENTIFIER_LENGTH) return false;
    for (let i = 0; i < FILE_IDENTIFIER_LENGTH; i++) {
      if (ident.charCodeAt(i) !== this.bytes[4 + i]) return false;
    }
    return true;
  }

  /** The root table's position. */
  __root(): number {
    return this.__indirect(0);
  }

  /**
   * A table field's position relative to the table at pos, or 0 when the
   * field is absent (also when the table's vtable is shorter).
   */
  __offset(pos: number, field: number): number {
    // In line while every position is inside the buffer (field is a small
    // even constant of generated code); else the checked reads, which throw.
    const view = this.view, size = this.size;
    if (pos >= 0 && pos + 4 <= size && pos === (pos | 0)) {
      const vtable = pos - view.getInt32(pos, true);
      if (vtable >= 0 && vtable + 2 <= size) {
        if (!(field < view.getUint16(vtable, true))) return 0;
        if (vtable + field + 2 <= size) return view.getUint16(vtable + field, true);
      }
    }
    const vtable = pos - this.readInt32(pos);
    return field < this.readUint16(vtable) ? this.readUint16(vtable + field) : 0;
  }

  /**
   * The position the offset stored at pos refers to. Offsets point
   * forward; a zero one would refer to itself and is refused.
   */
  __indirect(pos: number): number {
    const size = this.size;
    if (pos >= 0 && pos + 4 <= size && pos === (pos | 0)) {
      const target = pos + this.view.getUint32(pos, true);
      if (target !== pos && target < size) return target;
    }
    const target = pos + this.readUint32(pos);
    if (target === pos || target >= this.size) {
      throw new RangeError('quarvel: the offset at ' + pos + ' refers to ' +
                           target + ', outside a buffer of ' +
                           this.bytes.length + ' bytes');
    }
    return target;
  }

  /** The text of the string whose offset is stored at pos. */
  __string(pos: number): string {
    const start = this.__indirect(pos) + 4;
    const length = this.readUint32(start - 4);
    const end = start + length;
    if (end >= this.bytes.length) outOfBounds('a string', start, length + 1, this.bytes.length);
    if (length <= SHORT_STRING) {
      const text = decodeShortUtf8(this.bytes, start, end);
      if (text !== null) return text;
    }
    return decodeUtf8(this.bytes.subarray(start, end));
  }

  /** The bytes of the string whose offset is stored at pos, not copied. */
  __stringBytes(pos: number): Uint8Array {
    const start = this.__indirect(pos) + 4;
    const length = this.readUint32(start - 4);
    if (start + length >= this.bytes.length) {
      outOfBounds('a string', start, length + 1, this.bytes.length);
    }
    return this.bytes.subarray(start, start + length);
  }

  /** The element count of the vector in field of the table at pos; 0 when absent. */
  __vectorLength(pos: number, field: number): number {
    const o = this.__offset(pos, field);
    return o === 0 ? 0 : this.readUint32(this.__indirect(pos + o));
  }

  /**
   * The position of element index (of elementSize bytes) of the vector in
   * field of the table at pos. An absent vector has no elements.
   */
  __element(pos: number, field: number, index: number, elementSize: number): number {
    const o = this.__offset(pos, field);
    const vector = o === 0 ? 0 : this.__indirect(pos + o);
    const length = o === 0 ? 0 : vector + 4 <= this.size ? this.view.getUint32(vector, true)
                                                         : this.readUint32(vector);
    if (!(index >= 0 && index < length && index === (index | 0))) {
      throw new RangeError('quarvel: index ' + index + ' is outside a vector of ' +
                           length + ' elements');
    }
    return vector + 4 + index * elementSize;
  }

  /** The vector in field of the table at pos as raw bytes, or null when absent. */
  __vectorBytes(pos: number, field: number, elementSize: number): Uint8Array | null {
    const o = this.__offset(pos, field);
    if (o === 0) return null;
    const start = this.__indirect(pos + o) + 4;
    const size = this.readUint32(start - 4) * elementSize;
    if (start + size > this.bytes.length) outOfBounds('a vector', start, size, this.bytes.length);
    return this.bytes.subarray(start, start + size);
  }

  /**
   * A typed-array view of a scalar vector, or null when absent. A vector
   * that is not aligned for the element type in memory is copied.
   */
  __typedArray<T>(pos: number, field: number, type: TypedArrayClass<T>): T | null {
    const bytes = this.__vectorBytes(pos, field, type.BYTES_PER_ELEMENT);
    if (bytes === null) return null;
    const count = bytes.length / type.BYTES_PER_ELEMENT;
    if (bytes.byteOffset % type.BYTES_PER_ELEMENT !== 0) {
      return new type(bytes.slice().buffer, 0, count);
    }
    return new type(bytes.buffer, bytes.byteOffset, count);
  }
}
