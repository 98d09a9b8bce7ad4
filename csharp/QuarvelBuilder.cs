// Writes buffers back to front, as the C++ builder does, so that a buffer
// built here is byte for byte the one the C++ builder (and quarvelc -b)
// writes for the same calls: the same alignment, vtables of every declared
// slot, de-duplicated against all earlier vtables (the oldest match wins).

using System;
using System.Text;

namespace Quarvel
{
    /// <summary>
    /// Builds one buffer. Offsets count from the end of the buffer, so they
    /// stay valid while it grows. Misuse (nesting, a missing required field,
    /// a wrong identifier) throws InvalidOperationException or ArgumentException.
    /// </summary>
    public class QuarvelBuilder
    {
        private ByteBuffer _bb;
        private int _space;            // free bytes before the data
        private int _minAlign = 1;     // largest alignment used so far
        private int[] _vtable = new int[16];  // builder offsets of the current table's fields
        private int _numFields = -1;   // slots of the current table; -1: none
        private bool _nested;          // a table or vector is under construction
        private bool _finished;
        private int _objectStart;      // Offset when the current table started
        private int[] _vtables = new int[16];  // offsets of every vtable written
        private int _numVtables;
        private int _vectorNumElems;

        public QuarvelBuilder(int initialSize)
        {
            if (initialSize <= 0) initialSize = 1;
            _bb = new ByteBuffer(new byte[initialSize]);
            _space = initialSize;
        }

        public QuarvelBuilder() : this(1024) { }

        /// <summary>Writes fields equal to their default too.</summary>
        public bool ForceDefaults { get; set; }

        /// <summary>Forgets everything written; the memory is kept.</summary>
        public void Clear()
        {
            _space = _bb.Length;
            Array.Clear(_bb.Data, 0, _bb.Length);
            _minAlign = 1;
            _numFields = -1;
            _nested = false;
            _finished = false;
            _numVtables = 0;
        }

        /// <summary>Bytes written so far.</summary>
        public int Offset { get { return _bb.Length - _space; } }

        // Moves the data to the end of a larger array; offsets from the end stay.
        private void Grow(int needed)
        {
            int used = Offset;
            if ((long)used + needed >= QuarvelConstants.MaxBufferSize)
            {
                throw new InvalidOperationException("buffer reached 2^31 - 1 bytes");
            }
            long wanted = Math.Max(2L * _bb.Length, (long)used + needed);
            int capacity = (int)Math.Min(wanted, (long)QuarvelConstants.MaxBufferSize - 1);
            var data = new byte[capacity];
            Buffer.BlockCopy(_bb.Data, _space, data, capacity - used, used);
            _space += capacity - _bb.Length;
            _bb = new ByteBuffer(data);
        }

        private void EnsureSpace(int needed)
        {
            if (_space < needed) Grow(needed);
        }

        /// <summary>Writes n zero bytes.</summary>
        public void Pad(int n)
        {
            if (n == 0) return;  // what most values need
            EnsureSpace(n);
            for (int i = 0; i < n; i++) _bb.Put(--_space, 0);
        }

        /// <summary>
        /// Raises the buffer alignment to size and pads so that after
        /// additionalBytes more bytes the size is a multiple of size.
        /// </summary>
        public void Prep(int size, int additionalBytes)
        {
            if (size > _minAlign) _minAlign = size;
            Pad(PaddingBytes(Offset + additionalBytes, size));
        }

        // Pads like Prep without raising the buffer's alignment.
        private void PreAlign(int len, int alignment)
        {
            Pad(PaddingBytes(Offset + len, alignment));
        }

        private static int PaddingBytes(int size, int alignment)
        {
            return (~size + 1) & (alignment - 1);
        }

        // Raw writes at the front, with no alignment.
        public void PutBool(bool x) { PutByte((byte)(x ? 1 : 0)); }
        public void PutSbyte(sbyte x) { EnsureSpace(1); _bb.PutSbyte(_space -= 1, x); }
        public void PutByte(byte x) { EnsureSpace(1); _bb.Put(_space -= 1, x); }
        public void PutShort(short x) { EnsureSpace(2); _bb.PutShort(_space -= 2, x); }
        public void PutUshort(ushort x) { EnsureSpace(2); _bb.PutUshort(_space -= 2, x); }
        public void PutInt(int x) { EnsureSpace(4); _bb.PutInt(_space -= 4, x); }
        public void PutUint(uint x) { EnsureSpace(4); _bb.PutUint(_space -= 4, x); }
        public void PutLong(long x) { EnsureSpace(8); _bb.PutLong(_space -= 8, x); }
        public void PutUlong(ulong x) { EnsureSpace(8); _bb.PutUlong(_space -= 8, x); }
        public void PutFloat(float x) { EnsureSpace(4); _bb.PutFloat(_space -= 4, x); }
        public void PutDouble(double x) { EnsureSpace(8); _bb.PutDouble(_space -= 8, x); }

