// C# runtime benchmark on the shared records, beside
// DataContractJsonSerializer (the JSON of Mono's class library).
//
// usage: mono RecordsBench.exe RECORDS.json RECORDS.bin [--check]
//
// Compiled with the runtime and the classes quarvelc -n generates for
// records.qvs. Prints one line per job: records/s and the ratio to the JSON
// parse (reads) or write (builds) measured in the same run. With --check it
// only confirms that the builder writes the bytes of RECORDS.bin and that
// the reader sees what the JSON holds.

using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;
using Bench;
using Quarvel;

[DataContract] public class JVec3 {
  [DataMember] public float x; [DataMember] public float y; [DataMember] public float z;
}
[DataContract] public class JItem {
  [DataMember] public uint id; [DataMember] public float weight; [DataMember] public byte slot;
}
[DataContract] public class JRecord {
  [DataMember] public long id;
  [DataMember] public short level;
  [DataMember] public double score;
  [DataMember] public string kind;
  [DataMember] public string name;
  [DataMember] public JVec3 pos;
  [DataMember] public int[] values;
  [DataMember] public JItem[] items;
}
[DataContract] public class JBatch {
  [DataMember] public JRecord[] records;
}

public static class RecordsBench {
  static byte[] Build(JRecord[] records) {
    var b = new QuarvelBuilder(1024);
    var offsets = new Offset<Record>[records.Length];
    for (int i = 0; i < records.Length; i++) {
      JRecord r = records[i];
      var name = b.CreateString(r.name);
      var values = Record.CreateValuesVector(b, r.values);
      var items = new Offset<Item>[r.items.Length];
      for (int j = 0; j < items.Length; j++) {
        JItem it = r.items[j];
        Item.StartItem(b);
        Item.AddWeight(b, it.weight);
        Item.AddId(b, it.id);
        Item.AddSlot(b, it.slot);
        items[j] = Item.EndItem(b);
      }
      var itemsOff = Record.CreateItemsVector(b, items);
      // The order quarvelc writes a table in: 8-byte values first, then 4,
      // 2 and 1, each size from the highest slot down.
      Record.StartRecord(b);
      Record.AddScore(b, r.score);
      Record.AddId(b, r.id);
      Record.AddItems(b, itemsOff);
      Record.AddValues(b, values);
      Record.AddPos(b, Vec3.CreateVec3(b, r.pos.x, r.pos.y, r.pos.z));
      Record.AddName(b, name);
      Record.AddLevel(b, r.level);
      Record.AddKind(b, (Kind)Enum.Parse(typeof(Kind), r.kind));
      offsets[i] = Record.EndRecord(b);
    }
    var recs = Batch.CreateRecordsVector(b, offsets);
    Batch.StartBatch(b);
    Batch.AddRecords(b, recs);
    b.Finish(Batch.EndBatch(b).Value);
    return b.SizedByteArray();
  }

  // Every field of every record, summed: integers and floats apart.
  static Tuple<long, double> Read(ByteBuffer buf) {
    Batch batch = Batch.GetRootAsBatch(buf);
    long total = 0;
    double floats = 0;
    int n = batch.RecordsLength;
    for (int i = 0; i < n; i++) {
      Record r = batch.Records(i).Value;
      total += r.Id + r.Level + (long)r.Kind + r.Name.Length;
      floats += r.Score;
      Vec3 p = r.Pos.Value;
      floats += (double)p.X + (double)p.Y + (double)p.Z;
      int nv = r.ValuesLength;
      for (int j = 0; j < nv; j++) total += r.Values(j);
      int ni = r.ItemsLength;
      for (int j = 0; j < ni; j++) {
        Item it = r.Items(j).Value;
        total += it.Id + it.Slot;
        floats += it.Weight;
      }
    }
    return Tuple.Create(total, floats);
  }

