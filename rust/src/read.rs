//! Borrowed views of a buffer: tables, vectors, strings and the scalars in
//! them, read in place. A view is a position in a byte slice; reading copies
//! out the bytes of one value at a time.

use core::marker::PhantomData;

use crate::{UOffset, VOffset, FILE_IDENTIFIER_LENGTH};

/// A fixed-size little-endian value: a number, a bool or an enum.
pub trait Scalar: Copy + PartialEq {
    /// Bytes on the wire; also the value's alignment.
    const SIZE: usize;
    /// Reads the value at `pos`; panics when it does not fit in `buf`.
    fn read_le(buf: &[u8], pos: usize) -> Self;
    /// Writes the value into `dst`, which is `SIZE` bytes long.
    fn write_le(self, dst: &mut [u8]);
}

macro_rules! impl_scalar {
    ($($t:ty),*) => {$(
        impl Scalar for $t {
            const SIZE: usize = core::mem::size_of::<$t>();
            #[inline(always)]
            fn read_le(buf: &[u8], pos: usize) -> Self {
                let mut bytes = [0u8; core::mem::size_of::<$t>()];
                bytes.copy_from_slice(&buf[pos..pos + Self::SIZE]);
                <$t>::from_le_bytes(bytes)
            }
            #[inline(always)]
            fn write_le(self, dst: &mut [u8]) {
                dst.copy_from_slice(&self.to_le_bytes());
            }
        }
    )*};
}

impl_scalar!(i8, u8, i16, u16, i32, u32, i64, u64, f32, f64);

impl Scalar for bool {
    const SIZE: usize = 1;
    #[inline(always)]
    fn read_le(buf: &[u8], pos: usize) -> Self {
        buf[pos] != 0
    }
    #[inline(always)]
    fn write_le(self, dst: &mut [u8]) {
        dst[0] = u8::from(self);
    }
}

/// Reads a scalar at `pos`.
#[inline(always)]
pub fn read_scalar<T: Scalar>(buf: &[u8], pos: usize) -> T {
    T::read_le(buf, pos)
}

/// Something a buffer holds at a position: read by value (scalars, structs)
/// or through the `UOffset` stored there (strings, vectors, tables).
pub trait Follow<'a> {
    /// What reading gives.
    type Inner;
    /// Bytes the value takes inline, in a table field or a vector element.
    const INLINE_SIZE: usize;
    /// Reads the value whose inline bytes start at `loc`.
    fn follow(buf: &'a [u8], loc: usize) -> Self::Inner;
}

impl<'a, T: Scalar> Follow<'a> for T {
    type Inner = T;
    const INLINE_SIZE: usize = T::SIZE;
    #[inline(always)]
    fn follow(buf: &'a [u8], loc: usize) -> T {
        T::read_le(buf, loc)
    }
}

/// The position an offset stored at `loc` refers to.
#[inline(always)]
fn follow_offset(buf: &[u8], loc: usize) -> usize {
    loc + u32::read_le(buf, loc) as usize
}

/// The text of the string at `pos`. A verified buffer's strings are valid
/// UTF-8; in an unverified one the text is cut at the first invalid byte.
#[inline]
fn read_str(buf: &[u8], pos: usize) -> &str {
    let len = u32::read_le(buf, pos) as usize;
    let bytes = &buf[pos + 4..pos + 4 + len];
    match core::str::from_utf8(bytes) {
        Ok(text) => text,
        Err(e) => core::str::from_utf8(&bytes[..e.valid_up_to()]).unwrap_or_default(),
    }
}

impl<'a> Follow<'a> for &'a str {
    type Inner = &'a str;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    fn follow(buf: &'a [u8], loc: usize) -> &'a str {
        read_str(buf, follow_offset(buf, loc))
    }
}

/// A struct type of a schema: a fixed block of bytes, copied out of the
/// buffer and decoded field by field.
pub trait Struct: Copy {
    /// Size in bytes, padding included.
    const SIZE: usize;
    /// The alignment the struct is written at.
    const ALIGN: usize;
    /// The struct's wire bytes.
    fn bytes(&self) -> &[u8];
}

