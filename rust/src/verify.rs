//! The verifier: checks once that an untrusted buffer can be read through
//! the views without leaving it. Every offset, vtable, vector and string a
//! reader would follow is bounds-checked, strings must be terminated UTF-8,
//! and limits on nesting depth and table count bound the work a hostile
//! buffer can cause. There are no alignment checks: views read bytes.

use core::fmt;

use crate::read::{read_unchecked, Scalar};
use crate::{VOffset, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE};

/// Why a buffer failed verification.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum ErrorKind {
    /// A value, offset or vtable lies (partly) outside the buffer.
    OutOfBounds,
    /// A vtable's size is odd.
    BadVtable,
    /// A string's last byte is not 0.
    StringNotTerminated,
    /// A string is not UTF-8.
    InvalidUtf8,
    /// A vector's element count cannot fit any buffer.
    VectorTooLong,
    /// Tables are nested deeper than the limit.
    TooDeep,
    /// The buffer has more tables than the limit.
    TooManyTables,
    /// A required field is absent.
    MissingRequiredField,
    /// The buffer does not carry the expected file identifier.
    WrongIdentifier,
    /// The buffer is too large to hold valid offsets.
    BufferTooLarge,
}

impl ErrorKind {
    fn describe(self) -> &'static str {
        match self {
            ErrorKind::OutOfBounds => "lies outside the buffer",
            ErrorKind::BadVtable => "has a vtable of odd size",
            ErrorKind::StringNotTerminated => "is a string without its terminating 0",
            ErrorKind::InvalidUtf8 => "is a string that is not UTF-8",
            ErrorKind::VectorTooLong => "is a vector too long for any buffer",
            ErrorKind::TooDeep => "nests tables deeper than the limit",
            ErrorKind::TooManyTables => "holds more tables than the limit",
            ErrorKind::MissingRequiredField => "is a required field that is absent",
            ErrorKind::WrongIdentifier => "does not have the expected file identifier",
            ErrorKind::BufferTooLarge => "is too large for a buffer",
        }
    }
}

#[derive(Debug)]
enum PathPart {
    Field(&'static str),
    Index(usize),
    Type(&'static str),
}

#[derive(Debug)]
struct ErrorInner {
    kind: ErrorKind,
    position: usize,
    // Innermost first: each level adds itself on the way out.
    path: Vec<PathPart>,
}

/// A failed verification: what was wrong, at which byte, and the path of
/// fields from the root to the value at fault.
pub struct VerifyError {
    // Boxed, so that a successful check returns one word.
    inner: Box<ErrorInner>,
}

impl VerifyError {
    #[cold]
    #[inline(never)]
    pub fn new(kind: ErrorKind, position: usize) -> Self {
        VerifyError { inner: Box::new(ErrorInner { kind, position, path: Vec::new() }) }
    }

    pub fn kind(&self) -> ErrorKind {
        self.inner.kind
    }

    /// The byte position of the value at fault.
    pub fn position(&self) -> usize {
        self.inner.position
    }

    /// The path to the value at fault, as in "Inventory.items[3].sku".
    pub fn path(&self) -> String {
        let mut path = String::new();
        for part in self.inner.path.iter().rev() {
            match part {
                PathPart::Type(name) => path.push_str(name),
                PathPart::Field(name) => {
                    path.push('.');
                    path.push_str(name);
                }
                PathPart::Index(i) => path.push_str(&format!("[{}]", i)),
            }
        }
        path
    }

    #[cold]
    #[inline(never)]
    fn within(mut self, part: PathPart) -> Self {
        self.inner.path.push(part);
        self
    }

    /// Adds the field the fault lies in.
    pub fn in_field(self, name: &'static str) -> Self {
        self.within(PathPart::Field(name))
    }

    /// Adds the table type the fault lies in.
    pub fn in_type(self, name: &'static str) -> Self {
        self.within(PathPart::Type(name))
    }

    fn at_index(self, i: usize) -> Self {
        self.within(PathPart::Index(i))
    }
}

impl fmt::Display for VerifyError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let path = self.path();
        let what = if path.is_empty() { "the buffer" } else { path.as_str() };
        write!(f, "{} {} (at byte {})", what, self.kind().describe(), self.position())
    }
}

impl fmt::Debug for VerifyError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "VerifyError({})", self)
    }
}

impl std::error::Error for VerifyError {}

type Result<T> = core::result::Result<T, VerifyError>;

