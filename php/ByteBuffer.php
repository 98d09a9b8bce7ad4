<?php
// A bounds-checked view of a Quarvel buffer held in a PHP string: the reads
// that generated accessors call (getInt, getShort, ...) and writes for
// changing a buffer in place. Every access outside the buffer throws
// \OutOfRangeException, so corrupt buffers fail loudly.

namespace Ondrel\Quarvel;

class ByteBuffer
{
    /** @var string */
    public $_buffer;
    /** @var int */
    private $_pos = 0;

    public function __construct($bytes)
    {
        $this->_buffer = $bytes;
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
        return new ByteBuffer(str_repeat("\0", $size));
    }

    public function capacity()
    {
        return strlen($this->_buffer);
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
        if (!is_int($offset) || $offset < 0 ||
            $offset + $size > strlen($this->_buffer)) {
            throw new \OutOfRangeException(sprintf(
                "quarvel: access of %d bytes at %s outside a buffer of %d bytes",
                $size, var_export($offset, true), strlen($this->_buffer)));
        }
    }

    private function read($format, $offset, $size)
    {
        $this->assertOffsetAndLength($offset, $size);
        return unpack($format, $this->_buffer, $offset)[1];
    }

    private function write($format, $offset, $size, $value)
    {
        $this->assertOffsetAndLength($offset, $size);
        $bytes = pack($format, $value);
        for ($i = 0; $i < $size; $i++) {
            $this->_buffer[$offset + $i] = $bytes[$i];
        }
    }

    private static function signed($value, $bits)
    {
        $limit = 1 << ($bits - 1);
        return $value >= $limit ? $value - ($limit << 1) : $value;
    }

    public function getByte($offset)
    {
        return $this->read("C", $offset, 1);
    }

    public function getSbyte($offset)
    {
        return self::signed($this->getByte($offset), 8);
    }

    public function getBool($offset)
    {
        return $this->getByte($offset) != 0;
    }

    public function getUshort($offset)
    {
        return $this->read("v", $offset, 2);
    }

    public function getShort($offset)
    {
        return self::signed($this->getUshort($offset), 16);
    }

    public function getUint($offset)
    {
        return $this->read("V", $offset, 4);
    }

    public function getInt($offset)
    {
        return self::signed($this->getUint($offset), 32);
    }

    /**
     * PHP integers are signed 64-bit: values of 2^63 and above come back
     * with the same bits, as negative integers.
     */
    public function getUlong($offset)
    {
        return $this->read("P", $offset, 8);
    }

    public function getLong($offset)
    {
        return $this->read("P", $offset, 8);
    }

    public function getFloat($offset)
    {
        return $this->read("g", $offset, 4);
    }

    public function getDouble($offset)
    {
        return $this->read("e", $offset, 8);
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
