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

    // The vtable read last: its entries by byte offset, and the buffer,
    // table position and write count it was read at. Accessors look a
    // field up in it instead of reading the vtable again.
    private $_vt_entries = array();
    private $_vt_bb = null;
    private $_vt_pos = -1;
    private $_vt_writes = -1;
    private $_vt_vectors = array();

    /**
     * The field's position relative to the table, or 0 when it is absent
     * (also when the table's vtable is shorter).
     * @param int $vtable_offset the field's vtable byte offset
     * @return int
     */
    public function __offset($vtable_offset)
    {
        if ($this->_vt_pos !== $this->bb_pos || $this->_vt_bb !== $this->bb ||
            $this->_vt_writes !== $this->bb->_writes) {
            $this->readVtable();
        }
        return $this->_vt_entries[$vtable_offset]
            ?? $this->readVtableEntry($vtable_offset);
    }

    // Every whole entry of the vtable, keyed by byte offset, in one unpack;
    // tables that share a vtable share what the buffer keeps of it.
    private function readVtable()
    {
        $bb = $this->bb;
        $vtable = $this->bb_pos - $bb->getInt($this->bb_pos);
        if ($bb->_vtables_writes !== $bb->_writes) {
            $bb->_vtables = array();
            $bb->_vtables_writes = $bb->_writes;
        }
        $this->_vt_entries = $bb->_vtables[$vtable]
            ?? ($bb->_vtables[$vtable] = $this->vtableEntries($vtable));
        $this->_vt_vectors = array();
        $this->_vt_bb = $bb;
        $this->_vt_pos = $this->bb_pos;
        $this->_vt_writes = $bb->_writes;
    }

    private function vtableEntries($vtable)
    {
        $size = $this->bb->getUshort($vtable);
        $have = min($size, strlen($this->bb->_buffer) - $vtable) & ~1;
        $entries = array();
        if ($have > 0) {
            $at = 0;
            foreach (unpack("v*", substr($this->bb->_buffer, $vtable, $have)) as $entry) {
                $entries[$at] = $entry;
                $at += 2;
            }
        }
        return $entries;
    }

    // What the cached entries do not hold: past the vtable (absent), or an
    // odd, negative or out-of-buffer position (read, and checked, as is).
    private function readVtableEntry($vtable_offset)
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
        $buffer = $this->bb->_buffer;
        if (!is_int($offset) || $offset < 0 || $offset + 4 > strlen($buffer)) {
            ByteBuffer::outOfRange($offset, 4, strlen($buffer));
        }
        $uoffset = unpack("V", $buffer, $offset)[1];
        if ($uoffset == 0 || $offset + $uoffset >= strlen($buffer)) {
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
        if ($start + $len > strlen($this->bb->_buffer)) {
            ByteBuffer::outOfRange($start, $len, strlen($this->bb->_buffer));
        }
        return substr($this->bb->_buffer, $start, $len);
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the number of elements
     */
    public function __vector_len($offset)
    {
        return $this->bb->getUint($this->__vector($offset) - 4);
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the position of the first element
     */
    public function __vector($offset)
    {
        // Kept with the vtable: accessors of a vector's elements ask for
        // its start once per element.
        if ($this->_vt_pos === $this->bb_pos && $this->_vt_bb === $this->bb &&
            $this->_vt_writes === $this->bb->_writes) {
            return $this->_vt_vectors[$offset]
                ?? ($this->_vt_vectors[$offset] =
                    $this->__indirect($offset + $this->bb_pos) + 4);
        }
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
