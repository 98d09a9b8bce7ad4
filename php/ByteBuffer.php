<?php
// A bounds-checked view of a Quarvel buffer held in a PHP string: the reads
// that generated accessors call (getInt, getShort, ...) and writes for
// changing a buffer in place. Every access outside the buffer throws
// \OutOfRangeException, so corrupt buffers fail loudly.
// Built-in functions are called by their global names (\strlen): inside a
// namespace an unqualified call is resolved at run time, and strlen() and
// is_int() lose the opcodes they compile to.

namespace Ondrel\Quarvel;

class ByteBuffer
{
    /** @var string */
    public $_buffer;
    /** @var int */
    private $_pos = 0;
    /**
     * @var int changes with every write, to a value no other buffer has
     * had, so that vtables a Table read before a write are read again
     * after it
     */
    public $_writes = 0;
    /** @var array[] vtable entries by vtable position, as Table reads them */
    public $_vtables = array();
    /** @var int the write count _vtables was read at */
    public $_vtables_writes = 0;
    /**
     * @var array[] what toArray() reads of a table, by table class and
     * vtable position (see Table::__layout); cleared by every write
     */
    public $_layouts = array();
    /** @var int the tables a toArray() call may still read */
    public $_budget = 0;

    /** @var int the last value given to a buffer's _writes */
    private static $stamp = 0;

    public function __construct($bytes)
    {
        $this->_buffer = $bytes;
        $this->_writes = ++self::$stamp;
    }

    /** Marks the buffer as written, so that reads made before are made again. */
    public function changed()
    {
        $this->_writes = ++self::$stamp;
        $this->_layouts = array();
    }

    /**
     * @param string $bytes
     * @return ByteBuffer
     */
    public static function wrap($bytes)
    {
        return new ByteBuffer($bytes);
    }

    /**
     * @param int $size
     * @return ByteBuffer
     */
    public static function allocate($size)
    {
        return new ByteBuffer(\str_repeat("\0", $size));
    }

    public function capacity()
    {
        return \strlen($this->_buffer);
    }

    public function getPosition()
    {
        return $this->_pos;
    }

    public function setPosition($pos)
    {
        $this->_pos = $pos;
    }

    public function data()
    {
        return $this->_buffer;
    }

    /**
     * Throws unless $size bytes at $offset lie inside the buffer.
     */
    public function assertOffsetAndLength($offset, $size)
    {
        if (!\is_int($offset) || $offset < 0 ||
            $offset + $size > \strlen($this->_buffer)) {
            self::outOfRange($offset, $size, \strlen($this->_buffer));
        }
    }

    /** @throws \OutOfRangeException always */
    public static function outOfRange($offset, $size, $length)
    {
        throw new \OutOfRangeException(\sprintf(
            "quarvel: access of %d bytes at %s outside a buffer of %d bytes",
            $size, \var_export($offset, true), $length));
    }

    private function write($format, $offset, $size, $value)
    {
        $this->assertOffsetAndLength($offset, $size);
        $bytes = \pack($format, $value);
        for ($i = 0; $i < $size; $i++) {
            $this->_buffer[$offset + $i] = $bytes[$i];
        }
        $this->changed();
    }

    // Each read checks its bounds in line and reads with one call: single
    // bytes and shorts through ord(), cheaper than unpack() there.

    public function getByte($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset >= \strlen($this->_buffer)) {
            self::outOfRange($offset, 1, \strlen($this->_buffer));
        }
        return \ord($this->_buffer[$offset]);
    }

    public function getSbyte($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset >= \strlen($this->_buffer)) {
            self::outOfRange($offset, 1, \strlen($this->_buffer));
        }
        $v = \ord($this->_buffer[$offset]);
        return $v >= 0x80 ? $v - 0x100 : $v;
    }

    public function getBool($offset)
    {
        return $this->getByte($offset) != 0;
    }

    public function getUshort($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 2 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 2, \strlen($this->_buffer));
        }
        return \ord($this->_buffer[$offset]) | (\ord($this->_buffer[$offset + 1]) << 8);
    }

    public function getShort($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 2 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 2, \strlen($this->_buffer));
        }
        $v = \ord($this->_buffer[$offset]) | (\ord($this->_buffer[$offset + 1]) << 8);
        return $v >= 0x8000 ? $v - 0x10000 : $v;
    }

    public function getUint($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 4 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 4, \strlen($this->_buffer));
        }
        return \unpack("V", $this->_buffer, $offset)[1];
    }

    public function getInt($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 4 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 4, \strlen($this->_buffer));
        }
        $v = \unpack("V", $this->_buffer, $offset)[1];
        return $v >= 0x80000000 ? $v - 0x100000000 : $v;
    }

    /**
     * PHP integers are signed 64-bit: values of 2^63 and above come back
     * with the same bits, as negative integers.
     */
    public function getUlong($offset)
    {
        return $this->getLong($offset);
    }

    public function getLong($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 8 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 8, \strlen($this->_buffer));
        }
        return \unpack("P", $this->_buffer, $offset)[1];
    }

    public function getFloat($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 4 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 4, \strlen($this->_buffer));
        }
        return \unpack("g", $this->_buffer, $offset)[1];
    }

    public function getDouble($offset)
    {
        if (!\is_int($offset) || $offset < 0 || $offset + 8 > \strlen($this->_buffer)) {
            self::outOfRange($offset, 8, \strlen($this->_buffer));
        }
        return \unpack("e", $this->_buffer, $offset)[1];
    }

    public function putByte($offset, $value)
    {
        $this->write("C", $offset, 1, $value & 0xff);
    }

    public function putSbyte($offset, $value)
    {
        $this->putByte($offset, $value);
    }

    public function putBool($offset, $value)
    {
        $this->putByte($offset, $value ? 1 : 0);
    }

    public function putShort($offset, $value)
    {
        $this->write("v", $offset, 2, $value & 0xffff);
    }

    public function putUshort($offset, $value)
    {
        $this->putShort($offset, $value);
    }

    public function putInt($offset, $value)
    {
        $this->write("V", $offset, 4, $value & 0xffffffff);
    }

    public function putUint($offset, $value)
    {
        $this->putInt($offset, $value);
    }

    public function putLong($offset, $value)
    {
        $this->write("P", $offset, 8, $value);
    }

    public function putUlong($offset, $value)
    {
        $this->putLong($offset, $value);
    }

    public function putFloat($offset, $value)
    {
        $this->write("g", $offset, 4, $value);
    }

    public function putDouble($offset, $value)
    {
        $this->write("e", $offset, 8, $value);
    }
}
