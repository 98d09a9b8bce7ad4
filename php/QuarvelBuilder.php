<?php
// Builds one Quarvel buffer back to front, writing byte for byte what the
// C++ builder writes: the same alignment and padding, vtables of one slot
// per declared field, and sharing of byte-identical vtables. Offsets it
// hands out count from the end of the buffer, so they survive growth.
// Misuse (nesting, a field added twice, a missing required field) throws
// \LogicException.
// Built-in functions are called by their global names (\strlen): inside a
// namespace an unqualified call is resolved at run time, and strlen() and
// is_int() lose the opcodes they compile to.

namespace Ondrel\Quarvel;

class QuarvelBuilder
{
    // A buffer must stay below this size so offsets fit a signed 32 bits.
    const MAX_BUFFER_SIZE = 0x7fffffff;

    /** @var ByteBuffer */
    public $bb;
    /** @var int first byte in use */
    private $space;
    private $minalign = 1;
    /** @var array [end-relative offset, vtable byte offset] per field */
    private $field_locs = array();
    /** @var int[] end-relative offsets of every vtable written */
    private $vtables = array();
    /** @var int[] the same offsets by the vtable's bytes */
    private $vtable_index = array();
    private $nested = false;
    private $finished = false;
    private $object_start = 0;
    private $num_fields = 0;
    private $vector_num_elems = 0;
    private $force_defaults = false;

    public function __construct($initial_size = 1024)
    {
        $initial_size += self::padding($initial_size, 8);
        $this->bb = ByteBuffer::allocate($initial_size);
        $this->space = $initial_size;
    }

    public function clear()
    {
        $this->space = $this->bb->capacity();
        $this->minalign = 1;
        $this->field_locs = array();
        $this->vtables = array();
        $this->vtable_index = array();
        $this->nested = false;
        $this->finished = false;
        $this->bb->changed();
    }

    public function forceDefaults($force)
    {
        $this->force_defaults = $force;
    }

    // Bytes that bring $size up to a multiple of $alignment (a power of 2).
    private static function padding($size, $alignment)
    {
        return (~$size + 1) & ($alignment - 1);
    }

    /** @return int bytes written so far */
    public function offset()
    {
        return \strlen($this->bb->_buffer) - $this->space;
    }

    /** @return string the finished buffer */
    public function sizedByteArray()
    {
        return \substr($this->bb->_buffer, $this->space);
    }

    /** @return ByteBuffer the finished buffer, positioned at its start */
    public function dataBuffer()
    {
        $this->bb->setPosition($this->space);
        return $this->bb;
    }

    // Grows by half the capacity (multiple of 8), or by $len when more.
    private function grow($len)
    {
        $old = $this->bb->capacity();
        $size = $old + \max($len, ($old >> 1) & ~7);
        $size += self::padding($size, 8);
        $this->bb = ByteBuffer::wrap(\str_repeat("\0", $size - $old) .
                                     $this->bb->_buffer);
        $this->space += $size - $old;
    }

    private function makeSpace($len)
    {
        if ($len > $this->space) {
            $this->grow($len);
        }
        $this->space -= $len;
        if ($this->offset() >= self::MAX_BUFFER_SIZE) {
            throw new \LengthException("quarvel: buffer reached 2^31 - 1 bytes");
        }
        return $this->space;
    }

    public function pad($byte_size)
    {
        $start = $this->makeSpace($byte_size);
        for ($i = 0; $i < $byte_size; $i++) {
            $this->bb->_buffer[$start + $i] = "\0";
        }
    }

    // Pads so that after $len more bytes the size is a multiple of $align.
    private function preAlign($len, $alignment)
    {
        $this->pad(self::padding($this->offset() + $len, $alignment));
    }

    /**
     * Prepares for $additional_bytes after which a value of $size is
     * written aligned; records $size as an alignment the buffer needs.
     */
    public function prep($size, $additional_bytes)
    {
        if ($size > $this->minalign) {
            $this->minalign = $size;
        }
        $n = (~(\strlen($this->bb->_buffer) - $this->space + $additional_bytes) + 1) &
            ($size - 1);
        if ($n > 0) {
            $this->pad($n);
        }
    }

    // Writes packed bytes at the head without aligning, as makeSpace() and
    // then the ByteBuffer's put would: the hot path of every put and add,
    // in one call with the bytes copied in line.
    private function place($bytes, $size)
    {
        if ($size > $this->space) {
            $this->grow($size);
        }
        $s = ($this->space -= $size);
        if (\strlen($this->bb->_buffer) - $s >= self::MAX_BUFFER_SIZE) {
            throw new \LengthException("quarvel: buffer reached 2^31 - 1 bytes");
        }
        $buf = &$this->bb->_buffer;
        $buf[$s] = $bytes[0];
        if ($size > 1) {
            $buf[$s + 1] = $bytes[1];
            if ($size > 2) {
                $buf[$s + 2] = $bytes[2];
                $buf[$s + 3] = $bytes[3];
                if ($size > 4) {
                    $buf[$s + 4] = $bytes[4];
                    $buf[$s + 5] = $bytes[5];
                    $buf[$s + 6] = $bytes[6];
                    $buf[$s + 7] = $bytes[7];
                }
            }
        }
    }

