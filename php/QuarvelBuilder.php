<?php
// Builds one Quarvel buffer back to front, writing byte for byte what the
// C++ builder writes: the same alignment and padding, vtables of one slot
// per declared field, and sharing of byte-identical vtables. Offsets it
// hands out count from the end of the buffer. The bytes are kept as the
// list of the pieces written, newest last, joined when the buffer is
// asked for: PHP has no call that writes several bytes into a string in
// place, and a byte at a time costs more than the rest of an add.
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

    /** @var string[] the pieces written since the last join, newest last */
    private $parts = array();
    /** @var string[] what was written before them, joined: newest last */
    private $chunks = array();
    /** @var int bytes written */
    private $size = 0;
    /** @var ByteBuffer|null the buffer as dataBuffer() gave it */
    private $view = null;
    private $minalign = 1;
    /** @var array [end-relative offset, vtable byte offset] per field */
    private $field_locs = array();
    /** @var int[] end-relative offsets of every vtable written */
    private $vtables = array();
    /** @var int[] the same offsets by the vtable's bytes */
    private $vtable_index = array();
    /** @var int the table ended last, and its vtable's bytes */
    private $last_table = 0;
    private $last_vtable = "";
    private $nested = false;
    private $finished = false;
    private $object_start = 0;
    private $num_fields = 0;
    private $vector_num_elems = 0;
    private $force_defaults = false;

    /** @var string[] padding by its length */
    private static $zeros = array("", "\0", "\0\0", "\0\0\0", "\0\0\0\0",
        "\0\0\0\0\0", "\0\0\0\0\0\0", "\0\0\0\0\0\0\0", "\0\0\0\0\0\0\0\0");

    /** @param int $initial_size unused: the pieces grow as they come */
    public function __construct($initial_size = 1024)
    {
    }

    public function clear()
    {
        $this->parts = array();
        $this->chunks = array();
        $this->size = 0;
        $this->view = null;
        $this->minalign = 1;
        $this->field_locs = array();
        $this->vtables = array();
        $this->vtable_index = array();
        $this->last_table = 0;
        $this->nested = false;
        $this->finished = false;
    }

    public function forceDefaults($force)
    {
        $this->force_defaults = $force;
    }

    /** @return int bytes written so far */
    public function offset()
    {
        return $this->size;
    }

    /** @return string the bytes written so far: the finished buffer */
    public function sizedByteArray()
    {
        if ($this->parts || \count($this->chunks) > 1) {
            $this->chunks = array(
                \implode("", \array_reverse($this->parts)) .
                \implode("", \array_reverse($this->chunks)));
            $this->parts = array();
        }
        return $this->chunks ? $this->chunks[0] : "";
    }

    /**
     * @return ByteBuffer the bytes written so far (the finished buffer),
     *   positioned at their start
     */
    public function dataBuffer()
    {
        if ($this->view === null || $this->view->capacity() !== $this->size) {
            $this->view = ByteBuffer::wrap($this->sizedByteArray());
        }
        return $this->view;
    }

    /** The bytes written so far (read only), as dataBuffer() gives them. */
    public function __get($name)
    {
        if ($name !== "bb") {
            throw new \LogicException("quarvel: no property $name");
        }
        return $this->dataBuffer();
    }

    // Joins the pieces now and then, so that they stay few.
    private function compact()
    {
        if (\count($this->parts) > 512) {
            $this->chunks[] = \implode("", \array_reverse($this->parts));
            $this->parts = array();
        }
    }

    // Writes $bytes at the head: the hot path of every put and add. (The
    // ends of tables, vectors and strings join the pieces; a long run of
    // adds in between does too.)
    private function place($bytes, $size)
    {
        $this->parts[] = $bytes;
        if (($this->size += $size) >= self::MAX_BUFFER_SIZE) {
            throw new \LengthException("quarvel: buffer reached 2^31 - 1 bytes");
        }
        if (\count($this->parts) > 4096) {
            $this->compact();
        }
    }

    public function pad($byte_size)
    {
        if ($byte_size > 0) {
            $this->place(self::$zeros[$byte_size] ?? \str_repeat("\0", $byte_size),
                         $byte_size);
        }
    }

    // Pads so that after $len more bytes the size is a multiple of $align.
    private function preAlign($len, $alignment)
    {
        $this->pad((-($this->size + $len)) & ($alignment - 1));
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
        $n = (-($this->size + $additional_bytes)) & ($size - 1);
        if ($n > 0) {
            $this->place(self::$zeros[$n], $n);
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
        $n = (-$this->size) & ($size - 1);
        if ($n > 0) {
            $this->parts[] = self::$zeros[$n];
            $size += $n;
        }
        $this->parts[] = $bytes;
        if (($this->size += $size) >= self::MAX_BUFFER_SIZE) {
            throw new \LengthException("quarvel: buffer reached 2^31 - 1 bytes");
        }
        if (\count($this->parts) > 4096) {
            $this->compact();
        }
    }

    public function addOffset($off)
    {
        $this->prep(4, 0);
        $written = $this->size;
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
        $this->field_locs[] = $this->size;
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
            if ($x != $this->size) {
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
        $this->object_start = $this->size;
    }

    /** @return int the table */
    public function endObject()
    {
        if (!$this->nested) {
            throw new \LogicException("quarvel: endObject without startObject");
        }
        // addInt() of the soffset to the vtable: written once the vtable
        // is known, which goes right before the table when it is new.
        if ($this->minalign < 4) {
            $this->minalign = 4;
        }
        $n = (-$this->size) & 3;
        if ($n > 0) {
            $this->place(self::$zeros[$n], $n);
        }
        $table = $this->size + 4;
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
        // vtables would find.
        $vtable = $this->vtable_index[$vt] ?? null;
        if ($vtable === null) {
            $vtable = $table + \strlen($vt);
            $this->place(\pack("V", \strlen($vt)), 4);
            $this->place($vt, \strlen($vt));
            $this->vtables[] = $vtable;
            $this->vtable_index[$vt] = $vtable;
        } else {
            $this->place(\pack("V", ($vtable - $table) & 0xffffffff), 4);
        }
        $this->last_table = $table;
        $this->last_vtable = $vt;
        $this->nested = false;
        $this->compact();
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
        if ($table === $this->last_table) {
            $vt = $this->last_vtable;
        } else {
            $bb = $this->dataBuffer();
            $pos = $bb->capacity() - $table;
            $vtable = $pos - $bb->getInt($pos);
            $vt = \substr($bb->_buffer, $vtable, $bb->getUshort($vtable));
        }
        $ok = $field + 2 <= \strlen($vt) && \unpack("v", $vt, $field)[1] != 0;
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
        $this->pad((-($this->size + $len)) & 3);
        $this->pad((-($this->size + $len)) & ($alignment - 1));
    }

    /**
     * Writes every element of the vector being built at once: $bytes, the
     * elements packed first to last, each of $size bytes (and aligned so
     * by startVector()), as adding them one by one from the last would.
     */
    public function addPacked($bytes, $size)
    {
        $len = \strlen($bytes);
        if ($len > 0) {
            if ($size > $this->minalign) {
                $this->minalign = $size;  // as the first add would
            }
            $this->place($bytes, $len);
        }
    }

    /** @return int the vector */
    public function endVector()
    {
        if (!$this->nested) {
            throw new \LogicException("quarvel: endVector without startVector");
        }
        $this->nested = false;
        $this->aligned(\pack("V", $this->vector_num_elems & 0xffffffff), 4);
        $this->compact();
        return $this->size;
    }

    /**
     * @param string $s bytes (UTF-8 by convention)
     * @return int
     */
    public function createString($s)
    {
        $this->notNested();
        $len = \strlen($s);
        // The terminating 0, after padding that aligns the length.
        $this->pad(1 + ((-($this->size + $len + 1)) & 3));
        if ($len > 0) {
            $this->place($s, $len);
        }
        $this->aligned(\pack("V", $len), 4);
        $this->compact();
        return $this->size;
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
            $this->place($identifier, 4);
        }
        $this->addOffset($root_table);
        if ($size_prefix) {
            $this->addUint($this->size);
        }
        $this->finished = true;
    }
}
