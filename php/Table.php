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

    // toArray(): a table's fields in one unpack() whose format follows the
    // table's vtable, so each vtable is read once per table class; what
    // the generated __arrayAt() methods call.

    /** Levels of tables that toArray() enters at most, by default. */
    const MAX_DEPTH = 64;
    /**
     * Tables that one toArray() call reads at most, by default: a table
     * that several offsets share is read at each, so a small buffer could
     * else ask for an endless result.
     */
    const MAX_TABLES = 1000000;

    /** @var int[] the sizes of the unpack() codes of __layout() */
    private static $codeSizes = array(
        "C" => 1, "c" => 1, "v" => 2, "V" => 4, "P" => 8, "g" => 4, "e" => 8);

    /**
     * What __arrayAt() needs of a table with the vtable at $vtable: the
     * unpack() format of its present fields (named after them, in the
     * order they are stored, read from the first one on), the position of
     * the first one and the end of the last one, relative to the table,
     * and the position of each by vtable offset.
     * @param array[] $fields per field: its vtable offset, its name and its
     *   unpack() code ("a" and the size for a struct)
     * @return array array(format, start, end, positions)
     */
    public static function __layout(ByteBuffer $bb, $vtable, array $fields)
    {
        $b = $bb->_buffer;
        $len = \strlen($b);
        if ($vtable < 0 || $vtable + 2 > $len) {
            ByteBuffer::outOfRange($vtable, 2, $len);
        }
        $size = \unpack("v", $b, $vtable)[1];
        $positions = array();
        $present = array();
        foreach ($fields as $i => $field) {
            list($slot, $name, $code) = $field;
            // As __offset() reads an entry: any that starts in the vtable.
            if ($slot >= $size) {
                continue;
            }
            if ($vtable + $slot + 2 > $len) {
                ByteBuffer::outOfRange($vtable + $slot, 2, $len);
            }
            $o = \unpack("v", $b, $vtable + $slot)[1];
            if ($o === 0) {
                continue;
            }
            $positions[$slot] = $o;
            $width = $code[0] === "a" ? (int)\substr($code, 1)
                : self::$codeSizes[$code];
            $present[] = array($o, $i, $name, $code, $width);
        }
        \usort($present, function ($x, $y) {
            return $x[0] === $y[0] ? $x[1] - $y[1] : $x[0] - $y[0];
        });
        $format = "";
        $start = $present ? $present[0][0] : 0;
        $at = $start;
        $end = 0;
        foreach ($present as $p) {
            // "@" jumps (also back, where a corrupt vtable overlaps fields).
            if ($p[0] !== $at) {
                $format .= "@" . ($p[0] - $start) . "/";
            }
            $format .= $p[3] . $p[2] . "/";
            $at = $p[0] + $p[4];
            $end = \max($end, $at);
        }
        return array(\rtrim($format, "/"), $start, $end, $positions);
    }

    /** @throws \OutOfRangeException always */
    public static function __badOffset($uoffset, $at)
    {
        throw new \OutOfRangeException(
            "quarvel: bad offset $uoffset at $at");
    }

    /** @throws \OutOfRangeException always */
    public static function __tooDeep($depth)
    {
        throw new \OutOfRangeException($depth < 1
            ? "quarvel: tables nested deeper than toArray() enters"
            : "quarvel: more tables than toArray() reads");
    }

    // Vectors of scalars that unpack() has no little-endian code for, as
    // lists; $at is the first element, whose bounds are checked.

    public static function __bools($b, $at, $n)
    {
        $v = array();
        foreach (\unpack("C" . $n, $b, $at) as $x) {
            $v[] = $x !== 0;
        }
        return $v;
    }

    public static function __shorts($b, $at, $n)
    {
        $v = array();
        foreach (\unpack("v" . $n, $b, $at) as $x) {
            $v[] = ($x ^ 0x8000) - 0x8000;
        }
        return $v;
    }

    public static function __ints($b, $at, $n)
    {
        $v = array();
        foreach (\unpack("V" . $n, $b, $at) as $x) {
            $v[] = ($x ^ 0x80000000) - 0x80000000;
        }
        return $v;
    }

    /** A vector of strings whose element offsets are in bounds. */
    public static function __strings($b, $at, $n)
    {
        $len = \strlen($b);
        $v = array();
        // unpack() numbers from 1: element $k is at $at + 4 * ($k - 1).
        foreach (\unpack("V" . $n, $b, $at) as $k => $u) {
            $q = $at + 4 * ($k - 1) + $u;
            if ($u === 0 || $q + 4 > $len) {
                self::__badOffset($u, $at + 4 * ($k - 1));
            }
            $m = \unpack("V", $b, $q)[1];
            if ($q + 4 + $m > $len) {
                ByteBuffer::outOfRange($q + 4, $m, $len);
            }
            $v[] = \substr($b, $q + 4, $m);
        }
        return $v;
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
