//! The builder: writes a buffer back to front, children before the parents
//! that refer to them, so that every offset it hands out stays valid while
//! the store grows. It follows the same steps as every other runtime, so
//! the same calls give the same bytes.

use core::marker::PhantomData;

use crate::read::{Scalar, Struct, Vector};
use crate::{field_index_to_offset, UOffset, VOffset, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE};

/// An object written into a builder, as the number of bytes from its first
/// byte to the end of the buffer (which never moves while the buffer grows).
/// `T` says what kind of object it is; 0 means none.
pub struct Offset<T: ?Sized> {
    value: UOffset,
    kind: PhantomData<fn(&T)>,
}

impl<T: ?Sized> Offset<T> {
    pub fn new(value: UOffset) -> Self {
        Offset { value, kind: PhantomData }
    }

    pub fn value(&self) -> UOffset {
        self.value
    }

    /// The same object as the value of a union field.
    pub fn as_union_value(&self) -> Offset<UnionValue> {
        Offset::new(self.value)
    }
}

impl<T: ?Sized> Clone for Offset<T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<T: ?Sized> Copy for Offset<T> {}

impl<T: ?Sized> PartialEq for Offset<T> {
    fn eq(&self, other: &Self) -> bool {
        self.value == other.value
    }
}

impl<T: ?Sized> Eq for Offset<T> {}

impl<T: ?Sized> core::fmt::Debug for Offset<T> {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        write!(f, "Offset({})", self.value)
    }
}

/// The kind of a table written as the value of a union field.
pub enum UnionValue {}

/// A vector element as the builder writes it.
pub trait Push {
    /// The element type a reader sees (`Vector<'_, Output>`).
    type Output;
    /// Bytes per element.
    const SIZE: usize;
    /// Alignment of the element block.
    const ALIGN: usize;
    /// Writes the element into `dst` (`SIZE` bytes), whose first byte will
    /// be `rel` bytes from the end of the buffer.
    fn push(&self, dst: &mut [u8], rel: UOffset);
}

impl<T: Scalar> Push for T {
    type Output = T;
    const SIZE: usize = T::SIZE;
    const ALIGN: usize = T::SIZE;
    #[inline(always)]
    fn push(&self, dst: &mut [u8], _rel: UOffset) {
        self.write_le(dst);
    }
}

// Offsets are elements of vectors of strings and tables; each is stored
// relative to its own position.
impl<T: ?Sized + Referable> Push for Offset<T> {
    type Output = T::Read;
    const SIZE: usize = 4;
    const ALIGN: usize = 4;
    #[inline(always)]
    fn push(&self, dst: &mut [u8], rel: UOffset) {
        assert!(self.value != 0 && self.value < rel, "offset to an object not yet written");
        (rel - self.value).write_le(dst);
    }
}

/// An object a vector element may refer to, with the type a reader gets.
pub trait Referable {
    type Read;
}

impl Referable for str {
    type Read = &'static str;
}

impl<'a, T> Referable for Vector<'a, T> {
    type Read = Vector<'static, T>;
}

/// Where a table's field was written: its end-relative offset and its
/// vtable byte position.
#[derive(Clone, Copy)]
struct FieldLoc {
    off: UOffset,
    id: VOffset,
}

/// Writes one buffer at a time; `reset` makes it ready for the next one,
/// keeping its memory.
pub struct Builder {
    // The bytes in use are buf[head..]; the store grows at the front.
    buf: Vec<u8>,
    head: usize,
    field_locs: Vec<FieldLoc>,
    vtables: Vec<UOffset>,
    nested: bool,
    finished: bool,
    min_align: usize,
    force_defaults: bool,
    // Offsets of the shared strings, ordered by their text.
    string_pool: Vec<UOffset>,
}

impl Default for Builder {
    fn default() -> Self {
        Builder::new()
    }
}

/// Zero bytes that make `size` a multiple of `align` (a power of two).
#[inline(always)]
fn padding_bytes(size: usize, align: usize) -> usize {
    size.wrapping_neg() & (align - 1)
}

impl Builder {
    pub fn new() -> Self {
        Builder::with_capacity(1024)
    }

