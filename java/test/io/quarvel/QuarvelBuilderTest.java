// The runtime as Maven builds and tests it: the builder writes the
// reference layouts byte for byte, and a table view reads them back.

package io.quarvel;

import static org.junit.Assert.assertEquals;

import java.nio.ByteBuffer;
import org.junit.Test;

public class QuarvelBuilderTest {
  // A table of one int field, as a generated reader sees it.
  static final class One extends Table {
    One(ByteBuffer bb) {
      this.bb = bb;
      this.bb_pos = bb.getInt(bb.position()) + bb.position();
    }
    int value() {
      int o = __offset(4);
      return o != 0 ? bb.getInt(o + bb_pos) : -1;
    }
    String text() {
      int o = __offset(4);
      return o != 0 ? __string(o + bb_pos) : null;
    }
  }

  static String hex(byte[] bytes) {
    StringBuilder out = new StringBuilder();
    for (byte b : bytes) out.append(String.format("%02x", b));
    return out.toString();
  }

  static QuarvelBuilder table(int value, String ident, boolean sizePrefix) {
    QuarvelBuilder b = new QuarvelBuilder(16);
    b.startObject(2);
    b.addInt(0, value, 0);
    if (sizePrefix) b.finishSizePrefixed(b.endObject(), ident);
    else b.finish(b.endObject(), ident);
    return b;
  }

  @Test
  public void writesTheReferenceLayouts() {
    String[][] cases = {
        {null, "false", "0c000000080008000400000008000000" + "07000000"},
        {"BQVS", "false", "1000000042515653080008000400000008000000" + "07000000"},
        {null, "true", "140000000c000000080008000400000008000000" + "07000000"},
    };
    for (String[] c : cases) {
      byte[] bytes = table(7, c[0], Boolean.parseBoolean(c[1])).sizedByteArray();
      assertEquals(String.valueOf(c[0]) + " " + c[1], c[2], hex(bytes));
    }
  }

  @Test
  public void readsBackAndLeavesDefaultsOut() {
    assertEquals(7, new One(table(7, null, false).dataBuffer()).value());
    assertEquals(-1, new One(table(0, null, false).dataBuffer()).value());
    QuarvelBuilder b = new QuarvelBuilder(8);
    int text = b.createString("abc");
    b.startObject(1);
    b.addOffset(0, text, 0);
    b.finish(b.endObject());
    assertEquals("abc", new One(b.dataBuffer()).text());
  }
}