/// Limits of one verification.
#[derive(Clone, Copy, Debug)]
pub struct VerifierOptions {
    /// Deepest nesting of tables.
    pub max_depth: usize,
    /// Most tables in the buffer, nested buffers included.
    pub max_tables: usize,
}

impl Default for VerifierOptions {
    fn default() -> Self {
        VerifierOptions { max_depth: 64, max_tables: 1_000_000 }
    }
}

/// A type whose values can be checked at a position of a buffer: the
/// tables of a schema.
pub trait Verifiable {
    /// Checks the value whose first byte is at `pos`.
    fn run_verifier(v: &mut Verifier<'_>, pos: usize) -> Result<()>;
}

/// One verification of one buffer.
pub struct Verifier<'a> {
    buf: &'a [u8],
    depth: usize,
    num_tables: usize,
    opts: VerifierOptions,
}

#[inline(always)]
fn out_of_bounds(pos: usize) -> VerifyError {
    VerifyError::new(ErrorKind::OutOfBounds, pos)
}

impl<'a> Verifier<'a> {
    pub fn new(buf: &'a [u8], opts: VerifierOptions) -> Self {
        Verifier { buf, depth: 0, num_tables: 0, opts }
    }

    /// Tables seen so far.
    pub fn num_tables(&self) -> usize {
        self.num_tables
    }

    /// Checks that `len` bytes at `pos` lie in the buffer.
    #[inline(always)]
    pub fn in_bounds(&self, pos: usize, len: usize) -> Result<()> {
        if len <= self.buf.len() && pos <= self.buf.len() - len {
            Ok(())
        } else {
            Err(out_of_bounds(pos))
        }
    }

    #[inline(always)]
    fn read<T: Scalar>(&self, pos: usize) -> Result<T> {
        self.in_bounds(pos, T::SIZE)?;
        // SAFETY: checked just above.
        Ok(unsafe { read_unchecked(self.buf, pos) })
    }

    /// The position the offset at `pos` refers to.
    #[inline(always)]
    pub fn follow_offset(&self, pos: usize) -> Result<usize> {
        let off = self.read::<u32>(pos)? as usize;
        Ok(pos + off)
    }

    /// Checks the whole buffer with root type `T`, and its identifier when
    /// one is given.
    pub fn verify_buffer<T: Verifiable>(&mut self, identifier: Option<&str>) -> Result<()> {
        if self.buf.len() >= MAX_BUFFER_SIZE {
            return Err(VerifyError::new(ErrorKind::BufferTooLarge, 0));
        }
        if let Some(ident) = identifier {
            self.in_bounds(4, FILE_IDENTIFIER_LENGTH)?;
            if &self.buf[4..4 + FILE_IDENTIFIER_LENGTH] != ident.as_bytes() {
                return Err(VerifyError::new(ErrorKind::WrongIdentifier, 4));
            }
        }
        let root = self.follow_offset(0)?;
        T::run_verifier(self, root)
    }

