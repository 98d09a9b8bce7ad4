// Little-endian reads and writes at absolute positions of a byte array, the
// view that generated C# code and the builder work on.

using System;
using System.Runtime.InteropServices;

namespace Quarvel
{
    /// <summary>
    /// A byte array read and written little-endian at absolute positions.
    /// Every access is bounds-checked and fails with an
    /// ArgumentOutOfRangeException, whatever the bytes hold.
    /// </summary>
    public class ByteBuffer
    {
        private readonly byte[] _buffer;
        private int _pos;  // where the buffer's data starts

        public ByteBuffer(byte[] buffer) : this(buffer, 0) { }

        public ByteBuffer(byte[] buffer, int pos)
        {
            _buffer = buffer;
            Position = pos;
        }

        /// <summary>The size of the whole array; builder offsets count back from it.</summary>
        public int Length { get { return _buffer.Length; } }

        public byte[] Data { get { return _buffer; } }

        /// <summary>The position of the data's first byte (the root offset).</summary>
        public int Position
        {
            get { return _pos; }
            set
            {
                if (value < 0 || value > _buffer.Length) throw new ArgumentOutOfRangeException("value");
                _pos = value;
            }
        }

        /// <summary>Returns offset after checking that count bytes from it are in the array.</summary>
        public int CheckRange(int offset, int count)
        {
            if (offset < 0 || count < 0 || offset > _buffer.Length - count)
            {
                throw new ArgumentOutOfRangeException("offset", "read or write beyond the buffer");
            }
            return offset;
        }

        /// <summary>A copy of count bytes from offset.</summary>
        public byte[] ToArray(int offset, int count)
        {
            CheckRange(offset, count);
            var copy = new byte[count];
            Buffer.BlockCopy(_buffer, offset, copy, 0, count);
            return copy;
        }

        [StructLayout(LayoutKind.Explicit)]
        private struct Bits
        {
            [FieldOffset(0)] public int Int;
            [FieldOffset(0)] public float Float;
            [FieldOffset(0)] public long Long;
            [FieldOffset(0)] public double Double;
        }

        private ulong ReadLittleEndian(int offset, int count)
        {
            CheckRange(offset, count);
            ulong r = 0;
            for (int i = count - 1; i >= 0; i--) r = (r << 8) | _buffer[offset + i];
            return r;
        }

        public byte Get(int offset) { return _buffer[CheckRange(offset, 1)]; }
        public sbyte GetSbyte(int offset) { return (sbyte)Get(offset); }
        public short GetShort(int offset) { return (short)ReadLittleEndian(offset, 2); }
        public ushort GetUshort(int offset) { return (ushort)ReadLittleEndian(offset, 2); }
        public int GetInt(int offset) { return (int)ReadLittleEndian(offset, 4); }
        public uint GetUint(int offset) { return (uint)ReadLittleEndian(offset, 4); }
        public long GetLong(int offset) { return (long)ReadLittleEndian(offset, 8); }
        public ulong GetUlong(int offset) { return ReadLittleEndian(offset, 8); }

        public float GetFloat(int offset)
        {
            var bits = new Bits();
            bits.Int = GetInt(offset);
            return bits.Float;
        }

        public double GetDouble(int offset)
        {
            var bits = new Bits();
            bits.Long = GetLong(offset);
            return bits.Double;
        }

        public void Put(int offset, byte value) { _buffer[CheckRange(offset, 1)] = value; }
        public void PutSbyte(int offset, sbyte value) { Put(offset, (byte)value); }
        // Writes of 2, 4 and 8 bytes unrolled: the builder writes every
        // value so.
        public void PutShort(int offset, short value) { PutUshort(offset, (ushort)value); }
        public void PutUshort(int offset, ushort value)
        {
            CheckRange(offset, 2);
            _buffer[offset] = (byte)value;
            _buffer[offset + 1] = (byte)(value >> 8);
        }
        public void PutInt(int offset, int value) { PutUint(offset, (uint)value); }
        public void PutUint(int offset, uint value)
        {
            CheckRange(offset, 4);
            _buffer[offset] = (byte)value;
            _buffer[offset + 1] = (byte)(value >> 8);
            _buffer[offset + 2] = (byte)(value >> 16);
            _buffer[offset + 3] = (byte)(value >> 24);
        }
        public void PutLong(int offset, long value) { PutUlong(offset, (ulong)value); }
        public void PutUlong(int offset, ulong value)
        {
            CheckRange(offset, 8);
            uint low = (uint)value;
            uint high = (uint)(value >> 32);
            _buffer[offset] = (byte)low;
            _buffer[offset + 1] = (byte)(low >> 8);
            _buffer[offset + 2] = (byte)(low >> 16);
            _buffer[offset + 3] = (byte)(low >> 24);
            _buffer[offset + 4] = (byte)high;
            _buffer[offset + 5] = (byte)(high >> 8);
            _buffer[offset + 6] = (byte)(high >> 16);
            _buffer[offset + 7] = (byte)(high >> 24);
        }

        public void PutFloat(int offset, float value)
        {
            var bits = new Bits();
            bits.Float = value;
            PutInt(offset, bits.Int);
        }

        public void PutDouble(int offset, double value)
        {
            var bits = new Bits();
            bits.Double = value;
            PutLong(offset, bits.Long);
        }
    }
}
