<?php
// Base of generated table classes: the vtable lookup and the offset
// helpers that generated accessors call. A uoffset must point forward: a
// zero or out-of-buffer one is corrupt and throws \OutOfRangeException.
// Built-in functions are called by their global names (\strlen): inside a
// namespace an unqualified call is resolved at run time, and strlen() and
// is_int() lose the opcodes they compile to.

namespace Ondrel\Quarvel;

abstract class Table
{
    /** @var int */
    public $bb_pos;
    /** @var ByteBuffer */
    public $bb;

    // The vtable read last: its entries by byte offset, and the table
    // position and buffer state (ByteBuffer::$_writes, unique to a buffer)
    // it was read at. Accessors look a field up in it instead of reading
    // the vtable again; generated ones check it in line. The starts of the
    // vectors read (by their field's position) go with it.
    protected $_vt_entries = array();
    protected $_vt_pos = -1;
    protected $_vt_writes = -1;
    protected $_vt_vectors = array();

    /**
     * The field's position relative to the table, or 0 when it is absent
     * (also when the table's vtable is shorter).
     * @param int $vtable_offset the field's vtable byte offset
     * @return int
     */
    public function __offset($vtable_offset)
    {
        $entries = $this->_vt_pos === $this->bb_pos &&
            $this->_vt_writes === $this->bb->_writes
            ? $this->_vt_entries : $this->__vtable();
        return $entries[$vtable_offset]
            ?? $this->readVtableEntry($vtable_offset);
    }

    /**
     * Reads the table's vtable: every whole entry, keyed by byte offset, in
     * one unpack; tables that share a vtable share what the buffer keeps
     * of it. An offset it lacks is past the vtable, or past the buffer:
     * __offset() tells which.
     * @return int[]
     */
    protected function __vtable()
    {
        $bb = $this->bb;
        $pos = $this->bb_pos;
        // getInt() in line: a vtable is read for every table.
        if (!\is_int($pos) || $pos < 0 || $pos + 4 > \strlen($bb->_buffer)) {
            ByteBuffer::outOfRange($pos, 4, \strlen($bb->_buffer));
        }
        $soffset = \unpack("V", $bb->_buffer, $pos)[1];
        $vtable = $soffset >= 0x80000000 ? $pos - $soffset + 0x100000000
            : $pos - $soffset;
        if ($bb->_vtables_writes !== $bb->_writes) {
            $bb->_vtables = array();
            $bb->_vtables_writes = $bb->_writes;
        }
        $this->_vt_entries = $bb->_vtables[$vtable]
            ?? ($bb->_vtables[$vtable] = $this->vtableEntries($vtable));
        $this->_vt_vectors = array();
        $this->_vt_pos = $pos;
        $this->_vt_writes = $bb->_writes;
        return $this->_vt_entries;
    }

    private function vtableEntries($vtable)
    {
        $size = $this->bb->getUshort($vtable);
        $have = \min($size, \strlen($this->bb->_buffer) - $vtable) & ~1;
        $entries = array();
        if ($have > 0) {
            $at = 0;
            foreach (\unpack("v*", \substr($this->bb->_buffer, $vtable, $have)) as $entry) {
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
        if (!\is_int($offset) || $offset < 0 || $offset + 4 > \strlen($buffer)) {
            ByteBuffer::outOfRange($offset, 4, \strlen($buffer));
        }
        $uoffset = \unpack("V", $buffer, $offset)[1];
        if ($uoffset == 0 || $offset + $uoffset >= \strlen($buffer)) {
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
        // __indirect() and getUint() in line: strings are read often.
        $buffer = $this->bb->_buffer;
        $length = \strlen($buffer);
        if (!\is_int($offset) || $offset < 0 || $offset + 4 > $length) {
            ByteBuffer::outOfRange($offset, 4, $length);
        }
        $uoffset = \unpack("V", $buffer, $offset)[1];
        $start = $offset + $uoffset;
        if ($uoffset == 0 || $start >= $length) {
            throw new \OutOfRangeException(
                "quarvel: bad offset $uoffset at $offset");
        }
        if ($start + 4 > $length) {
            ByteBuffer::outOfRange($start, 4, $length);
        }
        $len = \unpack("V", $buffer, $start)[1];
        $start += 4;
        if ($start + $len > $length) {
            ByteBuffer::outOfRange($start, $len, $length);
        }
        return \substr($buffer, $start, $len);
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the number of elements
     */
    public function __vector_len($offset)
    {
        // getUint() in line.
        $at = $this->__vector($offset) - 4;
        $buffer = $this->bb->_buffer;
        if ($at + 4 > \strlen($buffer)) {
            ByteBuffer::outOfRange($at, 4, \strlen($buffer));
        }
        return \unpack("V", $buffer, $at)[1];
    }

    /**
     * @param int $offset the field's position relative to the table
     * @return int the position of the first element
     */
    public function __vector($offset)
    {
        // Kept with the vtable: accessors of a vector's elements ask for
        // its start once per element.
        if ($this->_vt_pos === $this->bb_pos &&
            $this->_vt_writes === $this->bb->_writes) {
            if (isset($this->_vt_vectors[$offset])) {
                return $this->_vt_vectors[$offset];
            }
            $cache = true;
        }
        // __indirect() in line.
        $at = $offset + $this->bb_pos;
        $buffer = $this->bb->_buffer;
        if (!\is_int($at) || $at < 0 || $at + 4 > \strlen($buffer)) {
            ByteBuffer::outOfRange($at, 4, \strlen($buffer));
        }
        $uoffset = \unpack("V", $buffer, $at)[1];
        if ($uoffset == 0 || $at + $uoffset >= \strlen($buffer)) {
            throw new \OutOfRangeException(
                "quarvel: bad offset $uoffset at $at");
        }
        $start = $at + $uoffset + 4;
        if (isset($cache)) {
            $this->_vt_vectors[$offset] = $start;
        }
        return $start;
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
        return \substr($this->bb->_buffer, $start, $len);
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
        if (\strlen($ident) != 4) {
            throw new \InvalidArgumentException(
                "quarvel: file identifier must be 4 characters long");
        }
        $start = $bb->getPosition() + 4;
        return $start + 4 <= $bb->capacity() &&
            \substr($bb->_buffer, $start, 4) === $ident;
    }
}
