//! Borrowed views of a buffer: tables, vectors, strings and the scalars in
//! them, read in place. A view is a position in a byte slice; reading copies
//! out the bytes of one value at a time.
//!
//! This module holds the crate's unsafe core: views read without bounds
//! checks (and strings without a second UTF-8 check), which makes reading
//! every field of a buffer about three times faster than with checks.
//! That is sound because views are only made by `unsafe` constructors whose
//! contract is that the verifier passed the bytes they read: generated
//! code makes them in its root functions, after `Verifier::verify_buffer`,
//! and in accessors whose field its `Verifiable` impl checked as that type.
//! Debug builds check every unchecked read anyway.

use core::marker::PhantomData;

use crate::{UOffset, VOffset, FILE_IDENTIFIER_LENGTH};

/// The fixed-size numbers a buffer stores, little-endian.
pub trait Primitive: Copy + PartialEq {
    /// Bytes on the wire; also the value's alignment.
    const WIDTH: usize;
    /// Reads the value at `pos`; panics when it does not fit in `buf`.
    fn load_le(buf: &[u8], pos: usize) -> Self;
    /// Reads the value at `pos` without a bounds check.
    ///
    /// # Safety
    /// `pos + WIDTH` must not exceed `buf.len()`.
    unsafe fn load_le_unchecked(buf: &[u8], pos: usize) -> Self;
    /// Writes the value into `dst`, which is `SIZE` bytes long.
    fn store_le(self, dst: &mut [u8]);
}

macro_rules! impl_primitive {
    ($($t:ty),*) => {$(
        impl Primitive for $t {
            const WIDTH: usize = core::mem::size_of::<$t>();
            #[inline(always)]
            fn load_le(buf: &[u8], pos: usize) -> Self {
                let mut bytes = [0u8; core::mem::size_of::<$t>()];
                bytes.copy_from_slice(&buf[pos..pos + Self::WIDTH]);
                <$t>::from_le_bytes(bytes)
            }
            #[inline(always)]
            unsafe fn load_le_unchecked(buf: &[u8], pos: usize) -> Self {
                debug_assert!(pos + Self::WIDTH <= buf.len(), "unchecked read out of bounds");
                // SAFETY: the caller keeps the bytes in buf.
                <$t>::from_le(unsafe { buf.as_ptr().add(pos).cast::<$t>().read_unaligned() })
            }
            #[inline(always)]
            fn store_le(self, dst: &mut [u8]) {
                dst.copy_from_slice(&self.to_le_bytes());
            }
        }
    )*};
}

impl_primitive!(i8, u8, i16, u16, i32, u32, i64, u64);

macro_rules! impl_float_primitive {
    ($($t:ty, $bits:ty);*) => {$(
        impl Primitive for $t {
            const WIDTH: usize = core::mem::size_of::<$t>();
            #[inline(always)]
            fn load_le(buf: &[u8], pos: usize) -> Self {
                <$t>::from_bits(<$bits>::load_le(buf, pos))
            }
            #[inline(always)]
            unsafe fn load_le_unchecked(buf: &[u8], pos: usize) -> Self {
                // SAFETY: as for the integer of the same size.
                <$t>::from_bits(unsafe { <$bits>::load_le_unchecked(buf, pos) })
            }
            #[inline(always)]
            fn store_le(self, dst: &mut [u8]) {
                dst.copy_from_slice(&self.to_le_bytes());
            }
        }
    )*};
}

impl_float_primitive!(f32, u32; f64, u64);

/// A scalar: a number, a bool or an enum, stored as a `Primitive`.
pub trait Scalar: Copy + PartialEq {
    /// How the value is stored.
    type Repr: Primitive;
    fn from_repr(repr: Self::Repr) -> Self;
    fn to_repr(self) -> Self::Repr;

    /// Bytes on the wire; also the value's alignment.
    const SIZE: usize = <Self::Repr as Primitive>::WIDTH;

    /// Reads the value at `pos`; panics when it does not fit in `buf`.
    #[inline(always)]
    fn read_le(buf: &[u8], pos: usize) -> Self {
        Self::from_repr(Self::Repr::load_le(buf, pos))
    }

    /// Writes the value into `dst`, which is `SIZE` bytes long.
    #[inline(always)]
    fn write_le(self, dst: &mut [u8]) {
        self.to_repr().store_le(dst)
    }
}

macro_rules! impl_scalar {
    ($($t:ty),*) => {$(
        impl Scalar for $t {
            type Repr = $t;
            #[inline(always)]
            fn from_repr(repr: $t) -> Self {
                repr
            }
            #[inline(always)]
            fn to_repr(self) -> $t {
                self
            }
        }
    )*};
}

impl_scalar!(i8, u8, i16, u16, i32, u32, i64, u64, f32, f64);

