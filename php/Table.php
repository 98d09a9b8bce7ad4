<?php
// Base of generated table classes: the vtable lookup and the offset
// helpers that generated accessors call. A uoffset must point forward: a
// zero or out-of-buffer one is corrupt and throws \OutOfRangeException.

namespace Ondrel\Quarvel;

abstract class Table
{
    /** @var int */
    public $bb_pos;
    /** @var ByteBuffer */
    public $bb;

    /**
     * The field's position relative to the table, or 0 when it is absent
     * (also when the table's vtable is shorter).
     * @param int $vtable_offset the field's vtable byte offset
     * @return int
     */
    public function __offset($vtable_offset)
    {
        $vtable = $this->bb_pos - $this->bb->getInt($this->bb_pos);
        return $vtable_offset < $this->bb->getUshort($vtable)
            ? $this->bb->getUshort($vtable + $vtable_offset) : 0;
    }

    /**
     * Follows the uoffset stored at $offset (an absolute position).
     * @return int
     */
    public function __indirect($offset)
    {
        $uoffset = $this->bb->getUint($offset);
        if ($uoffset == 0 || $offset + $uoffset >= $this->bb->capacity()) {
            throw new \OutOfRangeException(
                "quarvel: bad offset $uoffset at $offset");
        }
        return $offset + $uoffset;
    }

    /**
     * @param int $offset where the string's offset is stored (absolute)
     * @return string
     */
    public function __string($offset)
    {
        $start = $this->__indirect($offset);
        $len = $this->bb->getUint($start);
        $start += 4;
        $this->bb->assertOffsetAndLength($start, $len);
        return substr($this->bb->_buffer, $start, $len);
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the number of elements
     */
    public function __vector_len($offset)
    {
        return $this->bb->getUint($this->__indirect($offset + $this->bb_pos));
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the position of the first element
     */
    public function __vector($offset)
    {
        return $this->__indirect($offset + $this->bb_pos) + 4;
    }

    /**
     * @param int $vtable_offset
     * @return string|null the bytes of a vector of ubyte
     */
    public function __vector_as_bytes($vtable_offset)
    {
        $o = $this->__offset($vtable_offset);
        if ($o == 0) {
            return null;
        }
        $start = $this->__vector($o);
        $len = $this->__vector_len($o);
        $this->bb->assertOffsetAndLength($start, $len);
        return substr($this->bb->_buffer, $start, $len);
    }

    /**
     * @param Table $table the member object to point at the value
     * @param int $offset the field's position relative to the table
     * @return Table
     */
    public function __union($table, $offset)
    {
        $table->bb_pos = $this->__indirect($offset + $this->bb_pos);
        $table->bb = $this->bb;
        return $table;
    }

    /**
     * @param ByteBuffer $bb
     * @param string $ident 4 characters
     * @return bool
     */
    protected static function __has_identifier($bb, $ident)
    {
        if (strlen($ident) != 4) {
            throw new \InvalidArgumentException(
                "quarvel: file identifier must be 4 characters long");
        }
        $start = $bb->getPosition() + 4;
        return $start + 4 <= $bb->capacity() &&
            substr($bb->_buffer, $start, 4) === $ident;
    }
}
