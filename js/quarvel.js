// The JavaScript runtime of Quarvel buffers, used by the code that
// `quarvelc -s` generates: quarvel.ByteBuffer (bounds-checked reads and
// writes, plus the table helpers generated readers call), quarvel.Builder
// (writes back to front, byte for byte what the C++ builder writes: same
// alignment, padding, vtable layout and vtable sharing), and quarvel.Long
// for 64-bit values (every 64-bit write also takes a bigint, and
// readBigInt64 / readBigUint64 read one). Standard library only.
//
// In Node.js: global.quarvel = require('quarvel').quarvel; (the package in
// this directory; quarvel.mjs is its ES-module entry, quarvel.d.ts its
// TypeScript declarations) generated files refer to the global name.

/** @const */
var quarvel = {};

/**
 * An end-relative position in a buffer being built.
 * @typedef {number}
 */
quarvel.Offset;

/**
 * What union accessors fill in: any generated table object.
 * @typedef {{bb: quarvel.ByteBuffer, bb_pos: number}}
 */
quarvel.Table;

quarvel.SIZEOF_SHORT = 2;
quarvel.SIZEOF_INT = 4;
quarvel.FILE_IDENTIFIER_LENGTH = 4;
// Buffers must stay below this size so every offset fits a signed 32 bits.
quarvel.MAX_BUFFER_SIZE = 0x7fffffff;

/** @enum {number} */
quarvel.Encoding = {
  UTF8_BYTES: 1,
  UTF16_STRING: 2
};

// ---- Long ----

/**
 * A 64-bit integer as two signed 32-bit halves; JavaScript numbers cannot
 * hold every 64-bit value exactly.
 * @constructor
 * @param {number} low
 * @param {number} high
 */
quarvel.Long = function(low, high) {
  /** @const {number} */
  this.low = low | 0;
  /** @const {number} */
  this.high = high | 0;
};

/**
 * @param {number} low
 * @param {number} high
 * @returns {quarvel.Long}
 */
quarvel.Long.create = function(low, high) {
  return low == 0 && high == 0 ? quarvel.Long.ZERO
                               : new quarvel.Long(low, high);
};

/**
 * @param {bigint} value any value in the signed or unsigned 64-bit range
 * @returns {quarvel.Long}
 */
quarvel.Long.fromBigInt = function(value) {
  var bits = BigInt.asUintN(64, BigInt(value));
  return quarvel.Long.create(Number(BigInt.asIntN(32, bits)),
                             Number(BigInt.asIntN(32, bits >> 32n)));
};

/**
 * What every 64-bit write takes: a Long, or a bigint converted to one.
 * @param {quarvel.Long|bigint} value
 * @returns {quarvel.Long}
 */
quarvel.Long.from_ = function(value) {
  return typeof value === 'bigint' ? quarvel.Long.fromBigInt(value) : value;
};

/** @returns {number} the value, rounded beyond 2^53 */
quarvel.Long.prototype.toFloat64 = function() {
  return (this.low >>> 0) + this.high * 0x100000000;
};

/**
 * @param {boolean=} unsigned read the bits as an unsigned value
 * @returns {bigint}
 */
quarvel.Long.prototype.toBigInt = function(unsigned) {
  var bits = (BigInt(this.high >>> 0) << 32n) | BigInt(this.low >>> 0);
  return unsigned ? bits : BigInt.asIntN(64, bits);
};

/**
 * @param {quarvel.Long} other
 * @returns {boolean}
 */
quarvel.Long.prototype.equals = function(other) {
  return this.low == other.low && this.high == other.high;
};

/** @const {quarvel.Long} */
quarvel.Long.ZERO = new quarvel.Long(0, 0);

// ---- ByteBuffer ----

/**
 * A view of a buffer. Every access is checked against its bounds and
 * throws a RangeError outside them, so a corrupt buffer fails loudly.
 * @constructor
 * @param {Uint8Array} bytes
 */