    public function putBool($x) { $this->place($x ? "\1" : "\0", 1); }
    public function putByte($x) { $this->place(\chr($x & 0xff), 1); }
    public function putSbyte($x) { $this->place(\chr($x & 0xff), 1); }
    public function putShort($x) { $this->place(\pack("v", $x & 0xffff), 2); }
    public function putUshort($x) { $this->place(\pack("v", $x & 0xffff), 2); }
    public function putInt($x) { $this->place(\pack("V", $x & 0xffffffff), 4); }
    public function putUint($x) { $this->place(\pack("V", $x & 0xffffffff), 4); }
    public function putLong($x) { $this->place(\pack("P", $x), 8); }
    public function putUlong($x) { $this->place(\pack("P", $x), 8); }
    public function putFloat($x) { $this->place(\pack("g", $x), 4); }
    public function putDouble($x) { $this->place(\pack("e", $x), 8); }

    // prep($size, 0) then the put; a single byte needs no padding.
    public function addBool($x) { $this->place($x ? "\1" : "\0", 1); }
    public function addByte($x) { $this->place(\chr($x & 0xff), 1); }
    public function addSbyte($x) { $this->place(\chr($x & 0xff), 1); }
    public function addShort($x) { $this->aligned(\pack("v", $x & 0xffff), 2); }
    public function addUshort($x) { $this->aligned(\pack("v", $x & 0xffff), 2); }
    // aligned() does it all: ints fill vectors, one call each.
    public function addInt($x) { $this->aligned(\pack("V", $x & 0xffffffff), 4); }
    public function addUint($x) { $this->aligned(\pack("V", $x & 0xffffffff), 4); }
    public function addLong($x) { $this->aligned(\pack("P", $x), 8); }
    public function addUlong($x) { $this->aligned(\pack("P", $x), 8); }
    public function addFloat($x) { $this->aligned(\pack("g", $x), 4); }
    public function addDouble($x) { $this->aligned(\pack("e", $x), 8); }

    // prep($size, 0), then place() in line ($size is 2, 4 or 8): every
    // field value wider than a byte comes here.
    private function aligned($bytes, $size)
    {
        if ($size > $this->minalign) {
            $this->minalign = $size;
        }
        $n = (~(\strlen($this->bb->_buffer) - $this->space) + 1) & ($size - 1);
        if ($n > 0) {
            $this->pad($n);
        }
        if ($size > $this->space) {
            $this->grow($size);
        }
        $s = ($this->space -= $size);
        if (\strlen($this->bb->_buffer) - $s >= self::MAX_BUFFER_SIZE) {
            throw new \LengthException("quarvel: buffer reached 2^31 - 1 bytes");
        }
        $buf = &$this->bb->_buffer;
        $buf[$s] = $bytes[0];
        $buf[$s + 1] = $bytes[1];
        if ($size > 2) {
            $buf[$s + 2] = $bytes[2];
            $buf[$s + 3] = $bytes[3];
            if ($size > 4) {
                $buf[$s + 4] = $bytes[4];
                $buf[$s + 5] = $bytes[5];
                $buf[$s + 6] = $bytes[6];
                $buf[$s + 7] = $bytes[7];
            }
        }
    }

    /** The value a uoffset written next must hold to reach $off. */
    private function referTo($off)
    {
        $this->prep(4, 0);
        if (!($off > 0 && $off <= $this->offset())) {
            throw new \LogicException(
                "quarvel: offset $off refers to nothing written");
        }
        return $this->offset() - $off + 4;
    }

    public function addOffset($off)
    {
        $this->prep(4, 0);
        $written = \strlen($this->bb->_buffer) - $this->space;
        if (!($off > 0 && $off <= $written)) {
            throw new \LogicException(
                "quarvel: offset $off refers to nothing written");
        }
        $this->place(\pack("V", ($written - $off + 4) & 0xffffffff), 4);
    }

    // The value just written is the field of slot $index (a key is written
    // whatever its value).
    public function slot($index)
    {
        $this->field_locs[] = \strlen($this->bb->_buffer) - $this->space;
        $this->field_locs[] = 4 + 2 * $index;
    }