    /// A builder whose store starts with `capacity` bytes (rounded up to 8).
    pub fn with_capacity(capacity: usize) -> Self {
        let reserved = (capacity + 7) & !7;
        Builder {
            buf: vec![0; reserved],
            head: reserved,
            field_locs: Vec::with_capacity(16),
            vtables: Vec::with_capacity(16),
            nested: false,
            finished: false,
            min_align: 1,
            force_defaults: false,
            string_pool: Vec::new(),
        }
    }

    /// Forgets everything written; the capacity is kept.
    pub fn reset(&mut self) {
        self.head = self.buf.len();
        self.field_locs.clear();
        self.vtables.clear();
        self.nested = false;
        self.finished = false;
        self.min_align = 1;
        self.string_pool.clear();
    }

    /// While set, scalar fields are written even when they equal their default.
    pub fn force_defaults(&mut self, force: bool) {
        self.force_defaults = force;
    }

    /// Bytes written so far.
    #[inline(always)]
    pub fn size(&self) -> usize {
        self.buf.len() - self.head
    }

    #[inline(always)]
    fn size_u32(&self) -> UOffset {
        self.size() as UOffset
    }

    /// The finished buffer; panics before `finish`.
    pub fn finished_data(&self) -> &[u8] {
        assert!(self.finished, "the buffer is not finished");
        &self.buf[self.head..]
    }

    /// Reserves `len` bytes below the bytes in use and returns their start.
    #[inline(always)]
    fn make_space(&mut self, len: usize) -> usize {
        if len > self.head {
            self.grow(len);
        }
        self.head -= len;
        assert!(self.size() < MAX_BUFFER_SIZE, "buffer reached 2^31 - 1 bytes");
        self.head
    }

    // Adds half the capacity (or the request, when larger), rounded to 8,
    // and moves the bytes in use to the top of the new store.
    #[cold]
    fn grow(&mut self, len: usize) {
        let old_size = self.size();
        let reserved = self.buf.len();
        let growth = (reserved / 2) & !7;
        let new_reserved = (reserved + len.max(growth) + 7) & !7;
        let mut store = vec![0; new_reserved];
        store[new_reserved - old_size..].copy_from_slice(&self.buf[self.head..]);
        self.buf = store;
        self.head = new_reserved - old_size;
    }

    fn fill(&mut self, len: usize) {
        let at = self.make_space(len);
        self.buf[at..at + len].iter_mut().for_each(|b| *b = 0);
    }

    /// Writes raw bytes.
    pub fn push_bytes(&mut self, bytes: &[u8]) {
        let at = self.make_space(bytes.len());
        self.buf[at..at + bytes.len()].copy_from_slice(bytes);
    }

    /// Pads with zeros to a multiple of `align`, which becomes the buffer's
    /// minimum alignment if it is larger.
    #[inline(always)]
    pub fn align(&mut self, align: usize) {
        if align > self.min_align {
            self.min_align = align;
        }
        let pad = padding_bytes(self.size(), align);
        if pad != 0 {
            self.fill(pad);
        }
    }

    /// Pads so that after `len` more bytes the size is a multiple of `align`.
    #[inline(always)]
    fn pre_align(&mut self, len: usize, align: usize) {
        let pad = padding_bytes(self.size() + len, align);
        if pad != 0 {
            self.fill(pad);
        }
    }

    /// Writes a scalar at its alignment; returns its offset.
    #[inline(always)]
    pub fn push_scalar<T: Scalar>(&mut self, value: T) -> UOffset {
        self.align(T::SIZE);
        let at = self.make_space(T::SIZE);
        value.write_le(&mut self.buf[at..at + T::SIZE]);
        self.size_u32()
    }

    #[inline(always)]
    fn track_field(&mut self, field: VOffset, off: UOffset) {
        self.field_locs.push(FieldLoc { off, id: field });
    }

    /// A scalar field, left out when it equals `default` (IEEE equality:
    /// a NaN is always written) unless defaults are forced.
    #[inline(always)]
    pub fn add_element<T: Scalar>(&mut self, field: VOffset, value: T, default: T) {
        if value == default && !self.force_defaults {
            return;
        }
        let off = self.push_scalar(value);
        self.track_field(field, off);
    }