        // Aligned writes: vector elements and field values.
        public void AddBool(bool x) { Prep(1, 0); PutBool(x); }
        public void AddSbyte(sbyte x) { Prep(1, 0); PutSbyte(x); }
        public void AddByte(byte x) { Prep(1, 0); PutByte(x); }
        public void AddShort(short x) { Prep(2, 0); PutShort(x); }
        public void AddUshort(ushort x) { Prep(2, 0); PutUshort(x); }
        public void AddInt(int x) { Prep(4, 0); PutInt(x); }
        public void AddUint(uint x) { Prep(4, 0); PutUint(x); }
        public void AddLong(long x) { Prep(8, 0); PutLong(x); }
        public void AddUlong(ulong x) { Prep(8, 0); PutUlong(x); }
        public void AddFloat(float x) { Prep(4, 0); PutFloat(x); }
        public void AddDouble(double x) { Prep(8, 0); PutDouble(x); }

        /// <summary>Writes a reference to the object at builder offset off.</summary>
        public void AddOffset(int off)
        {
            Prep(sizeof(int), 0);
            if (off <= 0 || off > Offset)
            {
                throw new InvalidOperationException("offset to an object not written before");
            }
            PutInt(Offset - off + sizeof(int));
        }

        // Table fields: o is the field's index; a value equal to its default
        // is left out unless defaults are forced.
        public void AddBool(int o, bool x, bool d) { if (ForceDefaults || x != d) { AddBool(x); Slot(o); } }
        public void AddSbyte(int o, sbyte x, sbyte d) { if (ForceDefaults || x != d) { AddSbyte(x); Slot(o); } }
        public void AddByte(int o, byte x, byte d) { if (ForceDefaults || x != d) { AddByte(x); Slot(o); } }
        public void AddShort(int o, short x, short d) { if (ForceDefaults || x != d) { AddShort(x); Slot(o); } }
        public void AddUshort(int o, ushort x, ushort d) { if (ForceDefaults || x != d) { AddUshort(x); Slot(o); } }
        public void AddInt(int o, int x, int d) { if (ForceDefaults || x != d) { AddInt(x); Slot(o); } }
        public void AddUint(int o, uint x, uint d) { if (ForceDefaults || x != d) { AddUint(x); Slot(o); } }
        public void AddLong(int o, long x, long d) { if (ForceDefaults || x != d) { AddLong(x); Slot(o); } }
        public void AddUlong(int o, ulong x, ulong d) { if (ForceDefaults || x != d) { AddUlong(x); Slot(o); } }
        public void AddFloat(int o, float x, double d) { if (ForceDefaults || x != d) { AddFloat(x); Slot(o); } }
        public void AddDouble(int o, double x, double d) { if (ForceDefaults || x != d) { AddDouble(x); Slot(o); } }
        public void AddOffset(int o, int x, int d) { if (x != 0) { AddOffset(x); Slot(o); } }

        /// <summary>Records a struct just written inline (x is Offset after it).</summary>
        public void AddStruct(int o, int x, int d)
        {
            if (x == d) return;
            if (x != Offset) throw new InvalidOperationException("structs are written inline in tables");
            Slot(o);
        }

        /// <summary>
        /// Records the value just added as field o of the table under
        /// construction; key fields are written this way, defaults included.
        /// </summary>
        public void Slot(int o)
        {
            if (o < 0 || o >= _numFields)
            {
                throw new InvalidOperationException("field outside the table under construction");
            }
            if (_vtable[o] != 0) throw new InvalidOperationException("field added twice");
            _vtable[o] = Offset;
        }

        private void NotNested()
        {
            if (_nested) throw new InvalidOperationException("a table or vector is under construction");
        }

        /// <summary>Starts a table of numfields slots, deprecated fields included.</summary>
        public void StartObject(int numfields)
        {
            NotNested();
            // One store for every table's slots, cleared as each starts.
            if (_vtable.Length < numfields)
            {
                _vtable = new int[Math.Max(numfields, 2 * _vtable.Length)];
            }
            else
            {
                Array.Clear(_vtable, 0, numfields);
            }
            _numFields = numfields;
            _objectStart = Offset;
            _nested = true;
        }

        /// <summary>Ends the table: writes its vtable, or shares an identical earlier one.</summary>
        public int EndObject()
        {
            if (!_nested || _numFields < 0) throw new InvalidOperationException("EndObject without StartObject");
            AddInt(0);
            int tableOffset = Offset;
            for (int i = _numFields - 1; i >= 0; i--)
            {
                AddShort((short)(_vtable[i] != 0 ? tableOffset - _vtable[i] : 0));
            }
            int objectSize = tableOffset - _objectStart;
            if (objectSize >= 0x10000) throw new InvalidOperationException("table of 65536 bytes or more");
            AddShort((short)objectSize);
            AddShort((short)((_numFields + 2) * sizeof(short)));
            int vtUse = FindVtable();
            if (vtUse != 0)
            {
                _space = _bb.Length - tableOffset;  // drop the new vtable
            }
            else
            {
                vtUse = Offset;
                RememberVtable(vtUse);
            }
            _bb.PutInt(_bb.Length - tableOffset, vtUse - tableOffset);
            _numFields = -1;
            _nested = false;
            return tableOffset;
        }

