// Bases of the generated accessor classes: a position in a buffer. A struct
// is read at fixed offsets from it, a table through its vtable; generated
// code adds the typed accessors.

import { ByteBuffer } from './byte_buffer.js';

export class Struct {
  bb!: ByteBuffer;
  bb_pos = 0;

  /** Points this accessor at the object at position i of bb. */
  __init(i: number, bb: ByteBuffer): this {
    this.bb_pos = i;
    this.bb = bb;
    return this;
  }
}

export class Table extends Struct {}