/// A table: the position of its `SOffset` in the buffer.
#[derive(Clone, Copy, Debug)]
pub struct Table<'a> {
    buf: &'a [u8],
    loc: usize,
}

impl<'a> Table<'a> {
    /// The table whose first byte is at `loc`.
    #[inline(always)]
    pub fn new(buf: &'a [u8], loc: usize) -> Self {
        Table { buf, loc }
    }

    /// The table an offset stored at `loc` refers to.
    #[inline(always)]
    pub fn follow(buf: &'a [u8], loc: usize) -> Self {
        Table::new(buf, follow_offset(buf, loc))
    }

    /// The whole buffer the table lies in.
    pub fn buf(&self) -> &'a [u8] {
        self.buf
    }

    /// The table's position in the buffer.
    pub fn loc(&self) -> usize {
        self.loc
    }

    /// A field's position relative to the table, or 0 when it is absent;
    /// a field beyond the end of the vtable (written by an older schema)
    /// is absent too.
    #[inline(always)]
    pub fn field_offset(&self, field: VOffset) -> usize {
        let vtable = (self.loc as i64 - i64::from(i32::read_le(self.buf, self.loc))) as usize;
        if field < u16::read_le(self.buf, vtable) {
            usize::from(u16::read_le(self.buf, vtable + usize::from(field)))
        } else {
            0
        }
    }

    /// A scalar field, or `default` when it is absent.
    #[inline(always)]
    pub fn get<T: Scalar>(&self, field: VOffset, default: T) -> T {
        match self.field_offset(field) {
            0 => default,
            o => T::read_le(self.buf, self.loc + o),
        }
    }

    /// A struct, string, vector or table field, or None when it is absent.
    #[inline(always)]
    pub fn get_ref<T: Follow<'a>>(&self, field: VOffset) -> Option<T::Inner> {
        match self.field_offset(field) {
            0 => None,
            o => Some(T::follow(self.buf, self.loc + o)),
        }
    }
}

impl<'a> Follow<'a> for Table<'a> {
    type Inner = Table<'a>;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    fn follow(buf: &'a [u8], loc: usize) -> Self {
        Table::new(buf, follow_offset(buf, loc))
    }
}

/// A vector: its elements, read one at a time.
pub struct Vector<'a, T> {
    buf: &'a [u8],
    start: usize,
    len: usize,
    element: PhantomData<T>,
}

impl<'a, T> Clone for Vector<'a, T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<'a, T> Copy for Vector<'a, T> {}

impl<'a, T: Follow<'a>> Vector<'a, T> {
    /// The vector whose element count is at `loc`.
    #[inline(always)]
    pub fn new(buf: &'a [u8], loc: usize) -> Self {
        let len = u32::read_le(buf, loc) as usize;
        Vector { buf, start: loc + 4, len, element: PhantomData }
    }

    pub fn len(&self) -> usize {
        self.len
    }

    pub fn is_empty(&self) -> bool {
        self.len == 0
    }

    /// Element `i`; panics when `i` is not below `len()`, like slice indexing.
    #[inline]
    pub fn get(&self, i: usize) -> T::Inner {
        assert!(i < self.len, "index {} out of range for a vector of {}", i, self.len);
        T::follow(self.buf, self.start + i * T::INLINE_SIZE)
    }

    pub fn iter(&self) -> VectorIter<'a, T> {
        VectorIter {
            buf: self.buf,
            pos: self.start,
            end: self.start + self.len * T::INLINE_SIZE,
            element: PhantomData,
        }
    }
}

impl<'a> Vector<'a, u8> {
    /// The elements as one slice (a nested buffer, for one).
    pub fn bytes(&self) -> &'a [u8] {
        &self.buf[self.start..self.start + self.len]
    }
}