quarvel.ByteBuffer = function(bytes) {
  this.bytes_ = bytes;
  this.view_ = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  this.position_ = 0;
};

/**
 * @param {number} byte_size
 * @returns {quarvel.ByteBuffer}
 */
quarvel.ByteBuffer.allocate = function(byte_size) {
  return new quarvel.ByteBuffer(new Uint8Array(byte_size));
};

quarvel.ByteBuffer.prototype.clear = function() {
  this.position_ = 0;
};

/** @returns {Uint8Array} */
quarvel.ByteBuffer.prototype.bytes = function() {
  return this.bytes_;
};

/** @returns {number} */
quarvel.ByteBuffer.prototype.position = function() {
  return this.position_;
};

/** @param {number} position */
quarvel.ByteBuffer.prototype.setPosition = function(position) {
  this.position_ = position;
};

/** @returns {number} */
quarvel.ByteBuffer.prototype.capacity = function() {
  return this.bytes_.length;
};

/**
 * Throws unless size bytes at offset lie inside the buffer.
 * @param {number} offset
 * @param {number} size
 */
quarvel.ByteBuffer.prototype.check_ = function(offset, size) {
  // Positions inside a buffer are below 2^31, where x | 0 is x for integers.
  if (!(offset >= 0 && offset + size <= this.bytes_.length &&
        (offset | 0) === offset)) {
    throw new RangeError('quarvel: access of ' + size + ' bytes at ' +
                         offset + ' outside a buffer of ' +
                         this.bytes_.length + ' bytes');
  }
};

quarvel.ByteBuffer.prototype.readInt8 = function(offset) {
  this.check_(offset, 1);
  return this.view_.getInt8(offset);
};

quarvel.ByteBuffer.prototype.readUint8 = function(offset) {
  this.check_(offset, 1);
  return this.view_.getUint8(offset);
};

quarvel.ByteBuffer.prototype.readInt16 = function(offset) {
  this.check_(offset, 2);
  return this.view_.getInt16(offset, true);
};

quarvel.ByteBuffer.prototype.readUint16 = function(offset) {
  this.check_(offset, 2);
  return this.view_.getUint16(offset, true);
};

quarvel.ByteBuffer.prototype.readInt32 = function(offset) {
  this.check_(offset, 4);
  return this.view_.getInt32(offset, true);
};

quarvel.ByteBuffer.prototype.readUint32 = function(offset) {
  this.check_(offset, 4);
  return this.view_.getUint32(offset, true);
};

quarvel.ByteBuffer.prototype.readInt64 = function(offset) {
  return this.createLong(this.readInt32(offset), this.readInt32(offset + 4));
};

quarvel.ByteBuffer.prototype.readUint64 = function(offset) {
  return this.readInt64(offset);
};

/**
 * @param {number} offset
 * @returns {bigint}
 */
quarvel.ByteBuffer.prototype.readBigInt64 = function(offset) {
  this.check_(offset, 8);
  return this.view_.getBigInt64(offset, true);
};

/**
 * @param {number} offset
 * @returns {bigint}
 */
quarvel.ByteBuffer.prototype.readBigUint64 = function(offset) {
  this.check_(offset, 8);
  return this.view_.getBigUint64(offset, true);
};

quarvel.ByteBuffer.prototype.readFloat32 = function(offset) {
  this.check_(offset, 4);
  return this.view_.getFloat32(offset, true);
};

quarvel.ByteBuffer.prototype.readFloat64 = function(offset) {
  this.check_(offset, 8);
  return this.view_.getFloat64(offset, true);
};

quarvel.ByteBuffer.prototype.writeInt8 = function(offset, value) {
  this.check_(offset, 1);
  this.view_.setInt8(offset, value);
};

quarvel.ByteBuffer.prototype.writeUint8 = function(offset, value) {
  this.check_(offset, 1);
  this.view_.setUint8(offset, value);
};

