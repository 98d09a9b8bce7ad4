// The position of a struct in a buffer; generated struct accessors hold one.

namespace Quarvel
{
    /// <summary>A struct in a buffer: stored inline, so only a position.</summary>
    public struct Struct
    {
        public int bb_pos;
        public ByteBuffer bb;
    }
}