    // Fields equal to their default are left out, compared in the field's
    // type as the C++ builder does.
    // Each adds its value as its add method would, in line: aligned()
    // and slot() are the only calls left.
    public function addBoolX($o, $x, $d) { if ($this->force_defaults || (bool)$x != (bool)$d) { $this->place($x ? "\1" : "\0", 1); $this->slot($o); } }
    public function addByteX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xff) != 0) { $this->place(\chr($x & 0xff), 1); $this->slot($o); } }
    public function addSbyteX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xff) != 0) { $this->place(\chr($x & 0xff), 1); $this->slot($o); } }
    public function addShortX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xffff) != 0) { $this->aligned(\pack("v", $x & 0xffff), 2); $this->slot($o); } }
    public function addUshortX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xffff) != 0) { $this->aligned(\pack("v", $x & 0xffff), 2); $this->slot($o); } }
    public function addIntX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xffffffff) != 0) { $this->aligned(\pack("V", $x & 0xffffffff), 4); $this->slot($o); } }
    public function addUintX($o, $x, $d) { if ($this->force_defaults || (($x ^ $d) & 0xffffffff) != 0) { $this->aligned(\pack("V", $x & 0xffffffff), 4); $this->slot($o); } }
    public function addLongX($o, $x, $d) { if ($this->force_defaults || $x != $d) { $this->aligned(\pack("P", $x), 8); $this->slot($o); } }
    public function addUlongX($o, $x, $d) { if ($this->force_defaults || $x != $d) { $this->aligned(\pack("P", $x), 8); $this->slot($o); } }
    public function addFloatX($o, $x, $d)
    {
        // Floats are equal when their bits are, unless NaN, or when both
        // are zeros of either sign.
        $px = \pack("g", $x);
        $pd = \pack("g", $d);
        $same = $px === $pd ? $x == $x
            : ($px | "\0\0\0\x80") === "\0\0\0\x80" && ($pd | "\0\0\0\x80") === "\0\0\0\x80";
        if ($this->force_defaults || !$same) {
            $this->aligned($px, 4);
            $this->slot($o);
        }
    }
    public function addDoubleX($o, $x, $d) { if ($this->force_defaults || (float)$x != (float)$d) { $this->aligned(\pack("e", $x), 8); $this->slot($o); } }

    public function addOffsetX($o, $x, $d)
    {
        if ($x != $d) {
            $this->addOffset($x);
            $this->slot($o);
        }
    }

    /** A struct is stored inside its table: it must be the last written. */
    public function addStructX($o, $x, $d)
    {
        if ($x != $d) {
            if ($x != $this->offset()) {
                throw new \LogicException(
                    "quarvel: a struct must be written inside its table");
            }
            $this->slot($o);
        }
    }

    private function notNested()
    {
        if ($this->nested) {
            throw new \LogicException(
                "quarvel: a table or vector is still being built");
        }
    }

    public function startObject($num_fields)
    {
        if ($this->nested) {
            $this->notNested();
        }
        $this->nested = true;
        $this->num_fields = $num_fields;
        $this->object_start = $this->offset();
    }

    /** @return int the table */
    public function endObject()
    {
        if (!$this->nested) {
            throw new \LogicException("quarvel: endObject without startObject");
        }
        // addInt(0) in line: the soffset to the vtable, filled in below.
        if ($this->minalign < 4) {
            $this->minalign = 4;
        }
        $n = (~(\strlen($this->bb->_buffer) - $this->space) + 1) & 3;
        if ($n > 0) {
            $this->pad($n);
        }
        $this->place("\0\0\0\0", 4);
        $table = \strlen($this->bb->_buffer) - $this->space;
        $object_size = $table - $this->object_start;
        if ($object_size >= 0x10000) {
            throw new \LengthException("quarvel: a table holds 65536 bytes or more");
        }
        if ($this->minalign < 2) {
            $this->minalign = 2;
        }
        $vt = $this->vtableBytes($table, $object_size);
        // Vtables kept are all different, and their bytes never change:
        // looked up by those bytes, the match is the one a scan of the kept
        // vtables would find. A new vtable goes right before its table.
        $vtable = $this->vtable_index[$vt] ?? null;
        if ($vtable === null) {
            $len = \strlen($vt);
            $start = $this->makeSpace($len);
            $buf = &$this->bb->_buffer;
            for ($i = 0; $i < $len; $i++) {
                $buf[$start + $i] = $vt[$i];
            }
            $vtable = \strlen($buf) - $this->space;
            $this->vtables[] = $vtable;
            $this->vtable_index[$vt] = $vtable;
        }
        $at = \strlen($this->bb->_buffer) - $table;
        $soffset = \pack("V", ($vtable - $table) & 0xffffffff);
        $buf = &$this->bb->_buffer;
        $buf[$at] = $soffset[0];
        $buf[$at + 1] = $soffset[1];
        $buf[$at + 2] = $soffset[2];
        $buf[$at + 3] = $soffset[3];
        $this->nested = false;
        return $table;
    }

    // The vtable of the table at $table: its size, the table's, then each
    // field's position from the table (0 when absent). field_locs holds
    // pairs: where a field was written, its vtable byte offset.
    private function vtableBytes($table, $object_size)
    {
        $n = $this->num_fields;
        $entries = \array_fill(0, $n + 2, 0);
        $entries[0] = 4 + 2 * $n;
        $entries[1] = $object_size;
        $locs = $this->field_locs;
        $this->field_locs = array();
        for ($i = 0, $count = \count($locs); $i < $count; $i += 2) {
            $k = $locs[$i + 1] >> 1;
            if ($k < 2 || $k >= $n + 2) {
                throw new \LogicException(
                    "quarvel: field slot " . ($k - 2) . " outside a table of $n");
            }
            if ($entries[$k] != 0) {
                throw new \LogicException("quarvel: a field was added twice");
            }
            $entries[$k] = $table - $locs[$i];
        }
        return \pack("v*", ...$entries);
    }

    /**
     * @param int $table
     * @param int $field the field's vtable byte offset
     */
    public function required($table, $field)
    {
        $pos = $this->bb->capacity() - $table;
        $vtable = $pos - $this->bb->getInt($pos);
        $ok = $field < $this->bb->getUshort($vtable) &&
            $this->bb->getUshort($vtable + $field) != 0;
        if (!$ok) {
            throw new \LogicException("quarvel: field $field must be set");
        }
    }

    public function startVector($elem_size, $num_elems, $alignment)
    {
        $this->notNested();
        $this->nested = true;
        $this->vector_num_elems = $num_elems;
        $len = $elem_size * $num_elems;
        $n = (~(\strlen($this->bb->_buffer) - $this->space + $len) + 1) & 3;
        if ($n > 0) {
            $this->pad($n);
        }
        $n = (~(\strlen($this->bb->_buffer) - $this->space + $len) + 1) &
            ($alignment - 1);
        if ($n > 0) {
            $this->pad($n);
        }
    }

    /**
     * Writes every element of the vector being built at once: $bytes, the
     * elements packed first to last, each of $size bytes (and aligned so
     * by startVector()), as adding them one by one from the last would.
     */
    public function addPacked($bytes, $size)
    {
        $len = \strlen($bytes);
        if ($len > 0 && $size > $this->minalign) {
            $this->minalign = $size;  // as the first add would
        }
        $start = $this->makeSpace($len);
        $buf = &$this->bb->_buffer;
        for ($i = 0; $i < $len; $i++) {
            $buf[$start + $i] = $bytes[$i];
        }
    }

    /** @return int the vector */
    public function endVector()
    {
        if (!$this->nested) {
            throw new \LogicException("quarvel: endVector without startVector");
        }
        $this->nested = false;
        $this->addUint($this->vector_num_elems);
        return $this->offset();
    }

    /**
     * @param string $s bytes (UTF-8 by convention)
     * @return int
     */
    public function createString($s)
    {
        $this->notNested();
        $len = \strlen($s);
        $this->pad(1 + ((~(\strlen($this->bb->_buffer) - $this->space + $len + 1) + 1) & 3));
        $start = $this->makeSpace($len);
        $buf = &$this->bb->_buffer;
        for ($i = 0; $i < $len; $i++) {
            $buf[$start + $i] = $s[$i];
        }
        $this->prep(4, 0);  // may grow, and replace the store
        $this->place(\pack("V", $len), 4);
        return \strlen($this->bb->_buffer) - $this->space;
    }

    /**
     * @param int $root_table
     * @param string|null $identifier 4 characters
     * @param bool $size_prefix start the buffer with its size (the bytes
     *     after the prefix)
     */
    public function finish($root_table, $identifier = null,
                           $size_prefix = false)
    {
        $this->notNested();
        $id_length = $identifier === null ? 0 : 4;
        $prefix_length = $size_prefix ? 4 : 0;
        $this->preAlign(4 + $id_length + $prefix_length, $this->minalign);
        if ($identifier !== null) {
            if (\strlen($identifier) != 4) {
                throw new \InvalidArgumentException(
                    "quarvel: file identifier must be 4 characters long");
            }
            for ($i = 3; $i >= 0; $i--) {
                $this->putByte(\ord($identifier[$i]));
            }
        }
        $this->addOffset($root_table);
        if ($size_prefix) {
            $this->addUint($this->offset());
        }
        $this->finished = true;
        $this->bb->setPosition($this->space);
        $this->bb->changed();
    }
}