    /// Checks a table's start and its vtable, and counts it against the
    /// limits; the caller checks its fields, then calls `end_table`.
    #[inline]
    pub fn visit_table(&mut self, pos: usize) -> Result<TableCheck<'a>> {
        let soffset = self.read::<i32>(pos)?;
        let vtable = pos as i64 - i64::from(soffset);
        if vtable < 0 || vtable as u64 > self.buf.len() as u64 {
            return Err(out_of_bounds(pos));
        }
        let vtable = vtable as usize;
        self.depth += 1;
        self.num_tables += 1;
        if self.depth > self.opts.max_depth {
            return Err(VerifyError::new(ErrorKind::TooDeep, pos));
        }
        if self.num_tables > self.opts.max_tables {
            return Err(VerifyError::new(ErrorKind::TooManyTables, pos));
        }
        let vt_size = self.read::<u16>(vtable)?;
        if vt_size & 1 != 0 {
            return Err(VerifyError::new(ErrorKind::BadVtable, vtable));
        }
        self.in_bounds(vtable, usize::from(vt_size))?;
        Ok(TableCheck { buf: self.buf, pos, vtable, vt_size })
    }

    /// Ends the table `visit_table` began.
    #[inline(always)]
    pub fn end_table(&mut self) {
        self.depth -= 1;
    }

    /// Checks the vector at `pos`; returns the position of its first
    /// element and its length.
    #[inline]
    pub fn vector(&self, pos: usize, elem_size: usize) -> Result<(usize, usize)> {
        let len = self.read::<u32>(pos)? as usize;
        if len >= MAX_BUFFER_SIZE / elem_size {
            return Err(VerifyError::new(ErrorKind::VectorTooLong, pos));
        }
        self.in_bounds(pos + 4, len * elem_size)?;
        Ok((pos + 4, len))
    }

    /// Checks the string at `pos`: in bounds, terminated, UTF-8.
    #[inline]
    pub fn string(&self, pos: usize) -> Result<()> {
        let (start, len) = self.vector(pos, 1)?;
        let end = start + len;
        if end >= self.buf.len() {
            return Err(out_of_bounds(pos));
        }
        if self.buf[end] != 0 {
            return Err(VerifyError::new(ErrorKind::StringNotTerminated, pos));
        }
        let text = &self.buf[start..end];
        if !text.is_ascii() && core::str::from_utf8(text).is_err() {
            return Err(VerifyError::new(ErrorKind::InvalidUtf8, pos));
        }
        Ok(())
    }

    /// Checks the vector of `len` string offsets at `start`.
    fn strings(&self, start: usize, len: usize) -> Result<()> {
        for i in 0..len {
            let at = start + 4 * i;
            let pos = self.follow_offset(at)?;
            self.string(pos).map_err(|e| e.at_index(i))?;
        }
        Ok(())
    }

    /// Checks the vector of `len` table offsets at `start`.
    fn tables<T: Verifiable>(&mut self, start: usize, len: usize) -> Result<()> {
        for i in 0..len {
            let pos = self.follow_offset(start + 4 * i)?;
            T::run_verifier(self, pos).map_err(|e| e.at_index(i))?;
        }
        Ok(())
    }

    /// Checks a nested buffer of root type `T` with the limits that are
    /// left, so that nesting cannot multiply them.
    fn nested<T: Verifiable>(&mut self, start: usize, len: usize) -> Result<()> {
        let opts = VerifierOptions {
            max_depth: self.opts.max_depth - self.depth,
            max_tables: self.opts.max_tables - self.num_tables,
        };
        let mut nested = Verifier::new(&self.buf[start..start + len], opts);
        let result = nested.verify_buffer::<T>(None);
        self.num_tables += nested.num_tables;
        result.map_err(|e| {
            let position = e.position() + start;
            let mut moved = VerifyError::new(e.kind(), position);
            moved.inner.path = e.inner.path;
            moved
        })
    }
}

/// A table that passed `visit_table`: its fields are checked through it.
#[derive(Clone, Copy)]
pub struct TableCheck<'a> {
    buf: &'a [u8],
    pos: usize,
    vtable: usize,
    vt_size: u16,
}

impl<'a> TableCheck<'a> {
    /// The field's position in the buffer, or None when it is absent.
    #[inline(always)]
    fn field(&self, field: VOffset) -> Option<usize> {
        if field >= self.vt_size {
            return None;
        }
        // SAFETY: visit_table checked the vtable's vt_size bytes, and
        // vt_size is even, so the entry below it lies in them.
        match unsafe { read_unchecked::<u16>(self.buf, self.vtable + usize::from(field)) } {
            0 => None,
            o => Some(self.pos + usize::from(o)),
        }
    }

    /// Fails when the field is absent.
    pub fn required(&self, field: VOffset, name: &'static str) -> Result<()> {
        match self.field(field) {
            Some(_) => Ok(()),
            None => Err(VerifyError::new(ErrorKind::MissingRequiredField, self.pos).in_field(name)),
        }
    }

    /// An inline field of `size` bytes: a scalar or a struct.
    #[inline(always)]
    pub fn inline(&self, v: &Verifier<'_>, field: VOffset, size: usize, name: &'static str) -> Result<()> {
        match self.field(field) {
            Some(pos) => v.in_bounds(pos, size).map_err(|e| e.in_field(name)),
            None => Ok(()),
        }
    }

    /// A scalar field's value once it is checked, or `default`.
    #[inline(always)]
    pub fn scalar<T: Scalar>(&self, v: &Verifier<'_>, field: VOffset, default: T, name: &'static str) -> Result<T> {
        match self.field(field) {
            Some(pos) => {
                v.in_bounds(pos, T::SIZE).map_err(|e| e.in_field(name))?;
                // SAFETY: checked just above.
                Ok(unsafe { read_unchecked(self.buf, pos) })
            }
            None => Ok(default),
        }
    }