    /// A scalar field written whatever its value, as a key is.
    #[inline(always)]
    pub fn add_element_always<T: Scalar>(&mut self, field: VOffset, value: T) {
        let off = self.push_scalar(value);
        self.track_field(field, off);
    }

    /// The value an offset written next must hold to reach `off`.
    #[inline(always)]
    fn refer_to(&mut self, off: UOffset) -> UOffset {
        self.align(4);
        assert!(off != 0 && off <= self.size_u32(), "offset to an object not yet written");
        self.size_u32() - off + 4
    }

    /// A string, vector or table field.
    #[inline(always)]
    pub fn add_offset<T: ?Sized>(&mut self, field: VOffset, off: Offset<T>) {
        if off.value == 0 {
            return;
        }
        let rel = self.refer_to(off.value);
        self.add_element::<u32>(field, rel, 0);
    }

    /// A struct field, written inline.
    pub fn add_struct<S: Struct>(&mut self, field: VOffset, value: &S) {
        self.align(S::ALIGN);
        self.push_bytes(value.bytes());
        let off = self.size_u32();
        self.track_field(field, off);
    }

    fn not_nested(&self) {
        assert!(!self.nested, "a table or vector is under construction");
    }

    /// Starts a table; returns its start for `end_table`.
    pub fn start_table(&mut self) -> UOffset {
        self.not_nested();
        self.nested = true;
        self.size_u32()
    }

    /// Ends the table begun at `start` with `num_fields` field slots:
    /// writes its vtable, or shares an identical earlier one, and returns
    /// the table's offset.
    pub fn end_table(&mut self, start: UOffset, num_fields: VOffset) -> UOffset {
        assert!(self.nested, "end_table without start_table");
        let table_loc = self.push_scalar::<i32>(0);
        self.fill(usize::from(num_fields) * 2);
        let table_size = table_loc - start;
        assert!(table_size < 0x10000, "a table's inline data reached 65536 bytes");
        self.push_scalar::<u16>(table_size as u16);
        self.push_scalar::<u16>(field_index_to_offset(num_fields));
        self.fill_vtable(table_loc);
        let vt_use = match self.find_vtable() {
            Some(earlier) => {
                let drop = self.size() - table_loc as usize;
                self.head += drop;
                earlier
            }
            None => {
                let vt = self.size_u32();
                self.vtables.push(vt);
                vt
            }
        };
        let at = self.buf.len() - table_loc as usize;
        (vt_use as i32 - table_loc as i32).write_le(&mut self.buf[at..at + 4]);
        self.nested = false;
        table_loc
    }

    fn fill_vtable(&mut self, table_loc: UOffset) {
        for i in 0..self.field_locs.len() {
            let loc = self.field_locs[i];
            let at = self.head + usize::from(loc.id);
            assert!(u16::read_le(&self.buf, at) == 0, "a field was added twice");
            ((table_loc - loc.off) as u16).write_le(&mut self.buf[at..at + 2]);
        }
        self.field_locs.clear();
    }

    // The first earlier vtable with the same bytes as the one just written.
    fn find_vtable(&self) -> Option<UOffset> {
        let new = &self.buf[self.head..];
        let len = usize::from(u16::read_le(new, 0));
        let new = &new[..len];
        self.vtables.iter().copied().find(|&vt| {
            let at = self.buf.len() - vt as usize;
            usize::from(u16::read_le(&self.buf, at)) == len && self.buf[at..at + len] == *new
        })
    }

    /// Panics when the table at `table` lacks the required `field`.
    pub fn required(&self, table: UOffset, field: VOffset, name: &str) {
        let t = self.buf.len() - table as usize;
        let vt = (t as i64 - i64::from(i32::read_le(&self.buf, t))) as usize;
        let present = u16::read_le(&self.buf, vt + usize::from(field)) != 0;
        assert!(present, "required field {} is missing", name);
    }

    fn start_vector(&mut self, bytes: usize, align: usize) {
        self.not_nested();
        self.nested = true;
        self.pre_align(bytes, 4);
        self.pre_align(bytes, align);
    }