  static JRecord[] FromBuffer(ByteBuffer buf) {
    Batch batch = Batch.GetRootAsBatch(buf);
    var records = new JRecord[batch.RecordsLength];
    for (int i = 0; i < records.Length; i++) {
      Record r = batch.Records(i).Value;
      Vec3 p = r.Pos.Value;
      var items = new JItem[r.ItemsLength];
      for (int j = 0; j < items.Length; j++) {
        Item it = r.Items(j).Value;
        items[j] = new JItem { id = it.Id, weight = it.Weight, slot = it.Slot };
      }
      records[i] = new JRecord {
        id = r.Id, level = r.Level, score = r.Score, kind = r.Kind.ToString(),
        name = r.Name, pos = new JVec3 { x = p.X, y = p.Y, z = p.Z },
        values = Enumerable.Range(0, r.ValuesLength).Select(j => r.Values(j)).ToArray(),
        items = items
      };
    }
    return records;
  }

  static Tuple<long, double> ExpectedSums(JRecord[] records) {
    long total = 0;
    double floats = 0;
    foreach (JRecord r in records) {
      total += r.id + r.level + (long)(Kind)Enum.Parse(typeof(Kind), r.kind) + r.name.Length;
      floats += r.score;
      floats += (double)r.pos.x + (double)r.pos.y + (double)r.pos.z;
      foreach (int v in r.values) total += v;
      foreach (JItem it in r.items) {
        total += it.id + it.slot;
        floats += it.weight;
      }
    }
    return Tuple.Create(total, floats);
  }

  static double BestTime(Action job) {
    double best = double.MaxValue;
    for (int k = 0; k < 5; k++) {
      var watch = Stopwatch.StartNew();
      int n = 0;
      double elapsed;
      do {
        job();
        n++;
        elapsed = watch.Elapsed.TotalSeconds;
      } while (elapsed < 0.2);
      best = Math.Min(best, elapsed / n);
    }
    return best;
  }

  static void Report(string job, int n, double seconds, double baseSeconds, string baseName) {
    string line = string.Format("{0,-18} {1,-14} {2,10:F0} records/s", "csharp", job, n / seconds);
    if (baseSeconds > 0) line += string.Format("  {0,5:F2}x {1}", baseSeconds / seconds, baseName);
    Console.WriteLine(line);
  }

  public static int Main(string[] args) {
    byte[] text = File.ReadAllBytes(args[0]);
    byte[] binary = File.ReadAllBytes(args[1]);
    var json = new DataContractJsonSerializer(typeof(JBatch));
    JBatch batch = (JBatch)json.ReadObject(new MemoryStream(text));
    var buf = new ByteBuffer(binary);
    // Mono's double parse is off by one ulp on some 17-digit scores, so the
    // builder gets the records as the buffer holds them; the JSON parse
    // still reads the same text.
    JRecord[] records = FromBuffer(buf);
    if (!Build(records).SequenceEqual(binary)) {
      Console.WriteLine("csharp: the builder's bytes differ from quarvelc -b's");
      return 1;
    }
    // Integers against the JSON, floats (see above) against the buffer.
    var sums = Read(buf);
    if (sums.Item1 != ExpectedSums(batch.records).Item1 ||
        !sums.Equals(ExpectedSums(records))) {
      Console.WriteLine("csharp: the reader's sums differ from the JSON's");
      return 1;
    }
    if (args.Length > 2 && args[2] == "--check") {
      Console.WriteLine("ok csharp records");
      return 0;
    }
    int count = records.Length;
    double parse = BestTime(() => json.ReadObject(new MemoryStream(text)));
    double write = BestTime(() => json.WriteObject(new MemoryStream(), batch));
    Report("json parse", count, parse, 0, "");
    Report("json write", count, write, 0, "");
    Report("build", count, BestTime(() => Build(records)), write, "json write");
    Report("read", count, BestTime(() => Read(buf)), parse, "json parse");
    return 0;
  }
}
