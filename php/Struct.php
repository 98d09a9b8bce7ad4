<?php
// Base of generated struct classes: a struct is read in place at bb_pos.

namespace Ondrel\Quarvel;

abstract class Struct
{
    /** @var int */
    public $bb_pos;
    /** @var ByteBuffer */
    public $bb;
}
