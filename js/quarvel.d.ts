// TypeScript declarations of the runtime in quarvel.js (the package's
// require entry). Generated code reaches the same objects through the
// global name quarvel.

export declare namespace quarvel {
  /** An end-relative position in a buffer being built. */
  type Offset = number;

  /** What union accessors fill in: any generated table object. */
  interface Table {
    bb: ByteBuffer | null;
    bb_pos: number;
  }

  const SIZEOF_SHORT: number;
  const SIZEOF_INT: number;
  const FILE_IDENTIFIER_LENGTH: number;
  /** Buffers stay below this size, so every offset fits a signed 32 bits. */
  const MAX_BUFFER_SIZE: number;

  enum Encoding {
    UTF8_BYTES = 1,
    UTF16_STRING = 2,
  }

  /** A 64-bit integer as two signed 32-bit halves. */
  class Long {
    constructor(low: number, high: number);
    readonly low: number;
    readonly high: number;
    static readonly ZERO: Long;
    static create(low: number, high: number): Long;
    /** Any value in the signed or unsigned 64-bit range. */
    static fromBigInt(value: bigint): Long;
    /** The value, rounded beyond 2^53. */
    toFloat64(): number;
    toBigInt(unsigned?: boolean): bigint;
    equals(other: Long): boolean;
  }

  /** A view of a buffer; every access outside it throws a RangeError. */
  class ByteBuffer {
    constructor(bytes: Uint8Array);
    static allocate(byte_size: number): ByteBuffer;
    clear(): void;
    bytes(): Uint8Array;
    position(): number;
    setPosition(position: number): void;
    capacity(): number;
    readInt8(offset: number): number;
    readUint8(offset: number): number;
    readInt16(offset: number): number;
    readUint16(offset: number): number;
    readInt32(offset: number): number;
    readUint32(offset: number): number;
    readInt64(offset: number): Long;
    readUint64(offset: number): Long;
    readBigInt64(offset: number): bigint;
    readBigUint64(offset: number): bigint;
    readFloat32(offset: number): number;
    readFloat64(offset: number): number;
    writeInt8(offset: number, value: number): void;
    writeUint8(offset: number, value: number): void;
    writeInt16(offset: number, value: number): void;
    writeUint16(offset: number, value: number): void;
    writeInt32(offset: number, value: number): void;
    writeUint32(offset: number, value: number): void;
    writeInt64(offset: number, value: Long | bigint): void;
    writeUint64(offset: number, value: Long | bigint): void;
    /** The value is taken modulo 2^64. */
    writeBigInt64(offset: number, value: bigint): void;
    writeBigUint64(offset: number, value: bigint): void;
    writeFloat32(offset: number, value: number): void;
    writeFloat64(offset: number, value: number): void;
    __has_identifier(ident: string): boolean;
    __offset(bb_pos: number, vtable_offset: number): number;
    __indirect(offset: number): number;
    __union<T extends Table>(t: T, offset: number): T;
    __string(offset: number): string;
    __string(offset: number, opt_encoding: Encoding.UTF8_BYTES): Uint8Array;
    __string(offset: number, opt_encoding?: Encoding): string | Uint8Array;
    __vector(offset: number): number;
    __vector_len(offset: number): number;
    createLong(low: number, high: number): Long;
  }

  /** Builds one buffer back to front. */
  class Builder {
    constructor(opt_initial_size?: number);
    clear(): void;
    /** Write scalars even when equal to their default. */
    forceDefaults(force: boolean): void;
    /** The finished buffer, positioned at its start. */
    dataBuffer(): ByteBuffer;
    /** The bytes written so far. */
    asUint8Array(): Uint8Array;
    offset(): Offset;
    pad(byte_size: number): void;
    prep(size: number, additional_bytes: number): void;
    writeInt8(value: number): void;
    writeInt16(value: number): void;
    writeInt32(value: number): void;
    writeInt64(value: Long | bigint): void;
    writeFloat32(value: number): void;
    writeFloat64(value: number): void;
    addInt8(value: number): void;
    addInt16(value: number): void;
    addInt32(value: number): void;
    addInt64(value: Long | bigint): void;
    addFloat32(value: number): void;
    addFloat64(value: number): void;
    addOffset(offset: Offset): void;
    addFieldInt8(index: number, value: number, default_value: number): void;
    addFieldInt16(index: number, value: number, default_value: number): void;
    addFieldInt32(index: number, value: number, default_value: number): void;
    addFieldInt64(index: number, value: Long | bigint,
                  default_value: Long | bigint): void;
    addFieldFloat32(index: number, value: number, default_value: number): void;
    addFieldFloat64(index: number, value: number, default_value: number): void;
    addFieldOffset(index: number, value: Offset, default_value: Offset): void;
    addFieldStruct(index: number, value: Offset, default_value: Offset): void;
    /** The value just written is the field of slot index, whatever it is. */
    slot(index: number): void;
    startObject(num_fields: number): void;
    endObject(): Offset;
    /** Throws unless the table has the field (its vtable byte offset). */
    requiredField(table: Offset, field: number): void;
    startVector(elem_size: number, num_elems: number, alignment: number): void;
    endVector(): Offset;
    /** Text is written as UTF-8; bytes as they are. */
    createString(s: string | Uint8Array): Offset;
    finish(root_table: Offset, opt_file_identifier?: string,
           opt_size_prefix?: boolean): void;
    createLong(low: number, high: number): Long;
  }
}