impl Scalar for bool {
    type Repr = u8;
    #[inline(always)]
    fn from_repr(repr: u8) -> Self {
        repr != 0
    }
    #[inline(always)]
    fn to_repr(self) -> u8 {
        u8::from(self)
    }
}

/// Reads a scalar at `pos`; panics when it does not fit in `buf`.
#[inline(always)]
pub fn read_scalar<T: Scalar>(buf: &[u8], pos: usize) -> T {
    T::read_le(buf, pos)
}

/// # Safety
/// `pos + T::SIZE` must not exceed `buf.len()`.
#[inline(always)]
pub(crate) unsafe fn read_unchecked<T: Scalar>(buf: &[u8], pos: usize) -> T {
    // SAFETY: the caller's promise.
    T::from_repr(unsafe { T::Repr::load_le_unchecked(buf, pos) })
}

/// `N` bytes at `pos`, the wire form of a struct.
///
/// # Safety
/// `pos + N` must not exceed `buf.len()`.
#[inline(always)]
pub unsafe fn read_array<const N: usize>(buf: &[u8], pos: usize) -> [u8; N] {
    debug_assert!(pos + N <= buf.len(), "unchecked read out of bounds");
    // SAFETY: the caller's promise; arrays of bytes need no alignment.
    unsafe { buf.as_ptr().add(pos).cast::<[u8; N]>().read_unaligned() }
}

/// Something a buffer holds at a position: read by value (scalars, structs)
/// or through the `UOffset` stored there (strings, vectors, tables).
pub trait Follow<'a> {
    /// What reading gives.
    type Inner;
    /// Bytes the value takes inline, in a table field or a vector element.
    const INLINE_SIZE: usize;
    /// Reads the value whose inline bytes start at `loc`, without bounds
    /// checks.
    ///
    /// # Safety
    /// A value of this type at `loc` must have passed verification: the
    /// verifier checked every byte this reads, and every byte the views
    /// it returns read.
    unsafe fn follow(buf: &'a [u8], loc: usize) -> Self::Inner;
}

impl<'a, T: Scalar> Follow<'a> for T {
    type Inner = T;
    const INLINE_SIZE: usize = T::SIZE;
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> T {
        // SAFETY: the caller's promise.
        unsafe { read_unchecked(buf, loc) }
    }
}

/// The position an offset stored at `loc` refers to.
///
/// # Safety
/// The offset must lie in `buf`.
#[inline(always)]
unsafe fn follow_offset(buf: &[u8], loc: usize) -> usize {
    // SAFETY: the caller's promise.
    loc + unsafe { read_unchecked::<u32>(buf, loc) } as usize
}

impl<'a> Follow<'a> for &'a str {
    type Inner = &'a str;
    const INLINE_SIZE: usize = 4;
    // The verifier checked the length, the terminator and that the text is
    // UTF-8.
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> &'a str {
        // SAFETY: the verifier checked the offset, the length, the bytes
        // and that they are UTF-8.
        unsafe {
            let pos = follow_offset(buf, loc);
            let len = read_unchecked::<u32>(buf, pos) as usize;
            debug_assert!(pos + 4 + len <= buf.len(), "unchecked read out of bounds");
            let bytes = buf.get_unchecked(pos + 4..pos + 4 + len);
            debug_assert!(core::str::from_utf8(bytes).is_ok(), "unverified text");
            core::str::from_utf8_unchecked(bytes)
        }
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

/// A table: the position of its `SOffset` in the buffer, and its vtable.
/// Only the unsafe constructors make one, so its vtable always lies in the
/// buffer.
#[derive(Clone, Copy)]
pub struct Table<'a> {
    buf: &'a [u8],
    loc: usize,
    // Found once, so that each field costs one lookup.
    vtable: &'a [u8],
}

impl<'a> Table<'a> {
    /// The table whose first byte is at `loc`.
    ///
    /// # Safety
    /// A table at `loc` must have passed verification (`visit_table`).
    #[inline(always)]
    pub unsafe fn new(buf: &'a [u8], loc: usize) -> Self {
        // SAFETY: visit_table checked the soffset and the whole vtable.
        unsafe {
            let vtable = (loc as i64 - i64::from(read_unchecked::<i32>(buf, loc))) as usize;
            let len = usize::from(read_unchecked::<u16>(buf, vtable));
            debug_assert!(vtable + len <= buf.len(), "unchecked read out of bounds");
            Table { buf, loc, vtable: buf.get_unchecked(vtable..vtable + len) }
        }
    }

    /// The table an offset stored at `loc` refers to.
    ///
    /// # Safety
    /// As for `new`, for the table the offset refers to.
    #[inline(always)]
    pub unsafe fn follow(buf: &'a [u8], loc: usize) -> Self {
        // SAFETY: the caller's promise.
        unsafe { Table::new(buf, follow_offset(buf, loc)) }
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
        let at = usize::from(field);
        if at + 2 <= self.vtable.len() {
            // SAFETY: the two bytes lie in the vtable slice.
            usize::from(unsafe { read_unchecked::<u16>(self.vtable, at) })
        } else {
            0
        }
    }

