<?php
// Builds one Quarvel buffer back to front, writing byte for byte what the
// C++ builder writes: the same alignment and padding, vtables of one slot
// per declared field, and sharing of byte-identical vtables. Offsets it
// hands out count from the end of the buffer, so they survive growth.
// Misuse (nesting, a field added twice, a missing required field) throws
// \LogicException.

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
        $this->nested = false;
        $this->finished = false;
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
        return $this->bb->capacity() - $this->space;
    }

    /** @return string the finished buffer */
    public function sizedByteArray()
    {
        return substr($this->bb->_buffer, $this->space);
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
        $size = $old + max($len, ($old >> 1) & ~7);
        $size += self::padding($size, 8);
        $this->bb = ByteBuffer::wrap(str_repeat("\0", $size - $old) .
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
        $this->preAlign($additional_bytes, $size);
    }

    // Each put writes at the head without aligning. makeSpace() may grow
    // and replace $this->bb, so the position is taken first.
    private function put($type, $size, $x)
    {
        $offset = $this->makeSpace($size);
        $this->bb->{"put" . $type}($offset, $x);
    }

    public function putBool($x) { $this->put("Bool", 1, $x); }
    public function putByte($x) { $this->put("Byte", 1, $x); }
    public function putSbyte($x) { $this->put("Sbyte", 1, $x); }
    public function putShort($x) { $this->put("Short", 2, $x); }
    public function putUshort($x) { $this->put("Ushort", 2, $x); }
    public function putInt($x) { $this->put("Int", 4, $x); }
    public function putUint($x) { $this->put("Uint", 4, $x); }
    public function putLong($x) { $this->put("Long", 8, $x); }
    public function putUlong($x) { $this->put("Ulong", 8, $x); }
    public function putFloat($x) { $this->put("Float", 4, $x); }
    public function putDouble($x) { $this->put("Double", 8, $x); }

    public function addBool($x) { $this->prep(1, 0); $this->putBool($x); }
    public function addByte($x) { $this->prep(1, 0); $this->putByte($x); }
    public function addSbyte($x) { $this->prep(1, 0); $this->putSbyte($x); }
    public function addShort($x) { $this->prep(2, 0); $this->putShort($x); }
    public function addUshort($x) { $this->prep(2, 0); $this->putUshort($x); }
    public function addInt($x) { $this->prep(4, 0); $this->putInt($x); }
    public function addUint($x) { $this->prep(4, 0); $this->putUint($x); }
    public function addLong($x) { $this->prep(8, 0); $this->putLong($x); }
    public function addUlong($x) { $this->prep(8, 0); $this->putUlong($x); }
    public function addFloat($x) { $this->prep(4, 0); $this->putFloat($x); }
    public function addDouble($x) { $this->prep(8, 0); $this->putDouble($x); }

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
        $this->putUint($this->referTo($off));
    }

    private function slot($index)
    {
        $this->field_locs[] = array($this->offset(), 4 + 2 * $index);
    }

    // Fields equal to their default are left out, compared in the field's
    // type as the C++ builder does.
    private function addScalarX($type, $index, $x, $d, $same)
    {
        if ($this->force_defaults || !$same) {
            $this->{"add" . $type}($x);
            $this->slot($index);
        }
    }

    public function addBoolX($o, $x, $d) { $this->addScalarX("Bool", $o, $x, $d, (bool)$x == (bool)$d); }
    public function addByteX($o, $x, $d) { $this->addScalarX("Byte", $o, $x, $d, (($x ^ $d) & 0xff) == 0); }
    public function addSbyteX($o, $x, $d) { $this->addScalarX("Sbyte", $o, $x, $d, (($x ^ $d) & 0xff) == 0); }
    public function addShortX($o, $x, $d) { $this->addScalarX("Short", $o, $x, $d, (($x ^ $d) & 0xffff) == 0); }
    public function addUshortX($o, $x, $d) { $this->addScalarX("Ushort", $o, $x, $d, (($x ^ $d) & 0xffff) == 0); }
    public function addIntX($o, $x, $d) { $this->addScalarX("Int", $o, $x, $d, (($x ^ $d) & 0xffffffff) == 0); }
    public function addUintX($o, $x, $d) { $this->addScalarX("Uint", $o, $x, $d, (($x ^ $d) & 0xffffffff) == 0); }
    public function addLongX($o, $x, $d) { $this->addScalarX("Long", $o, $x, $d, $x == $d); }
    public function addUlongX($o, $x, $d) { $this->addScalarX("Ulong", $o, $x, $d, $x == $d); }
    public function addFloatX($o, $x, $d) { $this->addScalarX("Float", $o, $x, $d, self::toFloat($x) == self::toFloat($d)); }
    public function addDoubleX($o, $x, $d) { $this->addScalarX("Double", $o, $x, $d, (float)$x == (float)$d); }

    private static function toFloat($x)
    {
        return unpack("g", pack("g", $x))[1];
    }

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
        $this->notNested();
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
        $this->addInt(0);  // the soffset to the vtable, filled in below
        $table = $this->offset();
        $this->pad($this->num_fields * 2);
        $object_size = $table - $this->object_start;
        if ($object_size >= 0x10000) {
            throw new \LengthException("quarvel: a table holds 65536 bytes or more");
        }
        $this->addShort($object_size);
        $this->addShort(4 + 2 * $this->num_fields);
        $this->fillVtable($table);
        $vtable = $this->findVtable($table);
        $this->bb->putInt($this->bb->capacity() - $table, $vtable - $table);
        $this->nested = false;
        return $table;
    }

    private function fillVtable($table)
    {
        foreach ($this->field_locs as $loc) {
            $slot = $this->space + $loc[1];
            if ($this->bb->getUshort($slot) != 0) {
                throw new \LogicException("quarvel: a field was added twice");
            }
            $this->bb->putShort($slot, $table - $loc[0]);
        }
        $this->field_locs = array();
    }

    // Shares the first byte-identical vtable written before, else keeps the
    // new one. Returns the end-relative offset of the vtable in use.
    private function findVtable($table)
    {
        $size = $this->bb->getUshort($this->space);
        $vt = substr($this->bb->_buffer, $this->space, $size);
        foreach ($this->vtables as $other) {
            $pos = $this->bb->capacity() - $other;
            if ($this->bb->getUshort($pos) == $size &&
                substr($this->bb->_buffer, $pos, $size) === $vt) {
                $this->space = $this->bb->capacity() - $table;
                return $other;
            }
        }
        $this->vtables[] = $this->offset();
        return $this->offset();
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
        $this->preAlign($elem_size * $num_elems, 4);
        $this->preAlign($elem_size * $num_elems, $alignment);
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
        $len = strlen($s);
        $this->preAlign($len + 1, 4);
        $this->pad(1);
        $start = $this->makeSpace($len);
        for ($i = 0; $i < $len; $i++) {
            $this->bb->_buffer[$start + $i] = $s[$i];
        }
        $this->addUint($len);
        return $this->offset();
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
            if (strlen($identifier) != 4) {
                throw new \InvalidArgumentException(
                    "quarvel: file identifier must be 4 characters long");
            }
            for ($i = 3; $i >= 0; $i--) {
                $this->putByte(ord($identifier[$i]));
            }
        }
        $this->addOffset($root_table);
        if ($size_prefix) {
            $this->addUint($this->offset());
        }
        $this->finished = true;
        $this->bb->setPosition($this->space);
    }
}
