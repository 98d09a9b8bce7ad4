<?php
// Loads the runtime classes; include this file before generated code.

require_once __DIR__ . "/ByteBuffer.php";
require_once __DIR__ . "/Struct.php";
require_once __DIR__ . "/Table.php";
require_once __DIR__ . "/QuarvelBuilder.php";