        // The offset of the first earlier vtable equal to the new one, or 0.
        private int FindVtable()
        {
            int size = _bb.GetUshort(_space);
            for (int i = 0; i < _numVtables; i++)
            {
                int pos = _bb.Length - _vtables[i];
                if (_bb.GetUshort(pos) != size) continue;
                byte[] data = _bb.Data;
                bool same = true;
                for (int j = 0; j < size && same; j++) same = data[pos + j] == data[_space + j];
                if (same) return _vtables[i];
            }
            return 0;
        }

        private void RememberVtable(int off)
        {
            if (_numVtables == _vtables.Length) Array.Resize(ref _vtables, _numVtables * 2);
            _vtables[_numVtables++] = off;
        }

        /// <summary>Fails unless the finished table at builder offset table has field (a slot offset).</summary>
        public void Required(int table, int field)
        {
            int tablePos = _bb.Length - table;
            int vtablePos = tablePos - _bb.GetInt(tablePos);
            if (_bb.GetShort(vtablePos + field) == 0)
            {
                throw new InvalidOperationException("required field " + field + " is missing");
            }
        }

        /// <summary>
        /// Starts a vector of count elements of elemSize bytes, aligned to
        /// alignment; elements are then added from the last to the first.
        /// </summary>
        public void StartVector(int elemSize, int count, int alignment)
        {
            NotNested();
            _nested = true;
            _vectorNumElems = count;
            PreAlign(elemSize * count, sizeof(int));
            PreAlign(elemSize * count, alignment);
        }

        public VectorOffset EndVector()
        {
            if (!_nested) throw new InvalidOperationException("EndVector without StartVector");
            _nested = false;
            AddInt(_vectorNumElems);
            return new VectorOffset(Offset);
        }

        /// <summary>A vector of the given tables, in that order.</summary>
        public VectorOffset CreateVectorOfTables<T>(Offset<T>[] offsets) where T : struct
        {
            StartVector(sizeof(int), offsets.Length, sizeof(int));
            for (int i = offsets.Length - 1; i >= 0; i--) AddOffset(offsets[i].Value);
            return EndVector();
        }

        public StringOffset CreateString(string s)
        {
            return CreateString(Encoding.UTF8.GetBytes(s));
        }

        /// <summary>A string of the given UTF-8 bytes.</summary>
        public StringOffset CreateString(byte[] utf8)
        {
            NotNested();
            Prep(sizeof(int), utf8.Length + 1);
            PutByte(0);
            PutBytes(utf8);
            PutInt(utf8.Length);
            return new StringOffset(Offset);
        }

        /// <summary>A vector of bytes, such as a nested buffer.</summary>
        public VectorOffset CreateByteVector(byte[] bytes)
        {
            StartVector(1, bytes.Length, 1);
            PutBytes(bytes);
            return EndVector();
        }

        private void PutBytes(byte[] bytes)
        {
            EnsureSpace(bytes.Length);
            _space -= bytes.Length;
            Buffer.BlockCopy(bytes, 0, _bb.Data, _space, bytes.Length);
        }

        private void Finish(int rootTable, string identifier, bool sizePrefix)
        {
            NotNested();
            int words = sizeof(int) + (identifier != null ? 4 : 0) + (sizePrefix ? 4 : 0);
            Prep(_minAlign, words);
            if (identifier != null)
            {
                if (identifier.Length != QuarvelConstants.FileIdentifierLength)
                {
                    throw new ArgumentException("file identifiers have 4 characters", "identifier");
                }
                for (int i = QuarvelConstants.FileIdentifierLength - 1; i >= 0; i--)
                {
                    AddByte((byte)identifier[i]);
                }
            }
            AddOffset(rootTable);
            if (sizePrefix) AddInt(Offset);
            _bb.Position = _space;
            _finished = true;
        }

        public void Finish(int rootTable) { Finish(rootTable, null, false); }
        public void Finish(int rootTable, string identifier) { Finish(rootTable, identifier, false); }
        /// <summary>Finishes with the size of the rest of the buffer in front of it.</summary>
        public void FinishSizePrefixed(int rootTable) { Finish(rootTable, null, true); }
        public void FinishSizePrefixed(int rootTable, string identifier) { Finish(rootTable, identifier, true); }

        /// <summary>
        /// The buffer, positioned at its first byte; it ends at the end of its
        /// array, which key lookups rely on.
        /// </summary>
        public ByteBuffer DataBuffer
        {
            get
            {
                _bb.Position = _space;
                return _bb;
            }
        }

        /// <summary>A copy of the finished buffer's bytes.</summary>
        public byte[] SizedByteArray()
        {
            if (!_finished) throw new InvalidOperationException("buffer not finished");
            return _bb.ToArray(_space, Offset);
        }
    }
}
