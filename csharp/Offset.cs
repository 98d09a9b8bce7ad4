// Typed builder offsets: how far an object lies from the end of the buffer
// under construction.

namespace Quarvel
{
    /// <summary>The builder offset of a table or struct of type T.</summary>
    public struct Offset<T> where T : struct
    {
        public int Value;
        public Offset(int value) { Value = value; }
    }

    /// <summary>The builder offset of a string.</summary>
    public struct StringOffset
    {
        public int Value;
        public StringOffset(int value) { Value = value; }
    }

    /// <summary>The builder offset of a vector.</summary>
    public struct VectorOffset
    {
        public int Value;
        public VectorOffset(int value) { Value = value; }
    }

    /// <summary>What every generated accessor type implements.</summary>
    public interface IQuarvelObject
    {
        void __init(int _i, ByteBuffer _bb);
        ByteBuffer ByteBuffer { get; }
    }
}