    fn end_vector(&mut self, len: usize) -> UOffset {
        assert!(self.nested, "end_vector without start_vector");
        self.nested = false;
        self.push_scalar(len as UOffset)
    }

    /// A vector of scalars, structs or offsets (to strings or tables).
    pub fn create_vector<T: Push>(&mut self, items: &[T]) -> Offset<Vector<'static, T::Output>> {
        let bytes = items.len() * T::SIZE;
        self.start_vector(bytes, T::ALIGN);
        if !items.is_empty() {
            self.align(T::ALIGN);
            let at = self.make_space(bytes);
            let end = self.buf.len();
            for (i, item) in items.iter().enumerate() {
                let pos = at + i * T::SIZE;
                item.push(&mut self.buf[pos..pos + T::SIZE], (end - pos) as UOffset);
            }
        }
        Offset::new(self.end_vector(items.len()))
    }

    /// A vector of strings, each written first.
    pub fn create_vector_of_strings(&mut self, items: &[&str]) -> Offset<Vector<'static, &'static str>> {
        let offsets: Vec<Offset<str>> = items.iter().map(|s| self.create_string(s)).collect();
        self.create_vector(&offsets)
    }

    /// A string: its length, its bytes and a zero byte.
    pub fn create_string(&mut self, text: &str) -> Offset<str> {
        self.create_byte_string(text.as_bytes())
    }

    fn create_byte_string(&mut self, bytes: &[u8]) -> Offset<str> {
        self.not_nested();
        self.pre_align(bytes.len() + 1, 4);
        let at = self.make_space(bytes.len() + 1);
        self.buf[at..at + bytes.len()].copy_from_slice(bytes);
        self.buf[at + bytes.len()] = 0;
        Offset::new(self.push_scalar(bytes.len() as UOffset))
    }

    fn string_at(&self, off: UOffset) -> &[u8] {
        let at = self.buf.len() - off as usize;
        let len = u32::read_le(&self.buf, at) as usize;
        &self.buf[at + 4..at + 4 + len]
    }

    /// A string written once per text: an equal string written earlier
    /// through this call is returned instead.
    pub fn create_shared_string(&mut self, text: &str) -> Offset<str> {
        let found = self.string_pool.binary_search_by(|&off| self.string_at(off).cmp(text.as_bytes()));
        match found {
            Ok(i) => Offset::new(self.string_pool[i]),
            Err(i) => {
                let off = self.create_string(text);
                self.string_pool.insert(i, off.value);
                off
            }
        }
    }

    /// Writes the root offset, preceded by the file identifier if given.
    pub fn finish<T: ?Sized>(&mut self, root: Offset<T>, identifier: Option<&str>) {
        self.finish_with(root.value, identifier, false);
    }

    /// As `finish`, then the size of everything after it as a prefix.
    pub fn finish_size_prefixed<T: ?Sized>(&mut self, root: Offset<T>, identifier: Option<&str>) {
        self.finish_with(root.value, identifier, true);
    }

    fn finish_with(&mut self, root: UOffset, identifier: Option<&str>, size_prefix: bool) {
        self.not_nested();
        let ident_len = if identifier.is_some() { FILE_IDENTIFIER_LENGTH } else { 0 };
        let prefix_len = if size_prefix { 4 } else { 0 };
        self.pre_align(4 + ident_len + prefix_len, self.min_align);
        if let Some(ident) = identifier {
            assert!(ident.len() == FILE_IDENTIFIER_LENGTH, "a file identifier has 4 bytes");
            self.push_bytes(ident.as_bytes());
        }
        let rel = self.refer_to(root);
        self.push_scalar(rel);
        if size_prefix {
            let size = self.size_u32();
            self.push_scalar(size);
        }
        self.finished = true;
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn two_slot_table(identifier: Option<&str>, size_prefix: bool) -> Vec<u8> {
        let mut b = Builder::with_capacity(16);
        let start = b.start_table();
        b.add_element::<i32>(4, 7, 0);
        let t = Offset::<()>::new(b.end_table(start, 2));
        if size_prefix {
            b.finish_size_prefixed(t, identifier);
        } else {
            b.finish(t, identifier);
        }
        b.finished_data().to_vec()
    }

    #[test]
    fn reference_layouts() {
        let table = [8, 0, 8, 0, 4, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0];
        let cases: [(Option<&str>, bool, &[u8]); 3] = [
            (None, false, &[12, 0, 0, 0]),
            (Some("BQVS"), false, &[16, 0, 0, 0, b'B', b'Q', b'V', b'S']),
            (None, true, &[20, 0, 0, 0, 12, 0, 0, 0]),
        ];
        for (identifier, prefix, head) in cases {
            let mut expected = head.to_vec();
            expected.extend_from_slice(&table);
            assert_eq!(two_slot_table(identifier, prefix), expected, "{:?} {}", identifier, prefix);
        }
    }

    #[test]
    fn strings_and_sharing() {
        let mut b = Builder::with_capacity(8);
        b.create_string("abc");
        assert_eq!(&b.buf[b.head..], [3, 0, 0, 0, b'a', b'b', b'c', 0]);
        b.create_string("");
        assert_eq!(b.size(), 16);
        let first = b.create_shared_string("abc");
        let size = b.size();
        assert_eq!(b.create_shared_string("abc"), first);
        assert_eq!(b.size(), size);
        assert_ne!(b.create_shared_string("ab"), first);
    }

    #[test]
    fn defaults_nan_and_forced_defaults() {
        let mut b = Builder::new();
        let start = b.start_table();
        b.add_element::<f32>(4, f32::NAN, f32::NAN);
        b.add_element::<f64>(6, -0.0, 0.0);
        b.end_table(start, 2);
        // vtable 8 bytes, soffset 4, the NaN 4
        assert_eq!(b.size(), 16);
        b.reset();
        b.force_defaults(true);
        let start = b.start_table();
        b.add_element::<u8>(4, 0, 0);
        b.end_table(start, 1);
        assert_eq!(b.size(), 14, "vtable 6 bytes, soffset 4, the byte and its padding");
    }

    #[test]
    fn equal_vtables_are_shared() {
        let mut b = Builder::new();
        let table = |b: &mut Builder, v: i32| {
            let start = b.start_table();
            b.add_element::<i32>(4, v, 0);
            b.end_table(start, 2)
        };
        let first = table(&mut b, 1);
        let size = b.size();
        let second = table(&mut b, 2);
        assert_eq!(b.size() - size, 8, "only the soffset and the value");
        let at = b.buf.len() - second as usize;
        let soffset = i32::read_le(&b.buf, at);
        assert!(soffset < 0);
        assert_eq!(second as i32 + soffset, first as i32 + 8, "the first table's vtable");
        // A wider vtable is compared only with vtables of its own size,
        // which the short one at the end of the buffer is not.
        let start = b.start_table();
        b.end_table(start, 40);
        assert_eq!(b.vtables.len(), 2);
    }

    #[test]
    fn growth_keeps_offsets() {
        let mut b = Builder::with_capacity(8);
        let strings: Vec<Offset<str>> = (0..100).map(|i| b.create_string(&i.to_string())).collect();
        let v = b.create_vector(&strings);
        b.finish(v, None);
        let buf = b.finished_data();
        // SAFETY: the builder wrote a sound vector of strings.
        let read = unsafe { Vector::<&str>::new(buf, u32::read_le(buf, 0) as usize) };
        let texts: Vec<String> = read.iter().map(String::from).collect();
        assert_eq!(texts, (0..100).map(|i| i.to_string()).collect::<Vec<_>>());
    }

    #[test]
    fn vectors_of_scalars() {
        let mut b = Builder::with_capacity(16);
        b.create_vector::<u8>(&[1]);
        let v = b.create_vector::<u64>(&[5, 6]);
        b.finish(v, None);
        // root, count and padding to 8, two longs, the byte vector and its padding
        let buf = b.finished_data();
        assert_eq!(buf.len() % 8, 0);
        let root = u32::read_le(buf, 0) as usize;
        // SAFETY: the builder wrote a sound vector of longs.
        let longs = unsafe { Vector::<u64>::new(buf, root) };
        assert_eq!(longs.iter().collect::<Vec<_>>(), [5, 6]);
        assert!(b.create_vector::<i32>(&[]).value() > 0);
    }
}
