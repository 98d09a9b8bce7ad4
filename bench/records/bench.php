<?php
// PHP runtime benchmark on the shared records, beside json_decode and
// json_encode.
//
// usage: php bench.php RUNTIME_DIR GENERATED_DIR RECORDS.json RECORDS.bin [--check]
//
// Prints one line per job: records/s and the ratio to json_decode (reads)
// or json_encode (builds) measured in the same run. With --check it only
// confirms that the builder writes the bytes of RECORDS.bin and that the
// reader sees what the JSON holds.

use Bench\Batch;
use Bench\Item;
use Bench\Kind;
use Bench\Record;
use Bench\Vec3;
use Ondrel\Quarvel\ByteBuffer;
use Ondrel\Quarvel\QuarvelBuilder;

require $argv[1] . "/autoload.php";
$generated = $argv[2];
spl_autoload_register(function ($class) use ($generated) {
    require $generated . "/" . str_replace("\\", "/", $class) . ".php";
});

const KINDS = array("Idle" => Kind::Idle, "Active" => Kind::Active,
                    "Suspended" => Kind::Suspended, "Closed" => Kind::Closed);

function build(array $records)
{
    $b = new QuarvelBuilder(1024);
    $offsets = array();
    foreach ($records as $r) {
        $name = $b->createString($r["name"]);
        $values = Record::createValuesVector($b, $r["values"]);
        $items = array();
        foreach ($r["items"] as $it) {
            Item::startItem($b);
            Item::addWeight($b, $it["weight"]);
            Item::addId($b, $it["id"]);
            Item::addSlot($b, $it["slot"]);
            $items[] = Item::endItem($b);
        }
        $items_off = Record::createItemsVector($b, $items);
        // The order quarvelc writes a table in: 8-byte values first, then
        // 4, 2 and 1, each size from the highest slot down.
        Record::startRecord($b);
        Record::addScore($b, $r["score"]);
        Record::addId($b, $r["id"]);
        Record::addItems($b, $items_off);
        Record::addValues($b, $values);
        $p = $r["pos"];
        Record::addPos($b, Vec3::createVec3($b, $p["x"], $p["y"], $p["z"]));
        Record::addName($b, $name);
        Record::addLevel($b, $r["level"]);
        Record::addKind($b, KINDS[$r["kind"]]);
        $offsets[] = Record::endRecord($b);
    }
    $recs = Batch::createRecordsVector($b, $offsets);
    Batch::startBatch($b);
    Batch::addRecords($b, $recs);
    $b->finish(Batch::endBatch($b));
    return $b->sizedByteArray();
}

// Every field of every record, summed: integers and floats apart. Each
// record is read whole, as an array (Batch::getRecordsArrays()).
function read($bytes)
{
    $batch = Batch::getRootAsBatch(ByteBuffer::wrap($bytes));
    $total = 0;
    $floats = 0.0;
    foreach ($batch->getRecordsArrays() as $r) {
        $total += $r["id"] + $r["level"] + $r["kind"] + strlen($r["name"]);
        $floats += $r["score"];
        $p = $r["pos"];
        $floats += $p["x"] + $p["y"] + $p["z"];
        foreach ($r["values"] as $v) {
            $total += $v;
        }
        foreach ($r["items"] as $it) {
            $total += $it["id"] + $it["slot"];
            $floats += $it["weight"];
        }
    }
    return array($total, $floats);
}

// The same through the accessors, one call per field.
function read_accessors($bytes)
{
    $batch = Batch::getRootAsBatch(ByteBuffer::wrap($bytes));
    $total = 0;
    $floats = 0.0;
    $n = $batch->getRecordsLength();
    for ($i = 0; $i < $n; $i++) {
        $r = $batch->getRecords($i);
        $total += $r->getId() + $r->getLevel() + $r->getKind() +
            strlen($r->getName());
        $floats += $r->getScore();
        $p = $r->getPos();
        $floats += $p->GetX() + $p->GetY() + $p->GetZ();
        $nv = $r->getValuesLength();
        for ($j = 0; $j < $nv; $j++) {
            $total += $r->getValues($j);
        }
        $ni = $r->getItemsLength();
        for ($j = 0; $j < $ni; $j++) {
            $it = $r->getItems($j);
            $total += $it->getId() + $it->getSlot();
            $floats += $it->getWeight();
        }
    }
    return array($total, $floats);
}

function expected_sums(array $records)
{
    $total = 0;
    $floats = 0.0;
    foreach ($records as $r) {
        $total += $r["id"] + $r["level"] + KINDS[$r["kind"]] +
            strlen($r["name"]);
        $floats += $r["score"];
        $p = $r["pos"];
        $floats += $p["x"] + $p["y"] + $p["z"];
        foreach ($r["values"] as $v) {
            $total += $v;
        }
        foreach ($r["items"] as $it) {
            $total += $it["id"] + $it["slot"];
            $floats += $it["weight"];
        }
    }
    return array($total, $floats);
}

// The best time of one call of each job. The jobs take turns, round after
// round, so that a change in the machine's load reaches each.
function best_times(array $jobs, $rounds = 7, $min_seconds = 0.15)
{
    $best = array_fill(0, count($jobs), INF);
    for ($k = 0; $k < $rounds; $k++) {
        foreach ($jobs as $i => $job) {
            $start = hrtime(true);
            $n = 0;
            do {
                $job();
                $n++;
                $elapsed = (hrtime(true) - $start) / 1e9;
            } while ($elapsed < $min_seconds);
            $best[$i] = min($best[$i], $elapsed / $n);
        }
    }
    return $best;
}

function report($job, $n, $seconds, $base = null, $base_name = "")
{
    $line = sprintf("%-18s %-14s %10.0f records/s", "php", $job, $n / $seconds);
    if ($base !== null) {
        $line .= sprintf("  %5.2fx %s", $base / $seconds, $base_name);
    }
    echo $line, "\n";
}

$text = file_get_contents($argv[3]);
$binary = file_get_contents($argv[4]);
$records = json_decode($text, true)["records"];
if (build($records) !== $binary) {
    echo "php: the builder's bytes differ from quarvelc -b's\n";
    exit(1);
}
$sums = expected_sums($records);
if (read($binary) !== $sums || read_accessors($binary) !== $sums) {
    echo "php: the reader's sums differ from the JSON's\n";
    exit(1);
}
if (in_array("--check", $argv)) {
    echo "ok php records\n";
    exit(0);
}
$batch = array("records" => $records);
$n = count($records);
list($parse, $write, $built, $read, $read_accessors) = best_times(array(
    function () use ($text) { json_decode($text, true); },
    function () use ($batch) { json_encode($batch); },
    function () use ($records) { build($records); },
    function () use ($binary) { read($binary); },
    function () use ($binary) { read_accessors($binary); }));
report("json_decode", $n, $parse);
report("json_encode", $n, $write);
report("build", $n, $built, $write, "json_encode");
report("read", $n, $read, $parse, "json_decode");
report("read accessors", $n, $read_accessors, $parse, "json_decode");