impl<'a, T: Follow<'a>> Follow<'a> for Vector<'a, T> {
    type Inner = Vector<'a, T>;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    fn follow(buf: &'a [u8], loc: usize) -> Self {
        Vector::new(buf, follow_offset(buf, loc))
    }
}

impl<'a, T: Follow<'a>> IntoIterator for Vector<'a, T> {
    type Item = T::Inner;
    type IntoIter = VectorIter<'a, T>;
    fn into_iter(self) -> Self::IntoIter {
        self.iter()
    }
}

impl<'a, T> core::fmt::Debug for Vector<'a, T>
where
    T: Follow<'a>,
    T::Inner: core::fmt::Debug,
{
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.debug_list().entries(self.iter()).finish()
    }
}

/// Walks a vector's elements in order.
pub struct VectorIter<'a, T> {
    buf: &'a [u8],
    pos: usize,
    end: usize,
    element: PhantomData<T>,
}

impl<'a, T: Follow<'a>> Iterator for VectorIter<'a, T> {
    type Item = T::Inner;

    #[inline(always)]
    fn next(&mut self) -> Option<T::Inner> {
        if self.pos >= self.end {
            return None;
        }
        let item = T::follow(self.buf, self.pos);
        self.pos += T::INLINE_SIZE;
        Some(item)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        let n = (self.end - self.pos) / T::INLINE_SIZE;
        (n, Some(n))
    }
}

impl<'a, T: Follow<'a>> DoubleEndedIterator for VectorIter<'a, T> {
    fn next_back(&mut self) -> Option<T::Inner> {
        if self.pos >= self.end {
            return None;
        }
        self.end -= T::INLINE_SIZE;
        Some(T::follow(self.buf, self.end))
    }
}

impl<'a, T: Follow<'a>> ExactSizeIterator for VectorIter<'a, T> {}

/// True when bytes 4 to 7 of the buffer are `identifier`.
pub fn buffer_has_identifier(buf: &[u8], identifier: &str) -> bool {
    let start = core::mem::size_of::<UOffset>();
    buf.len() >= start + FILE_IDENTIFIER_LENGTH
        && &buf[start..start + FILE_IDENTIFIER_LENGTH] == identifier.as_bytes()
}

#[cfg(test)]
mod tests {
    use super::*;

    // The two-slot table with slot 0 an int of 7 and slot 1 absent.
    const TABLE: [u8; 20] = [
        12, 0, 0, 0, 8, 0, 8, 0, 4, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0,
    ];

    #[test]
    fn fields_present_absent_and_beyond_the_vtable() {
        let t = Table::follow(&TABLE, 0);
        assert_eq!(t.get::<i32>(4, 99), 7);
        assert_eq!(t.get::<i32>(6, 99), 99);
        assert_eq!(t.get::<i32>(8, 99), 99);
        assert!(t.get_ref::<&str>(6).is_none());
    }

    #[test]
    fn vectors_iterate_both_ways() {
        let buf = [3, 0, 0, 0, 1, 0, 2, 0, 3, 0];
        let v = Vector::<u16>::new(&buf, 0);
        assert_eq!(v.iter().collect::<Vec<_>>(), [1, 2, 3]);
        assert_eq!(v.iter().rev().collect::<Vec<_>>(), [3, 2, 1]);
        assert_eq!(v.iter().len(), 3);
        assert_eq!(v.get(2), 3);
    }

    #[test]
    fn unverified_invalid_text_is_cut() {
        let buf = [4, 0, 0, 0, 3, 0, 0, 0, b'a', 0xff, b'b', 0];
        assert_eq!(<&str>::follow(&buf, 0), "a");
    }

    #[test]
    fn identifiers() {
        let buf = [8, 0, 0, 0, b'I', b'N', b'V', b'T'];
        assert!(buffer_has_identifier(&buf, "INVT"));
        assert!(!buffer_has_identifier(&buf, "INVX"));
        assert!(!buffer_has_identifier(&buf[..7], "INVT"));
    }
}
