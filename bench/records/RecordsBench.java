// Java runtime benchmark on the shared records, beside Gson.
//
// usage: java RecordsBench RECORDS.json RECORDS.bin [--check]
//
// Compiled with the runtime, the classes quarvelc -j generates for
// records.qvs and Gson (Debian: libgoogle-gson-java), the JDK having no JSON
// of its own. Prints one line per job: records/s and the ratio to Gson's
// parse (reads) or write (builds) measured in the same run. With --check it
// only confirms that the builder writes the bytes of RECORDS.bin and that
// the reader sees what the JSON holds.

import Bench.Batch;
import Bench.Item;
import Bench.Record;
import Bench.Vec3;
import com.google.gson.Gson;
import io.quarvel.QuarvelBuilder;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Map;

public class RecordsBench {
  static class JVec3 { float x, y, z; }
  static class JItem { long id; float weight; int slot; }
  static class JRecord {
    long id;
    short level;
    double score;
    String kind;
    String name;
    JVec3 pos;
    int[] values;
    JItem[] items;
  }
  static class JBatch { JRecord[] records; }

  static final Map<String, Byte> KINDS =
      Map.of("Idle", (byte) 0, "Active", (byte) 1, "Suspended", (byte) 2, "Closed", (byte) 3);

  static byte[] build(JRecord[] records) {
    QuarvelBuilder b = new QuarvelBuilder(1024);
    int[] offsets = new int[records.length];
    for (int i = 0; i < records.length; i++) {
      JRecord r = records[i];
      int name = b.createString(r.name);
      int values = Record.createValuesVector(b, r.values);
      int[] items = new int[r.items.length];
      for (int j = 0; j < items.length; j++) {
        JItem it = r.items[j];
        Item.startItem(b);
        Item.addWeight(b, it.weight);
        Item.addId(b, it.id);
        Item.addSlot(b, it.slot);
        items[j] = Item.endItem(b);
      }
      int itemsOff = Record.createItemsVector(b, items);
      // The order quarvelc writes a table in: 8-byte values first, then 4,
      // 2 and 1, each size from the highest slot down.
      Record.startRecord(b);
      Record.addScore(b, r.score);
      Record.addId(b, r.id);
      Record.addItems(b, itemsOff);
      Record.addValues(b, values);
      Record.addPos(b, Vec3.createVec3(b, r.pos.x, r.pos.y, r.pos.z));
      Record.addName(b, name);
      Record.addLevel(b, r.level);
      Record.addKind(b, KINDS.get(r.kind));
      offsets[i] = Record.endRecord(b);
    }
    int recs = Batch.createRecordsVector(b, offsets);
    Batch.startBatch(b);
    Batch.addRecords(b, recs);
    b.finish(Batch.endBatch(b));
    return b.sizedByteArray();
  }

  // Every field of every record, summed: integers and floats apart.
  static double[] read(ByteBuffer buf) {
    Batch batch = Batch.getRootAsBatch(buf);
    long total = 0;
    double floats = 0;
    Record r = new Record();
    Vec3 p = new Vec3();
    Item it = new Item();
    int n = batch.recordsLength();
    for (int i = 0; i < n; i++) {
      batch.records(r, i);
      total += r.id() + r.level() + r.kind() + r.name().length();
      floats += r.score();
      r.pos(p);
      floats += (double) p.x() + (double) p.y() + (double) p.z();
      int nv = r.valuesLength();
      for (int j = 0; j < nv; j++) total += r.values(j);
      int ni = r.itemsLength();
      for (int j = 0; j < ni; j++) {
        r.items(it, j);
        total += it.id() + it.slot();
        floats += it.weight();
      }
    }
    return new double[] {total, floats};
  }

  static double[] expectedSums(JRecord[] records) {
    long total = 0;
    double floats = 0;
    for (JRecord r : records) {
      total += r.id + r.level + KINDS.get(r.kind) + r.name.length();
      floats += r.score;
      floats += (double) r.pos.x + (double) r.pos.y + (double) r.pos.z;
      for (int v : r.values) total += v;
      for (JItem it : r.items) {
        total += it.id + it.slot;
        floats += it.weight;
      }
    }
    return new double[] {total, floats};
  }

  static double bestTime(Runnable job) {
    double best = Double.MAX_VALUE;
    for (int k = 0; k < 5; k++) {
      long start = System.nanoTime();
      int n = 0;
      double elapsed;
      do {
        job.run();
        n++;
        elapsed = (System.nanoTime() - start) / 1e9;
      } while (elapsed < 0.2);
      best = Math.min(best, elapsed / n);
    }
    return best;
  }

  static void report(String job, int n, double seconds, double base, String baseName) {
    String line = String.format("%-18s %-14s %10.0f records/s", "java", job, n / seconds);
    if (base > 0) line += String.format("  %5.2fx %s", base / seconds, baseName);
    System.out.println(line);
  }

  public static void main(String[] args) throws Exception {
    String text = new String(Files.readAllBytes(Paths.get(args[0])), StandardCharsets.UTF_8);
    byte[] binary = Files.readAllBytes(Paths.get(args[1]));
    Gson gson = new Gson();
    JBatch batch = gson.fromJson(text, JBatch.class);
    JRecord[] records = batch.records;
    if (!Arrays.equals(build(records), binary)) {
      System.out.println("java: the builder's bytes differ from quarvelc -b's");
      System.exit(1);
    }
    ByteBuffer buf = ByteBuffer.wrap(binary);
    if (!Arrays.equals(read(buf), expectedSums(records))) {
      System.out.println("java: the reader's sums differ from the JSON's");
      System.exit(1);
    }
    if (args.length > 2 && args[2].equals("--check")) {
      System.out.println("ok java records");
      return;
    }
    int n = records.length;
    double parse = bestTime(() -> gson.fromJson(text, JBatch.class));
    double write = bestTime(() -> gson.toJson(batch));
    report("gson parse", n, parse, 0, "");
    report("gson write", n, write, 0, "");
    report("build", n, bestTime(() -> build(records)), write, "gson write");
    report("read", n, bestTime(() -> read(buf)), parse, "gson parse");
  }
}