    /// The position an offset field refers to, checked to be in bounds.
    #[inline(always)]
    fn target(&self, v: &Verifier<'_>, field: VOffset) -> Result<Option<usize>> {
        match self.field(field) {
            Some(pos) => v.follow_offset(pos).map(Some),
            None => Ok(None),
        }
    }

    /// A string field.
    #[inline]
    pub fn string(&self, v: &Verifier<'_>, field: VOffset, name: &'static str) -> Result<()> {
        let check = || match self.target(v, field)? {
            Some(pos) => v.string(pos),
            None => Ok(()),
        };
        check().map_err(|e| e.in_field(name))
    }

    /// A vector of scalars or structs of `elem_size` bytes each.
    #[inline]
    pub fn vector(&self, v: &Verifier<'_>, field: VOffset, elem_size: usize, name: &'static str) -> Result<()> {
        self.vector_at(v, field, elem_size).map(|_| ()).map_err(|e| e.in_field(name))
    }

    fn vector_at(&self, v: &Verifier<'_>, field: VOffset, elem_size: usize) -> Result<Option<(usize, usize)>> {
        match self.target(v, field)? {
            Some(pos) => v.vector(pos, elem_size).map(Some),
            None => Ok(None),
        }
    }

    /// A vector of strings.
    pub fn vector_of_strings(&self, v: &Verifier<'_>, field: VOffset, name: &'static str) -> Result<()> {
        let check = || match self.vector_at(v, field, 4)? {
            Some((start, len)) => v.strings(start, len),
            None => Ok(()),
        };
        check().map_err(|e| e.in_field(name))
    }