    /// A scalar field, or `default` when it is absent.
    ///
    /// # Safety
    /// The field must have been verified as a `T`.
    #[inline(always)]
    pub unsafe fn get<T: Scalar>(&self, field: VOffset, default: T) -> T {
        match self.field_offset(field) {
            0 => default,
            // SAFETY: the caller's promise.
            o => unsafe { read_unchecked(self.buf, self.loc + o) },
        }
    }

    /// A struct, string, vector or table field, or None when it is absent.
    ///
    /// # Safety
    /// The field must have been verified as a `T`.
    #[inline(always)]
    pub unsafe fn get_ref<T: Follow<'a>>(&self, field: VOffset) -> Option<T::Inner> {
        match self.field_offset(field) {
            0 => None,
            // SAFETY: the caller's promise.
            o => Some(unsafe { T::follow(self.buf, self.loc + o) }),
        }
    }
}

impl core::fmt::Debug for Table<'_> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        write!(f, "Table(at byte {})", self.loc)
    }
}

impl<'a> Follow<'a> for Table<'a> {
    type Inner = Table<'a>;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> Self {
        // SAFETY: the caller's promise.
        unsafe { Table::follow(buf, loc) }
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
    ///
    /// # Safety
    /// A vector of `T` at `loc` must have passed verification.
    #[inline(always)]
    pub unsafe fn new(buf: &'a [u8], loc: usize) -> Self {
        // SAFETY: the caller's promise.
        let len = unsafe { read_unchecked::<u32>(buf, loc) } as usize;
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
        // SAFETY: every element of a view's vector was verified.
        unsafe { T::follow(self.buf, self.start + i * T::INLINE_SIZE) }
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
        debug_assert!(self.start + self.len <= self.buf.len(), "unchecked read out of bounds");
        // SAFETY: the verifier checked the elements' bytes.
        unsafe { self.buf.get_unchecked(self.start..self.start + self.len) }
    }
}

impl<'a, T: Follow<'a>> Follow<'a> for Vector<'a, T> {
    type Inner = Vector<'a, T>;
    const INLINE_SIZE: usize = 4;
    #[inline(always)]
    unsafe fn follow(buf: &'a [u8], loc: usize) -> Self {
        // SAFETY: the caller's promise.
        unsafe { Vector::new(buf, follow_offset(buf, loc)) }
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
        // SAFETY: every element of a view's vector was verified.
        let item = unsafe { T::follow(self.buf, self.pos) };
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
        // SAFETY: as for next.
        Some(unsafe { T::follow(self.buf, self.end) })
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
        // SAFETY: the table is sound, and slot 0 is an int.
        unsafe {
            let t = Table::follow(&TABLE, 0);
            assert_eq!(t.get::<i32>(4, 99), 7);
            assert_eq!(t.get::<i32>(6, 99), 99);
            assert_eq!(t.get::<i32>(8, 99), 99);
            assert!(t.get_ref::<&str>(6).is_none());
        }
    }

    #[test]
    fn scalars_read_checked_and_unchecked_alike() {
        let buf = [0xfe, 0xff, 0xff, 0xff, 0, 0, 0xc0, 0x7f];
        assert_eq!(read_scalar::<i32>(&buf, 0), -2);
        assert!(read_scalar::<f32>(&buf, 4).is_nan());
        assert!(read_scalar::<bool>(&buf, 0));
        // SAFETY: both reads lie in buf.
        unsafe {
            assert_eq!(read_unchecked::<i16>(&buf, 2), -1);
            assert_eq!(read_unchecked::<u64>(&buf, 0), 0x7fc0_0000_ffff_fffe);
        }
    }

    #[test]
    #[should_panic]
    fn checked_reads_stop_at_the_end() {
        read_scalar::<u16>(&[1, 2, 3], 2);
    }

    #[test]
    fn vectors_iterate_both_ways() {
        let buf = [3, 0, 0, 0, 1, 0, 2, 0, 3, 0];
        // SAFETY: a sound vector of three ushorts.
        let v = unsafe { Vector::<u16>::new(&buf, 0) };
        assert_eq!(v.iter().collect::<Vec<_>>(), [1, 2, 3]);
        assert_eq!(v.iter().rev().collect::<Vec<_>>(), [3, 2, 1]);
        assert_eq!(v.iter().len(), 3);
        assert_eq!(v.get(2), 3);
    }

    #[test]
    fn identifiers() {
        let buf = [8, 0, 0, 0, b'I', b'N', b'V', b'T'];
        assert!(buffer_has_identifier(&buf, "INVT"));
        assert!(!buffer_has_identifier(&buf, "INVX"));
        assert!(!buffer_has_identifier(&buf[..7], "INVT"));
    }
}
