// The position of a table in a buffer and the field, string, vector and
// union reads that generated table accessors call.

using System;
using System.Text;

namespace Quarvel
{
    /// <summary>
    /// A table in a buffer. Reads of a corrupt buffer fail with an
    /// ArgumentOutOfRangeException and nothing else.
    /// </summary>
    public struct Table
    {
        public int bb_pos;
        public ByteBuffer bb;

        public ByteBuffer ByteBuffer { get { return bb; } }

        // The offset of a field from the start of the table at position
        // table, or 0 when it is absent (also beyond the vtable's slots).
        private static int FieldOffset(int vtableOffset, int table, ByteBuffer bb)
        {
            int vtable = table - bb.GetInt(table);
            return vtableOffset < bb.GetUshort(vtable) ? bb.GetUshort(vtable + vtableOffset) : 0;
        }

        /// <summary>A field's offset from the table start, 0 when absent.</summary>
        public int __offset(int vtableOffset)
        {
            return FieldOffset(vtableOffset, bb_pos, bb);
        }

        /// <summary>
        /// The position of a field of the table that ends offset bytes before
        /// the end of bb (a builder offset), or 0 when it is absent.
        /// </summary>
        public static int __offset(int vtableOffset, int offset, ByteBuffer bb)
        {
            int table = bb.Length - offset;
            int field = FieldOffset(vtableOffset, table, bb);
            return field != 0 ? table + field : 0;
        }

        /// <summary>Follows the 32-bit offset stored at the position offset.</summary>
        public int __indirect(int offset) { return offset + bb.GetInt(offset); }

        public static int __indirect(int offset, ByteBuffer bb) { return offset + bb.GetInt(offset); }

        /// <summary>The string that the offset stored at the position offset refers to.</summary>
        public string __string(int offset)
        {
            offset += bb.GetInt(offset);
            int len = bb.GetInt(offset);
            int start = bb.CheckRange(offset + 4, len);
            return Encoding.UTF8.GetString(bb.Data, start, len);
        }

        /// <summary>The element count of the vector of the field at offset.</summary>
        public int __vector_len(int offset)
        {
            offset += bb_pos;
            offset += bb.GetInt(offset);
            return bb.GetInt(offset);
        }

        /// <summary>The position of the first element of the vector of the field at offset.</summary>
        public int __vector(int offset)
        {
            offset += bb_pos;
            return offset + bb.GetInt(offset) + 4;
        }

        /// <summary>The bytes of a string or byte vector field; null when absent.</summary>
        public ArraySegment<byte>? __vector_as_arraysegment(int offset)
        {
            return __vector_as_arraysegment(offset, 1);
        }

        /// <summary>
        /// The bytes of a scalar vector field of elemSize-byte elements (the
        /// element count times elemSize of them); null when absent.
        /// </summary>
        public ArraySegment<byte>? __vector_as_arraysegment(int offset, int elemSize)
        {
            int o = __offset(offset);
            if (o == 0) return null;
            int pos = __vector(o);
            long bytes = (long)__vector_len(o) * elemSize;
            if (bytes > int.MaxValue)
            {
                throw new ArgumentOutOfRangeException("offset", "read or write beyond the buffer");
            }
            int len = (int)bytes;
            return new ArraySegment<byte>(bb.Data, bb.CheckRange(pos, len), len);
        }

        /// <summary>The union member table that the field at offset refers to.</summary>
        public T __union<T>(int offset) where T : struct, IQuarvelObject
        {
            offset += bb_pos;
            T t = new T();
            t.__init(offset + bb.GetInt(offset), bb);
            return t;
        }

        /// <summary>True when the buffer that starts at bb's position carries ident.</summary>
        public static bool __has_identifier(ByteBuffer bb, string ident)
        {
            if (ident.Length != QuarvelConstants.FileIdentifierLength)
            {
                throw new ArgumentException("file identifiers have 4 characters", "ident");
            }
            for (int i = 0; i < QuarvelConstants.FileIdentifierLength; i++)
            {
                if (ident[i] != (char)bb.Get(bb.Position + sizeof(int) + i)) return false;
            }
            return true;
        }

        /// <summary>Compares the strings referred to by the offsets stored at two positions.</summary>
        public static int CompareStrings(int offset_1, int offset_2, ByteBuffer bb)
        {
            // An absent key (position 0) reads as the empty string, not as
            // the bytes the root offset points to.
            int len_1 = 0, len_2 = 0, start_1 = 0, start_2 = 0;
            if (offset_1 != 0)
            {
                offset_1 += bb.GetInt(offset_1);
                len_1 = bb.GetInt(offset_1);
                start_1 = bb.CheckRange(offset_1 + 4, len_1);
            }
            if (offset_2 != 0)
            {
                offset_2 += bb.GetInt(offset_2);
                len_2 = bb.GetInt(offset_2);
                start_2 = bb.CheckRange(offset_2 + 4, len_2);
            }
            int len = Math.Min(len_1, len_2);
            for (int i = 0; i < len; i++)
            {
                byte b1 = bb.Get(start_1 + i), b2 = bb.Get(start_2 + i);
                if (b1 != b2) return b1 - b2;
            }
            return len_1.CompareTo(len_2);
        }

        /// <summary>Compares the string referred to at offset_1 with the UTF-8 bytes of key.</summary>
        public static int CompareStrings(int offset_1, byte[] key, ByteBuffer bb)
        {
            // An absent key (position 0) reads as the empty string.
            int len_1 = 0, start_1 = 0;
            if (offset_1 != 0)
            {
                offset_1 += bb.GetInt(offset_1);
                len_1 = bb.GetInt(offset_1);
                start_1 = bb.CheckRange(offset_1 + 4, len_1);
            }
            int len = Math.Min(len_1, key.Length);
            for (int i = 0; i < len; i++)
            {
                byte b1 = bb.Get(start_1 + i);
                if (b1 != key[i]) return b1 - key[i];
            }
            return len_1.CompareTo(key.Length);
        }
    }

    /// <summary>Sizes of the wire format.</summary>
    public static class QuarvelConstants
    {
        public const int FileIdentifierLength = 4;
        /// <summary>Buffers stay below this size, so every offset fits an int.</summary>
        public const int MaxBufferSize = 0x7FFFFFFF;
    }
}