    /// A table field of type `T`.
    #[inline]
    pub fn table<T: Verifiable>(&self, v: &mut Verifier<'_>, field: VOffset, name: &'static str) -> Result<()> {
        let check = |v: &mut Verifier<'_>| match self.target(v, field)? {
            Some(pos) => T::run_verifier(v, pos),
            None => Ok(()),
        };
        check(v).map_err(|e| e.in_field(name))
    }

    /// A vector of tables of type `T`.
    #[inline]
    pub fn vector_of_tables<T: Verifiable>(&self, v: &mut Verifier<'_>, field: VOffset, name: &'static str) -> Result<()> {
        let check = |v: &mut Verifier<'_>| match self.vector_at(v, field, 4)? {
            Some((start, len)) => v.tables::<T>(start, len),
            None => Ok(()),
        };
        check(v).map_err(|e| e.in_field(name))
    }

    /// A vector of bytes that holds a whole buffer of root type `T`.
    pub fn nested_root<T: Verifiable>(&self, v: &mut Verifier<'_>, field: VOffset, name: &'static str) -> Result<()> {
        let check = |v: &mut Verifier<'_>| match self.vector_at(v, field, 1)? {
            Some((start, len)) => v.nested::<T>(start, len),
            None => Ok(()),
        };
        check(v).map_err(|e| e.in_field(name))
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::{Builder, Offset, Table, Vector};

    // A table type with a string (slot 0), a vector of its own kind (slot
    // 1) and a nested buffer of its own kind (slot 2).
    struct Node;

    impl Verifiable for Node {
        fn run_verifier(v: &mut Verifier<'_>, pos: usize) -> Result<()> {
            let t = v.visit_table(pos)?;
            t.string(v, 4, "name")?;
            t.vector_of_tables::<Node>(v, 6, "kids")?;
            t.nested_root::<Node>(v, 8, "inner")?;
            v.end_table();
            Ok(())
        }
    }

    fn node(b: &mut Builder, name: &str, kids: &[Offset<()>]) -> Offset<()> {
        let name = b.create_string(name);
        let kids = if kids.is_empty() { None } else { Some(b.create_vector(kids)) };
        let start = b.start_table();
        b.add_offset(4, name);
        if let Some(kids) = kids {
            b.add_offset(6, kids);
        }
        Offset::new(b.end_table(start, 3))
    }

    impl crate::builder::Referable for () {
        type Read = ();
    }

    fn chain(depth: usize) -> Vec<u8> {
        let mut b = Builder::new();
        let mut kid = node(&mut b, "leaf", &[]);
        for _ in 1..depth {
            kid = node(&mut b, "n", &[kid]);
        }
        b.finish(kid, Some("NODE"));
        b.finished_data().to_vec()
    }

    fn verify(buf: &[u8], opts: VerifierOptions) -> Result<()> {
        Verifier::new(buf, opts).verify_buffer::<Node>(Some("NODE"))
    }

    #[test]
    fn limits_on_depth_and_tables() {
        let buf = chain(3);
        let limits = |max_depth, max_tables| VerifierOptions { max_depth, max_tables };
        assert!(verify(&buf, limits(3, 3)).is_ok());
        assert_eq!(verify(&buf, limits(2, 3)).unwrap_err().kind(), ErrorKind::TooDeep);
        assert_eq!(verify(&buf, limits(3, 2)).unwrap_err().kind(), ErrorKind::TooManyTables);
    }

    #[test]
    fn errors_say_where_and_why() {
        let mut buf = chain(3);
        // The leaf's name, written first, ends the buffer: drop its terminator.
        let last = buf.len() - 4;
        assert_eq!(&buf[last - 4..last], b"leaf");
        buf[last] = b'!';
        let e = verify(&buf, VerifierOptions::default()).unwrap_err();
        assert_eq!(e.kind(), ErrorKind::StringNotTerminated);
        assert_eq!(e.path(), ".kids[0].kids[0].name");
        assert_eq!(e.to_string(), format!(".kids[0].kids[0].name is a string without its terminating 0 (at byte {})", last - 8));
        buf[last - 1] = 0xff;
        buf[last] = 0;
        assert_eq!(verify(&buf, VerifierOptions::default()).unwrap_err().kind(), ErrorKind::InvalidUtf8);
        assert_eq!(verify(&buf[..5], VerifierOptions::default()).unwrap_err().kind(), ErrorKind::OutOfBounds);
        let mut other = chain(1);
        other[4] = b'X';
        assert_eq!(verify(&other, VerifierOptions::default()).unwrap_err().kind(), ErrorKind::WrongIdentifier);
    }

    #[test]
    fn odd_vtables_and_huge_vectors() {
        let buf = chain(1);
        let table = u32::read_le(&buf, 0) as usize;
        let vtable = table - i32::read_le(&buf, table) as usize;
        let mut odd = buf.clone();
        odd[vtable] |= 1;
        assert_eq!(verify(&odd, VerifierOptions::default()).unwrap_err().kind(), ErrorKind::BadVtable);
        let mut v = Verifier::new(&[0xff, 0xff, 0xff, 0xff], VerifierOptions::default());
        assert_eq!(v.vector(0, 8).unwrap_err().kind(), ErrorKind::VectorTooLong);
        assert!(v.vector(0, 0x7fff_ffff).is_err());
        assert!(Verifier::new(&[0, 0, 0, 0], VerifierOptions::default()).vector(0, 4).is_ok());
        assert!(v.visit_table(0).is_err());
    }

    #[test]
    fn nested_buffers_share_the_limits() {
        let inner = chain(2);
        let mut b = Builder::new();
        let bytes = b.create_vector::<u8>(&inner);
        let start = b.start_table();
        b.add_offset(8, bytes);
        let root = Offset::<()>::new(b.end_table(start, 3));
        b.finish(root, Some("NODE"));
        let buf = b.finished_data();
        // SAFETY: the buffer was built and slot 2 holds bytes.
        let nested = unsafe { Table::follow(buf, 0).get_ref::<Vector<u8>>(8).unwrap() };
        assert_eq!(nested.bytes(), &inner[..]);
        let limits = |max_tables| VerifierOptions { max_depth: 8, max_tables };
        assert!(verify(buf, limits(3)).is_ok());
        assert_eq!(verify(buf, limits(2)).unwrap_err().kind(), ErrorKind::TooManyTables);
        let mut broken = buf.to_vec();
        let last = broken.len() - 4;
        broken[last] = 1;
        let e = verify(&broken, VerifierOptions::default()).unwrap_err();
        assert_eq!((e.kind(), e.path().as_str()), (ErrorKind::StringNotTerminated, ".inner.kids[0].name"));
    }

    #[test]
    fn truncations_and_flips_never_panic() {
        let buf = chain(4);
        for len in 0..buf.len() {
            let _ = verify(&buf[..len], VerifierOptions::default());
        }
        for i in 0..buf.len() {
            for bit in 0..8 {
                let mut bad = buf.clone();
                bad[i] ^= 1 << bit;
                let _ = verify(&bad, VerifierOptions::default());
            }
        }
    }
}