quarvel.ByteBuffer.prototype.writeInt16 = function(offset, value) {
  this.check_(offset, 2);
  this.view_.setInt16(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeUint16 = function(offset, value) {
  this.check_(offset, 2);
  this.view_.setUint16(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeInt32 = function(offset, value) {
  this.check_(offset, 4);
  this.view_.setInt32(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeUint32 = function(offset, value) {
  this.check_(offset, 4);
  this.view_.setUint32(offset, value, true);
};

/**
 * @param {number} offset
 * @param {quarvel.Long|bigint} value
 */
quarvel.ByteBuffer.prototype.writeInt64 = function(offset, value) {
  this.check_(offset, 8);
  value = quarvel.Long.from_(value);
  this.view_.setInt32(offset, value.low, true);
  this.view_.setInt32(offset + 4, value.high, true);
};

quarvel.ByteBuffer.prototype.writeUint64 = function(offset, value) {
  this.writeInt64(offset, value);
};

/**
 * @param {number} offset
 * @param {bigint} value taken modulo 2^64
 */
quarvel.ByteBuffer.prototype.writeBigInt64 = function(offset, value) {
  this.check_(offset, 8);
  this.view_.setBigInt64(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeBigUint64 = function(offset, value) {
  this.check_(offset, 8);
  this.view_.setBigUint64(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeFloat32 = function(offset, value) {
  this.check_(offset, 4);
  this.view_.setFloat32(offset, value, true);
};

quarvel.ByteBuffer.prototype.writeFloat64 = function(offset, value) {
  this.check_(offset, 8);
  this.view_.setFloat64(offset, value, true);
};

/**
 * The buffer's file identifier is ident (4 characters).
 * @param {string} ident
 * @returns {boolean}
 */
quarvel.ByteBuffer.prototype.__has_identifier = function(ident) {
  if (ident.length != quarvel.FILE_IDENTIFIER_LENGTH) {
    throw new Error('quarvel: file identifier must be 4 characters long');
  }
  var start = this.position_ + quarvel.SIZEOF_INT;
  if (start + quarvel.FILE_IDENTIFIER_LENGTH > this.bytes_.length) {
    return false;
  }
  for (var i = 0; i < quarvel.FILE_IDENTIFIER_LENGTH; i++) {
    if (ident.charCodeAt(i) != this.readUint8(start + i)) return false;
  }
  return true;
};

/**
 * The position of a table field's value relative to the table, or 0 when
 * the field is absent (also when the table's vtable is shorter).
 * @param {number} bb_pos the table
 * @param {number} vtable_offset the field's vtable byte offset
 * @returns {number}
 */
quarvel.ByteBuffer.prototype.__offset = function(bb_pos, vtable_offset) {
  // In line while every position is inside the buffer; else the checked
  // reads, which throw.
  var n = this.bytes_.length;
  if (bb_pos >= 0 && bb_pos + 4 <= n && (bb_pos | 0) === bb_pos) {
    var vtable = bb_pos - this.view_.getInt32(bb_pos, true);
    if (vtable >= 0 && vtable + 2 <= n) {
      if (!(vtable_offset < this.view_.getUint16(vtable, true))) return 0;
      var at = vtable + vtable_offset;
      if (at >= 0 && at + 2 <= n && (at | 0) === at) {
        return this.view_.getUint16(at, true);
      }
    }
  }
  var vt = bb_pos - this.readInt32(bb_pos);
  return vtable_offset < this.readUint16(vt) ? this.readUint16(vt + vtable_offset)
                                             : 0;
};

/**
 * Follows the uoffset stored at offset. Offsets always point forward: a
 * zero one is corrupt (and would loop in recursive schemas).
 * @param {number} offset
 * @returns {number}
 */
quarvel.ByteBuffer.prototype.__indirect = function(offset) {
  var uoffset = this.readUint32(offset);
  if (uoffset == 0 || offset + uoffset >= this.bytes_.length) {
    throw new RangeError('quarvel: bad offset ' + uoffset + ' at ' + offset);
  }
  return offset + uoffset;
};

/**
 * @param {quarvel.Table} t
 * @param {number} offset
 * @returns {quarvel.Table}
 */
quarvel.ByteBuffer.prototype.__union = function(t, offset) {
  t.bb_pos = this.__indirect(offset);
  t.bb = this;
  return t;
};

/**
 * @param {number} offset where the string's offset is stored
 * @param {quarvel.Encoding=} opt_encoding UTF8_BYTES gives the raw bytes
 * @returns {string|Uint8Array}
 */
quarvel.ByteBuffer.prototype.__string = function(offset, opt_encoding) {
  var start = this.__indirect(offset);
  var length = this.readUint32(start);
  start += quarvel.SIZEOF_INT;
  this.check_(start, length);
  if (opt_encoding === quarvel.Encoding.UTF8_BYTES) {
    return this.bytes_.subarray(start, start + length);
  }
  return quarvel.utf8Decode_(this.bytes_, start, start + length);
};

// ignoreBOM: a string that starts with U+FEFF keeps it.
quarvel.utf8Decoder_ = new TextDecoder('utf-8', { ignoreBOM: true });

// Short well-formed UTF-8 is decoded here, which is quicker than a
// TextDecoder call; anything else (long text, or bytes that are not
// well-formed, which TextDecoder replaces) goes to TextDecoder.
quarvel.utf8Decode_ = function(bytes, start, end) {
  if (end - start > 64) {
    return quarvel.utf8Decoder_.decode(bytes.subarray(start, end));
  }
  var s = '';
  for (var i = start; i < end;) {
    var c = bytes[i];
    if (c < 0x80) {
      s += String.fromCharCode(c);
      i++;
      continue;
    }
    var c1 = bytes[i + 1];
    if (c >= 0xC2 && c < 0xE0 && i + 1 < end && (c1 & 0xC0) == 0x80) {
      s += String.fromCharCode(((c & 0x1F) << 6) | (c1 & 0x3F));
      i += 2;
      continue;
    }
    var c2 = bytes[i + 2];
    if (c >= 0xE0 && c < 0xF0 && i + 2 < end && (c1 & 0xC0) == 0x80 &&
        (c2 & 0xC0) == 0x80) {
      var u = ((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
      if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
        s += String.fromCharCode(u);
        i += 3;
        continue;
      }
    }
    var c3 = bytes[i + 3];
    if (c >= 0xF0 && c < 0xF5 && i + 3 < end && (c1 & 0xC0) == 0x80 &&
        (c2 & 0xC0) == 0x80 && (c3 & 0xC0) == 0x80) {
      var v = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) |
              (c3 & 0x3F);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        s += String.fromCodePoint(v);
        i += 4;
        continue;
      }
    }
    return quarvel.utf8Decoder_.decode(bytes.subarray(start, end));
  }
  return s;
};

/**
 * The first element of the vector whose offset is stored at offset.
 * @param {number} offset
 * @returns {number}
 */
quarvel.ByteBuffer.prototype.__vector = function(offset) {
  return this.__indirect(offset) + quarvel.SIZEOF_INT;
};

/**
 * @param {number} offset
 * @returns {number}
 */
quarvel.ByteBuffer.prototype.__vector_len = function(offset) {
  return this.readUint32(this.__indirect(offset));
};

/**
 * @param {number} low
 * @param {number} high
 * @returns {quarvel.Long}
 */
quarvel.ByteBuffer.prototype.createLong = function(low, high) {
  return quarvel.Long.create(low, high);
};

// ---- Builder ----

/**
 * Builds one buffer back to front. Offsets it hands out count from the end
 * of the buffer, so they stay valid while the store grows.
 * @constructor
 * @param {number=} opt_initial_size
 */
quarvel.Builder = function(opt_initial_size) {
  var size = opt_initial_size || 1024;
  size += quarvel.Builder.padding_(size, 8);
  this.bb = quarvel.ByteBuffer.allocate(size);
  this.space = size;
  this.minalign = 1;
  this.field_locs = [];  // offset, vtable byte offset: pairs, of the table being built
  this.vtables = [];     // end-relative offsets of every vtable written
  this.nested = false;
  this.finished = false;
  this.object_start = 0;
  this.num_fields = 0;
  this.vector_num_elems = 0;
  this.force_defaults = false;
};

// Bytes that bring size up to a multiple of alignment (a power of two).
quarvel.Builder.padding_ = function(size, alignment) {
  return (~size + 1) & (alignment - 1);
};

quarvel.Builder.prototype.clear = function() {
  this.space = this.bb.capacity();
  this.bb.setPosition(this.space);
  this.minalign = 1;
  this.field_locs = [];
  this.vtables = [];
  this.nested = false;
  this.finished = false;
};

/** @param {boolean} force write scalars even when equal to their default */
quarvel.Builder.prototype.forceDefaults = function(force) {
  this.force_defaults = force;
};

/** @returns {quarvel.ByteBuffer} the finished buffer, positioned at its start */
quarvel.Builder.prototype.dataBuffer = function() {
  this.bb.setPosition(this.space);
  return this.bb;
};

/** @returns {Uint8Array} the bytes written so far */
quarvel.Builder.prototype.asUint8Array = function() {
  return this.bb.bytes().subarray(this.space, this.bb.capacity());
};

/** @returns {quarvel.Offset} bytes written so far */
quarvel.Builder.prototype.offset = function() {
  return this.bb.capacity() - this.space;
};

// Grows by half the capacity (multiple of 8), or by len when that is more.
quarvel.Builder.prototype.grow_ = function(len) {
  var old = this.bb.capacity();
  var growth = Math.max(len, Math.floor(old / 2) & ~7);
  var size = old + growth;
  size += quarvel.Builder.padding_(size, 8);
  var bytes = new Uint8Array(size);
  bytes.set(this.bb.bytes().subarray(this.space), size - (old - this.space));
  this.space += size - old;
  this.bb = new quarvel.ByteBuffer(bytes);
};

quarvel.Builder.prototype.makeSpace_ = function(len) {
  if (len > this.space) this.grow_(len);
  this.space -= len;
  if (this.bb.bytes_.length - this.space >= quarvel.MAX_BUFFER_SIZE) {
    throw new RangeError('quarvel: buffer reached 2^31 - 1 bytes');
  }
  this.bb.position_ = this.space;
  return this.space;
};

/** @param {number} byte_size zero bytes to write */
quarvel.Builder.prototype.pad = function(byte_size) {
  var start = this.makeSpace_(byte_size);
  this.bb.bytes_.fill(0, start, start + byte_size);
};

// Pads so that after len more bytes the size is a multiple of alignment.
quarvel.Builder.prototype.preAlign_ = function(len, alignment) {
  var n = (~(this.bb.bytes_.length - this.space + len) + 1) & (alignment - 1);
  if (n > 0) this.pad(n);
};

/**
 * Prepares for additional_bytes after which a value of the given size is
 * written aligned; records size as an alignment the buffer needs.
 * @param {number} size
 * @param {number} additional_bytes
 */
quarvel.Builder.prototype.prep = function(size, additional_bytes) {
  if (size > this.minalign) this.minalign = size;
  var n = (~(this.bb.bytes_.length - this.space + additional_bytes) + 1) &
          (size - 1);
  if (n > 0) this.pad(n);
};

// The writes: makeSpace_ keeps them inside the store, so they go to its
// DataView unchecked. makeSpace_ may grow and replace this.bb, so the
// position is taken first.
quarvel.Builder.prototype.writeInt8 = function(value) {
  var offset = this.makeSpace_(1);
  this.bb.view_.setInt8(offset, value);
};

quarvel.Builder.prototype.writeInt16 = function(value) {
  var offset = this.makeSpace_(2);
  this.bb.view_.setInt16(offset, value, true);
};

quarvel.Builder.prototype.writeInt32 = function(value) {
  var offset = this.makeSpace_(4);
  this.bb.view_.setInt32(offset, value, true);
};

/** @param {quarvel.Long|bigint} value */
quarvel.Builder.prototype.writeInt64 = function(value) {
  var offset = this.makeSpace_(8);
  value = quarvel.Long.from_(value);
  this.bb.view_.setInt32(offset, value.low, true);
  this.bb.view_.setInt32(offset + 4, value.high, true);
};

quarvel.Builder.prototype.writeFloat32 = function(value) {
  var offset = this.makeSpace_(4);
  this.bb.view_.setFloat32(offset, value, true);
};

quarvel.Builder.prototype.writeFloat64 = function(value) {
  var offset = this.makeSpace_(8);
  this.bb.view_.setFloat64(offset, value, true);
};

quarvel.Builder.prototype.addInt8 = function(value) {
  this.prep(1, 0);
  this.writeInt8(value);
};

quarvel.Builder.prototype.addInt16 = function(value) {
  this.prep(2, 0);
  this.writeInt16(value);
};

quarvel.Builder.prototype.addInt32 = function(value) {
  this.prep(4, 0);
  this.writeInt32(value);
};

/** @param {quarvel.Long|bigint} value */
quarvel.Builder.prototype.addInt64 = function(value) {
  this.prep(8, 0);
  this.writeInt64(value);
};

quarvel.Builder.prototype.addFloat32 = function(value) {
  this.prep(4, 0);
  this.writeFloat32(value);
};

quarvel.Builder.prototype.addFloat64 = function(value) {
  this.prep(8, 0);
  this.writeFloat64(value);
};

/**
 * The value a uoffset written next must hold to reach offset.
 * @param {quarvel.Offset} offset
 * @returns {number}
 */
quarvel.Builder.prototype.referTo_ = function(offset) {
  this.prep(quarvel.SIZEOF_INT, 0);
  if (!(offset > 0 && offset <= this.offset())) {
    throw new Error('quarvel: offset ' + offset + ' refers to nothing written');
  }
  return this.offset() - offset + quarvel.SIZEOF_INT;
};

/** @param {quarvel.Offset} offset */
quarvel.Builder.prototype.addOffset = function(offset) {
  this.writeInt32(this.referTo_(offset));
};

quarvel.Builder.prototype.trackField_ = function(index) {
  this.field_locs.push(this.bb.bytes_.length - this.space, 4 + 2 * index);
};

/**
 * Records that the value just written is the field of slot index (written
 * whatever its value, as a key is).
 * @param {number} index
 */
quarvel.Builder.prototype.slot = function(index) {
  this.trackField_(index);
};

// Fields equal to their default are left out, compared in the field's type
// as the C++ builder does.
quarvel.Builder.prototype.addFieldInt8 = function(index, value, default_value) {
  if (this.force_defaults || (value << 24 >> 24) != (default_value << 24 >> 24)) {
    this.addInt8(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldInt16 = function(index, value, default_value) {
  if (this.force_defaults || (value << 16 >> 16) != (default_value << 16 >> 16)) {
    this.addInt16(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldInt32 = function(index, value, default_value) {
  if (this.force_defaults || (value | 0) != (default_value | 0)) {
    this.addInt32(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldInt64 = function(index, value, default_value) {
  value = quarvel.Long.from_(value);
  if (this.force_defaults || !value.equals(quarvel.Long.from_(default_value))) {
    this.addInt64(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldFloat32 = function(index, value, default_value) {
  if (this.force_defaults || Math.fround(value) != Math.fround(default_value)) {
    this.addFloat32(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldFloat64 = function(index, value, default_value) {
  if (this.force_defaults || value != default_value) {
    this.addFloat64(value);
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.addFieldOffset = function(index, value, default_value) {
  if (value != default_value) {
    this.addOffset(value);
    this.trackField_(index);
  }
};

/**
 * A struct is stored inside its table: it must be the last thing written.
 */
quarvel.Builder.prototype.addFieldStruct = function(index, value, default_value) {
  if (value != default_value) {
    if (value != this.offset()) {
      throw new Error('quarvel: a struct must be written inside its table');
    }
    this.trackField_(index);
  }
};

quarvel.Builder.prototype.notNested_ = function() {
  if (this.nested) {
    throw new Error('quarvel: a table or vector is still being built');
  }
};

/** @param {number} num_fields field slots of the table */
quarvel.Builder.prototype.startObject = function(num_fields) {
  this.notNested_();
  this.nested = true;
  this.num_fields = num_fields;
  this.object_start = this.offset();
};

/** @returns {quarvel.Offset} the table */
quarvel.Builder.prototype.endObject = function() {
  if (!this.nested) throw new Error('quarvel: endObject without startObject');
  this.addInt32(0);  // the soffset to the vtable, filled in below
  var table = this.offset();
  this.pad(this.num_fields * quarvel.SIZEOF_SHORT);
  var object_size = table - this.object_start;
  if (object_size >= 0x10000) {
    throw new RangeError('quarvel: a table holds 65536 bytes or more');
  }
  this.addInt16(object_size);
  this.addInt16(4 + 2 * this.num_fields);
  this.fillVtable_(table);
  var vtable = this.findVtable_(table);
  this.bb.writeInt32(this.bb.capacity() - table, vtable - table);
  this.nested = false;
  return table;
};

quarvel.Builder.prototype.fillVtable_ = function(table) {
  var locs = this.field_locs;
  var view = this.bb.view_;
  for (var i = 0; i < locs.length; i += 2) {
    var slot = this.space + locs[i + 1];
    if (this.bb.readUint16(slot) != 0) {
      throw new Error('quarvel: a field was added twice');
    }
    view.setInt16(slot, table - locs[i], true);
  }
  this.field_locs = [];
};

// Shares the first byte-identical vtable written before, else keeps the new
// one. Returns the end-relative offset of the vtable in use.
quarvel.Builder.prototype.findVtable_ = function(table) {
  var bytes = this.bb.bytes();
  var size = this.bb.readUint16(this.space);
  for (var i = 0; i < this.vtables.length; i++) {
    var other = this.bb.capacity() - this.vtables[i];
    if (this.bb.readUint16(other) != size) continue;
    var same = true;
    for (var j = 0; j < size && same; j++) {
      same = bytes[other + j] == bytes[this.space + j];
    }
    if (same) {
      this.space = this.bb.capacity() - table;
      this.bb.setPosition(this.space);
      return this.vtables[i];
    }
  }
  this.vtables.push(this.offset());
  return this.offset();
};

/**
 * @param {quarvel.Offset} table
 * @param {number} field the field's vtable byte offset
 */
quarvel.Builder.prototype.requiredField = function(table, field) {
  var pos = this.bb.capacity() - table;
  var vtable = pos - this.bb.readInt32(pos);
  var ok = field < this.bb.readUint16(vtable) &&
           this.bb.readUint16(vtable + field) != 0;
  if (!ok) throw new Error('quarvel: field ' + field + ' must be set');
};

/**
 * @param {number} elem_size
 * @param {number} num_elems
 * @param {number} alignment
 */
quarvel.Builder.prototype.startVector = function(elem_size, num_elems, alignment) {
  this.notNested_();
  this.nested = true;
  this.vector_num_elems = num_elems;
  this.preAlign_(elem_size * num_elems, quarvel.SIZEOF_INT);
  this.preAlign_(elem_size * num_elems, alignment);
};

/** @returns {quarvel.Offset} the vector */
quarvel.Builder.prototype.endVector = function() {
  if (!this.nested) throw new Error('quarvel: endVector without startVector');
  this.nested = false;
  this.addInt32(this.vector_num_elems);
  return this.offset();
};

/**
 * @param {string|Uint8Array} s text (written as UTF-8) or raw bytes
 * @returns {quarvel.Offset}
 */
quarvel.Builder.prototype.createString = function(s) {
  this.notNested_();
  var bytes = s instanceof Uint8Array ? s
              : s.length > 64 ? quarvel.utf8Encoder_.encode(s) : null;
  var length = bytes ? bytes.length : quarvel.utf8Length_(s);
  this.preAlign_(length + 1, quarvel.SIZEOF_INT);
  this.pad(1);
  var start = this.makeSpace_(length);
  if (bytes) {
    this.bb.bytes_.set(bytes, start);
  } else {
    quarvel.utf8Encode_(s, this.bb.bytes_, start);
  }
  this.addInt32(length);
  return this.offset();
};

quarvel.utf8Encoder_ = new TextEncoder();

// UTF-8 of short text written in place, as TextEncoder writes it: a lone
// surrogate becomes U+FFFD.
quarvel.utf8Length_ = function(s) {
  var n = 0;
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c < 0x80) {
      n += 1;
    } else if (c < 0x800) {
      n += 2;
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.length &&
               (s.charCodeAt(i + 1) & 0xFC00) == 0xDC00) {
      n += 4;
      i++;
    } else {
      n += 3;
    }
  }
  return n;
};

quarvel.utf8Encode_ = function(s, bytes, at) {
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c < 0x80) {
      bytes[at++] = c;
    } else if (c < 0x800) {
      bytes[at++] = 0xC0 | (c >> 6);
      bytes[at++] = 0x80 | (c & 0x3F);
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.length &&
               (s.charCodeAt(i + 1) & 0xFC00) == 0xDC00) {
      var u = 0x10000 + ((c - 0xD800) << 10) + (s.charCodeAt(++i) - 0xDC00);
      bytes[at++] = 0xF0 | (u >> 18);
      bytes[at++] = 0x80 | ((u >> 12) & 0x3F);
      bytes[at++] = 0x80 | ((u >> 6) & 0x3F);
      bytes[at++] = 0x80 | (u & 0x3F);
    } else {
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      bytes[at++] = 0xE0 | (c >> 12);
      bytes[at++] = 0x80 | ((c >> 6) & 0x3F);
      bytes[at++] = 0x80 | (c & 0x3F);
    }
  }
};

/**
 * @param {quarvel.Offset} root_table
 * @param {string=} opt_file_identifier 4 characters
 * @param {boolean=} opt_size_prefix start the buffer with its size (the
 *     bytes after the prefix)
 */
quarvel.Builder.prototype.finish = function(root_table, opt_file_identifier,
                                            opt_size_prefix) {
  this.notNested_();
  var id_length = opt_file_identifier ? quarvel.FILE_IDENTIFIER_LENGTH : 0;
  var prefix_length = opt_size_prefix ? quarvel.SIZEOF_INT : 0;
  this.preAlign_(quarvel.SIZEOF_INT + id_length + prefix_length,
                 this.minalign);
  if (opt_file_identifier) {
    if (opt_file_identifier.length != quarvel.FILE_IDENTIFIER_LENGTH) {
      throw new Error('quarvel: file identifier must be 4 characters long');
    }
    for (var i = quarvel.FILE_IDENTIFIER_LENGTH - 1; i >= 0; i--) {
      this.writeInt8(opt_file_identifier.charCodeAt(i));
    }
  }
  this.addOffset(root_table);
  if (opt_size_prefix) this.addInt32(this.offset());
  this.finished = true;
  this.bb.setPosition(this.space);
};

/**
 * @param {number} low
 * @param {number} high
 * @returns {quarvel.Long}
 */
quarvel.Builder.prototype.createLong = function(low, high) {
  return quarvel.Long.create(low, high);
};

// Exports for Node.js and RequireJS
this.quarvel = quarvel;
