/* The optional C implementation of the Python runtime's hot paths: Table
 * (field lookup through the vtable, scalar, string and vector reads) and
 * Builder (prep, place, slots, vtables, strings, vectors, finish).
 *
 * It writes and reads exactly what the pure-Python classes do. Whatever
 * leaves its fast paths (a buffer that is neither bytes nor bytearray, a
 * value that is not an exact int or float, a position outside the buffer,
 * flags it does not know) goes to the pure-Python code, which then raises
 * or converts as it always does. table.py and builder.py hand that code,
 * the number-type flags and the error classes to setup() at import.
 *
 * CPython C API only. */

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

/* ---- Wire types ---- */

enum {
  /* The first eleven flags in setup()'s order follow this same order, so the kind is also the
     index of its packer in packer_of. K_COUNT is the number of kinds and sizes the tables below. */
  K_BOOL, K_U8, K_U16, K_U32, K_U64, K_I8, K_I16, K_I32, K_I64, K_F32, K_F64,
  K_COUNT
};
/* Bytes each kind takes in the buffer, indexed by K_ value. The order must match the enum above. */
static const int kWidth[K_COUNT] = {1, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8};

/* The flags objects of number_types, in setup()'s order, and their kinds:
 * the eleven scalars, then uoffset, soffset and voffset. */
#define N_FLAGS 14
/* The last three entries reuse the scalar kinds of the same width and sign: uoffset is read and
   written as K_U32, soffset as K_I32 and voffset as K_U16. */
static const int kFlagKind[N_FLAGS] = {K_BOOL, K_U8,  K_U16, K_U32, K_U64,
                                       K_I8,   K_I16, K_I32, K_I64, K_F32,
                                       K_F64,  K_U32, K_I32, K_U16};
/* Strong references, set by setup() and shared by every Table and Builder. kind_of compares
   addresses, so the flags objects have to stay alive as long as these entries point at them. */
static PyObject *flags_obj[N_FLAGS];
static PyObject *packer_of[K_COUNT]; /* struct.Struct of each kind */
static PyObject *BufferError;
static PyObject *BuilderError;
static PyObject *pure_table;    /* the pure Table class */
static PyObject *pure_builder;  /* the pure Builder class */

/* The interned method name "pack_into", made once in PyInit__speedups so that calling a packer
   does not build a string each time. */
static PyObject *str_pack_into;

/* Finds the kind by object identity, not by equality or width, so a flags object that merely
   resembles a known one gives -1 and its caller takes the slower route through the object's own
   attributes or the pure code. */
static int kind_of(PyObject *flags) {
  for (int i = 0; i < N_FLAGS; i++) {
    if (flags_obj[i] == flags) return kFlagKind[i];
  }
  return -1;
}

/* Assembles the number byte by byte from the highest down, so neither the host's byte order nor
   the alignment of p matters. The bytes 34 12 with width 2 give 0x12 first, then 0x1234. The
   caller has checked that width bytes exist at p. */
static uint64_t load_le(const uint8_t *p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

/* Stores the low width bytes, lowest first. A negative number cast to uint64_t comes out in two's
   complement: -2 with width 2 is stored as FE FF. A value too wide loses its upper bytes silently,
   so range checks belong before the call. */
static void store_le(uint8_t *p, uint64_t v, int width) {
  for (int i = 0; i < width; i++) {
    p[i] = (uint8_t)v;
    v >>= 8;
  }
}

/* The value of kind k stored at p, as the pure runtime returns it. */
static PyObject *value_at(int k, const uint8_t *p) {
  /* The caller must already have checked that kWidth[k] bytes are readable at p. */
  uint64_t u = load_le(p, kWidth[k]);
  switch (k) {
    case K_BOOL: return PyBool_FromLong(u != 0);
    case K_U8: case K_U16: case K_U32: return PyLong_FromUnsignedLong((unsigned long)u);
    case K_U64: return PyLong_FromUnsignedLongLong(u);
    /* load_le does not extend the sign, so the narrowing cast does: a stored byte FF arrives as u
       = 255 and becomes -1 here. The wider signed kinds below work the same way. */
    case K_I8: return PyLong_FromLong((int8_t)u);
    case K_I16: return PyLong_FromLong((int16_t)u);
    case K_I32: return PyLong_FromLong((int32_t)u);
    case K_I64: return PyLong_FromLongLong((int64_t)u);
    case K_F32: {
      /* Narrowing to 32 bits before the memcpy picks the right four bytes on a host of either byte
         order; copying straight from u would take the upper half on a big-endian one. */
      uint32_t bits = (uint32_t)u;
      float f;
      memcpy(&f, &bits, 4);
      return PyFloat_FromDouble(f);
    }
    default: {
      double d;
      memcpy(&d, &u, 8);
      return PyFloat_FromDouble(d);
    }
  }
}

/* An exact int that fits a Py_ssize_t; anything else leaves the fast path. */
static int exact_index(PyObject *o, Py_ssize_t *out) {
  /* Exact ints only: a bool or an int subclass may define its own arithmetic or comparison, so it
     is left to the pure code. A return of 0 leaves no exception set, and the caller is expected to
     fall back. */
  if (!PyLong_CheckExact(o)) return 0;
  Py_ssize_t v = PyLong_AsSsize_t(o);
  /* -1 is both a legal value and the error mark, so the exception state tells them apart. The
     overflow error is cleared because the fallback will meet the same number and deal with it. */
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return 0;
  }
  *out = v;
  return 1;
}

/* An int argument of a builder method (ints and their subclasses). */
static int int_arg(PyObject *o, Py_ssize_t *out) {
  /* Unlike exact_index, a return of 0 here means that an exception is set, so the caller has to
     return NULL instead of falling back. */
  if (!PyLong_Check(o)) {
    PyErr_Format(PyExc_TypeError, "an integer is required, not %.100s",
                 Py_TYPE(o)->tp_name);
    return 0;
  }
  Py_ssize_t v = PyLong_AsSsize_t(o);
  if (v == -1 && PyErr_Occurred()) return 0;
  *out = v;
  return 1;
}

/* Calls cls.name(self, *args): the pure-Python method on this object. */
static PyObject *call_pure(PyObject *cls, const char *name, PyObject *self,
                           PyObject *const *args, Py_ssize_t nargs) {
  /* Entry 0 holds self, which leaves room for seven arguments; hence the limit just below. */
  PyObject *stack[8];
  if (nargs > 7) {
    PyErr_SetString(PyExc_TypeError, "too many arguments");
    return NULL;
  }
  /* The method is looked up on the pure class, not on self: on self the name would lead back to
     the C method that is falling back, and the call would recurse without end. Self is therefore
     passed explicitly as the first argument. */
  PyObject *func = PyObject_GetAttrString(cls, name);
  if (!func) return NULL;
  stack[0] = self;
  for (Py_ssize_t i = 0; i < nargs; i++) stack[i + 1] = args[i];
  PyObject *r = PyObject_Vectorcall(func, stack, nargs + 1, NULL);
  Py_DECREF(func);
  return r;
}

/* ---- Table ---- */

typedef struct {
  PyObject_HEAD
  PyObject *bytes;
  /* Held as a Python object, not as a C integer, since Python code may assign anything to Pos.
     table_view converts it anew on every call. */
  PyObject *pos;
} TableObject;

static PyTypeObject TableType;

/* The bytes and position of a table, when the fast paths can use them. */
typedef struct {
  /* A borrowed view into the bytes object or bytearray. It holds no reference, so it must not be
     used after anything that can run Python code, resize the bytearray or replace the table's
     buffer. */
  const uint8_t *p;
  Py_ssize_t n;
  Py_ssize_t pos;
} TableView;

/* Returns 1 only for an exact bytes or bytearray with an exact int position; 0 sets no exception
   and means fallback. The position itself is not checked against the length here; the readers do
   that with in_view. Either field is NULL once Python code has deleted the attribute. */
static int table_view(TableObject *t, TableView *v) {
  PyObject *b = t->bytes;
  if (b == NULL || t->pos == NULL) return 0;
  if (PyBytes_CheckExact(b)) {
    v->p = (const uint8_t *)PyBytes_AS_STRING(b);
    v->n = PyBytes_GET_SIZE(b);
  } else if (PyByteArray_CheckExact(b)) {
    v->p = (const uint8_t *)PyByteArray_AS_STRING(b);
    v->n = PyByteArray_GET_SIZE(b);
  } else {
    return 0;
  }
  return exact_index(t->pos, &v->pos);
}

/* Tests that size bytes starting at at lie inside the buffer. Comparing with n - size instead of
   adding at + size avoids overflow for a huge at, and the first size test keeps the difference
   from going negative. With n = 10 and size = 4, at = 6 passes and 7 fails. */
static int in_view(const TableView *v, Py_ssize_t at, Py_ssize_t size) {
  return at >= 0 && size <= v->n && at <= v->n - size;
}

/* Both macros read without any bounds check, so each use has to follow an in_view of the same
   position and width. */
#define U32(v, at) ((Py_ssize_t)load_le((v)->p + (at), 4))
#define U16(v, at) ((Py_ssize_t)load_le((v)->p + (at), 2))

/* Takes its own references and checks neither type nor range: a table over an unusual buffer can
   be created, and the first read decides between the fast path and the fallback. */
static PyObject *make_table(PyTypeObject *type, PyObject *buf, PyObject *pos) {
  TableObject *t = (TableObject *)type->tp_alloc(type, 0);
  if (!t) return NULL;
  Py_INCREF(buf);
  t->bytes = buf;
  Py_INCREF(pos);
  t->pos = pos;
  return (PyObject *)t;
}

static PyObject *table_new(PyTypeObject *type, PyObject *args, PyObject *kw) {
  static char *names[] = {"buf", "pos", NULL};
  PyObject *buf, *pos;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "OO:Table", names, &buf, &pos)) {
    return NULL;
  }
  return make_table(type, buf, pos);
}

/* Lets Table(buf, pos) skip building an argument tuple. Any other call shape is repacked into a
   tuple and dict and sent through the ordinary type call, which reaches table_new and its error
   messages. */
static PyObject *table_vectorcall(PyObject *type, PyObject *const *args,
                                  size_t nargsf, PyObject *kwnames) {
  Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  if (nargs == 2 && kwnames == NULL && type == (PyObject *)&TableType) {
    return make_table(&TableType, args[0], args[1]);
  }
  PyObject *tuple = PyTuple_New(nargs);
  if (!tuple) return NULL;
  for (Py_ssize_t i = 0; i < nargs; i++) {
    Py_INCREF(args[i]);
    PyTuple_SET_ITEM(tuple, i, args[i]);
  }
  PyObject *kw = NULL;
  if (kwnames) {
    kw = PyDict_New();
    for (Py_ssize_t i = 0; kw && i < PyTuple_GET_SIZE(kwnames); i++) {
      /* In the vectorcall convention the keyword values follow the positional arguments in the
         same array, so the value for name i is at args[nargs + i]. */
      if (PyDict_SetItem(kw, PyTuple_GET_ITEM(kwnames, i), args[nargs + i])) {
        Py_CLEAR(kw);
      }
    }
    if (!kw) {
      Py_DECREF(tuple);
      return NULL;
    }
  }
  PyObject *r = PyType_Type.tp_call(type, tuple, kw);
  Py_DECREF(tuple);
  Py_XDECREF(kw);
  return r;
}

/* Bytes and Pos may be set to arbitrary objects, including ones that refer back to this table, so
   the collector has to be able to see and break such cycles. */
static int table_traverse(TableObject *t, visitproc visit, void *arg) {
  Py_VISIT(t->bytes);
  Py_VISIT(t->pos);
  return 0;
}

static int table_clear(TableObject *t) {
  Py_CLEAR(t->bytes);
  Py_CLEAR(t->pos);
  return 0;
}

static void table_dealloc(TableObject *t) {
  /* Untracked first, so that a collection started while the fields are being released does not
     visit a half-cleared object. */
  PyObject_GC_UnTrack(t);
  table_clear(t);
  Py_TYPE(t)->tp_free((PyObject *)t);
}

/* Uses the variables self, args and nargs of the surrounding function by name, and passes the
   original arguments, so changes a fast path made to its local offsets have no effect on the
   fallback. */
#define TABLE_FALLBACK(name) \
  call_pure(pure_table, name, (PyObject *)self, args, nargs)

static PyObject *table_Get(TableObject *self, PyObject *const *args,
                           Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  int k;
  /* The order of these tests matters: k must be known to be valid before kWidth[k] is read, and
     off is set only by exact_index. */
  if (nargs == 2 && (k = kind_of(args[0])) >= 0 && table_view(self, &v) &&
      exact_index(args[1], &off) && in_view(&v, off, kWidth[k])) {
    return value_at(k, v.p + off);
  }
  return TABLE_FALLBACK("Get");
}

/* The field's position relative to Pos, or 0; -1 leaves the fast path. */
static Py_ssize_t field_offset(const TableView *v, Py_ssize_t vtable_offset) {
  /* Example: with Pos 20 and the signed number 12 stored there, the vtable is at 20 - 12 = 8. If
     its first two bytes say 8, the entry at byte 4 is read from position 12; a 4 in it puts the
     field at 20 + 4 = 24. The subtraction means that a negative number names a vtable behind the
     table. */
  if (!in_view(v, v->pos, 4)) return -1;
  Py_ssize_t vtable = v->pos - (int32_t)load_le(v->p + v->pos, 4);
  if (!in_view(v, vtable, 2)) return -1;
  /* The vtable begins with its own size in bytes. An entry at or past that size belongs to a field
     the writer of the buffer did not know, which counts as absent, just as a stored 0 does. */
  if (vtable_offset >= U16(v, vtable)) return 0;
  if (!in_view(v, vtable + vtable_offset, 2)) return -1;
  return U16(v, vtable + vtable_offset);
}

static PyObject *table_Offset(TableObject *self, PyObject *const *args,
                              Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t vo, o;
  if (nargs == 1 && table_view(self, &v) && exact_index(args[0], &vo) &&
      (o = field_offset(&v, vo)) >= 0) {
    return PyLong_FromSsize_t(o);
  }
  return TABLE_FALLBACK("Offset");
}

static PyObject *table_Indirect(TableObject *self, PyObject *const *args,
                                Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  if (nargs == 1 && table_view(self, &v) && exact_index(args[0], &off) &&
      in_view(&v, off, 4)) {
    /* A uoffset counts from its own position: 12 stored at position 100 leads to 112. The result
       is not checked against the buffer; the read that uses it does that. */
    return PyLong_FromSsize_t(off + U32(&v, off));
  }
  return TABLE_FALLBACK("Indirect");
}

static PyObject *table_String(TableObject *self, PyObject *const *args,
                              Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  if (nargs == 1 && table_view(self, &v) && exact_index(args[0], &off) &&
      in_view(&v, off, 4)) {
    /* Two steps: the uoffset leads to the length, and the text starts 4 bytes after it. The
       terminating 0 byte is not counted in the length and so is not returned. */
    off += U32(&v, off);
    if (in_view(&v, off, 4)) {
      Py_ssize_t length = U32(&v, off);
      Py_ssize_t start = off + 4;
      /* in_view has just shown that start is at most n, so the difference is not negative, and
         comparing this way cannot overflow as start + length could. A string that runs past the
         end goes to the pure code. */
      if (length <= v.n - start) {
        return PyBytes_FromStringAndSize((const char *)v.p + start, length);
      }
    }
  }
  return TABLE_FALLBACK("String");
}

static PyObject *table_VectorLen(TableObject *self, PyObject *const *args,
                                 Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  /* Here off is relative to Pos, unlike in Get, Indirect and String. The comma expression adds Pos
     only after exact_index has filled off, and makes it absolute for the lines that follow. */
  if (nargs == 1 && table_view(self, &v) && exact_index(args[0], &off) &&
      in_view(&v, (off += v.pos), 4)) {
    off += U32(&v, off);
    if (in_view(&v, off, 4)) {
      Py_ssize_t count = U32(&v, off);
      /* The element size is unknown here, so this is only a lower bound: elements take at least
         one byte each, and a count larger than the bytes left cannot be right. Passing it does not
         prove that wider elements fit. */
      if (count <= v.n - off - 4) return PyLong_FromSsize_t(count);
    }
  }
  return TABLE_FALLBACK("VectorLen");
}

static PyObject *table_Vector(TableObject *self, PyObject *const *args,
                              Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  if (nargs == 1 && table_view(self, &v) && exact_index(args[0], &off) &&
      in_view(&v, (off += v.pos), 4)) {
    /* The added 4 steps over the element count. With Pos 40 and off 8, a uoffset of 20 at position
       48 leads to the count at 68 and the first element at 72. Neither the count nor the elements
       are checked here. */
    return PyLong_FromSsize_t(off + U32(&v, off) + 4);
  }
  return TABLE_FALLBACK("Vector");
}

static PyObject *table_Union(TableObject *self, PyObject *const *args,
                             Py_ssize_t nargs) {
  TableView v;
  Py_ssize_t off;
  /* Only an exact Table is filled in directly, because its fields are written as C struct members;
     any other object, a subclass included, goes through the pure method. */
  if (nargs == 2 && Py_TYPE(args[0]) == &TableType && table_view(self, &v) &&
      exact_index(args[1], &off) && in_view(&v, (off += v.pos), 4)) {
    TableObject *t2 = (TableObject *)args[0];
    /* The one step that can fail on the fast path comes before t2 is touched, so a memory error
       leaves the view as it was. */
    PyObject *pos = PyLong_FromSsize_t(off + U32(&v, off));
    if (!pos) return NULL;
    Py_XSETREF(t2->pos, pos);
    /* The new reference is taken before the old one is dropped, which also keeps the buffer alive
       when t2 is self. */
    Py_INCREF(self->bytes);
    Py_XSETREF(t2->bytes, self->bytes);
    Py_RETURN_NONE;
  }
  return TABLE_FALLBACK("Union");
}

static PyMethodDef table_methods[] = {
    {"Get", (PyCFunction)(void (*)(void))table_Get, METH_FASTCALL,
     "The scalar of type flags at the absolute position off."},
    {"Offset", (PyCFunction)(void (*)(void))table_Offset, METH_FASTCALL,
     "The position of the field whose vtable entry is at byte vtableOffset, "
     "relative to Pos; 0 when the table lacks it."},
    {"Indirect", (PyCFunction)(void (*)(void))table_Indirect, METH_FASTCALL,
     "Follows the uoffset at the absolute position off."},
    {"String", (PyCFunction)(void (*)(void))table_String, METH_FASTCALL,
     "The bytes of the string whose uoffset is at the absolute position off."},
    {"VectorLen", (PyCFunction)(void (*)(void))table_VectorLen, METH_FASTCALL,
     "The element count of the vector whose uoffset is at off, relative to "
     "Pos."},
    {"Vector", (PyCFunction)(void (*)(void))table_Vector, METH_FASTCALL,
     "The absolute position of the first element of the vector whose "
     "uoffset is at off, relative to Pos."},
    {"Union", (PyCFunction)(void (*)(void))table_Union, METH_FASTCALL,
     "Points the view t2 at the table the union value at off, relative to "
     "Pos, refers to."},
    {NULL, NULL, 0, NULL}};

/* The flags value 0 makes both members writable and deletable from Python. That is why the fast
   paths test for NULL and for exact types on every call and do not rely on what table_new
   received. */
static PyMemberDef table_members[] = {
    {"Bytes", T_OBJECT_EX, offsetof(TableObject, bytes), 0, "The buffer."},
    {"Pos", T_OBJECT_EX, offsetof(TableObject, pos), 0,
     "The position of the table (its soffset) or struct."},
    {NULL, 0, 0, 0, NULL}};

static PyTypeObject TableType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "quarvel.table.Table",
    .tp_basicsize = sizeof(TableObject),
    .tp_dealloc = (destructor)table_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    .tp_doc = "The buffer and the position of a table (its soffset) or "
              "struct.",
    .tp_traverse = (traverseproc)table_traverse,
    .tp_clear = (inquiry)table_clear,
    .tp_methods = table_methods,
    .tp_members = table_members,
    .tp_new = table_new,
    .tp_vectorcall = table_vectorcall,
};

/* ---- Builder ---- */

#define MAX_BUFFER_SIZE 0x7FFFFFFF

/* The written bytes are those from head to the end of the store, and new ones go in front. Offsets
   kept in object_end, vtable and vtables, and those returned to Python, count from the end, so
   they stay valid when grow moves everything to a larger store. An index is the store's size minus
   such an offset. */
typedef struct {
  PyObject_HEAD
  PyObject *bytes; /* bytearray, written back to front */
  Py_ssize_t head;
  /* The largest size passed to prep so far, starting at 1. finish pads the whole buffer to a
     multiple of it. */
  Py_ssize_t minalign;
  /* The end-relative offset at which the current table began; EndObject subtracts it to get the
     table's inline size. */
  Py_ssize_t object_end;
  Py_ssize_t *vtable; /* the table being built: offsets of its fields */
  Py_ssize_t vtable_len;
  Py_ssize_t vtable_cap;
  /* Separate from nested, which is also set while a vector is being built. Slot and EndObject need
     this one to tell a table from a vector. */
  int in_table; /* vtable is in use (current_vtable is not None) */
  Py_ssize_t *vtables; /* end-relative offsets of every vtable kept */
  Py_ssize_t vtables_len;
  Py_ssize_t vtables_cap;
  char nested;
  char finished;
  char force_defaults;
} BuilderObject;

static PyTypeObject BuilderType;

/* The address holds only until the store grows or Python code runs, so callers fetch it again
   after space instead of keeping it. */
static uint8_t *bdata(BuilderObject *b) {
  return (uint8_t *)PyByteArray_AS_STRING(b->bytes);
}

static Py_ssize_t bsize(BuilderObject *b) {
  return PyByteArray_GET_SIZE(b->bytes);
}

static Py_ssize_t boffset(BuilderObject *b) { return bsize(b) - b->head; }

static int builder_error(const char *message) {
  PyErr_SetString(BuilderError, message);
  return -1;
}

/* Makes room for n more bytes in a new store of one and a half times the size, or of the needed
   size if that is more, rounded up to a multiple of 8. A full store of 1024 bytes asked for 1 more
   becomes 1536; an empty one of size 0 becomes 8. */
static int grow(BuilderObject *b, Py_ssize_t n) {
  Py_ssize_t len = bsize(b);
  Py_ssize_t used = len - b->head;
  Py_ssize_t size = len + len / 2;
  if (used + n > size) size = used + n;
  size = (size + 7) & ~(Py_ssize_t)7;
  /* Checked before allocating and before any field changes, so after this error the builder still
     holds what was written. */
  if (size >= MAX_BUFFER_SIZE) {
    return builder_error("quarvel: buffer reached 2^31 - 1 bytes");
  }
  PyObject *grown = PyByteArray_FromStringAndSize(NULL, size);
  if (!grown) return -1;
  uint8_t *p = (uint8_t *)PyByteArray_AS_STRING(grown);
  /* Only the unused front is cleared; the written bytes are copied to the far end, so their
     distance from the end, and with it every recorded offset, is unchanged. */
  memset(p, 0, size - used);
  memcpy(p + size - used, bdata(b) + b->head, used);
  Py_SETREF(b->bytes, grown);
  b->head = size - used;
  return 0;
}

/* Reserves n bytes in front of what is written; returns where, or -1. */
static Py_ssize_t space(BuilderObject *b, Py_ssize_t n) {
  /* Bytes is the live store: resized from outside, it no longer holds what
   * head says, and writing on would leave it. */
  if (b->head > bsize(b)) {
    builder_error("quarvel: the builder's store was resized from outside");
    return -1;
  }
  /* The result is an index into the store, not an address, and the reserved bytes may hold
     leftovers; the caller has to fill all n of them. With head 1000 and n = 4 the new head and the
     result are 996. */
  if (b->head < n && grow(b, n) < 0) return -1;
  b->head -= n;
  return b->head;
}

static int pad(BuilderObject *b, Py_ssize_t n) {
  if (n < 0) {
    /* As bytes(n) does for the pure builder, after moving the head. */
    b->head -= n;
    PyErr_SetString(PyExc_ValueError, "negative count");
    return -1;
  }
  Py_ssize_t at = space(b, n);
  if (at < 0) return -1;
  /* Clearing is necessary even though grow hands out zeroed memory: share_vtable moves the head
     back over a dropped vtable and leaves its bytes there. */
  memset(bdata(b) + at, 0, n);
  return 0;
}

/* The number of bytes that bring size up to the next multiple of align, which must be a power of
   two: ~size + 1 is -size, and the mask keeps its remainder. For size 13 and align 8 that is 3,
   giving 16; for a size already aligned it is 0. */
static Py_ssize_t padding_bytes(Py_ssize_t size, Py_ssize_t align) {
  return (~size + 1) & (align - 1);
}

/* Pads now so that the offset will be a multiple of align once n more bytes have been written. The
   padding has to come first, because bytes written later land in front of it. */
static int pre_align(BuilderObject *b, Py_ssize_t n, Py_ssize_t align) {
  return pad(b, padding_bytes(boffset(b) + n, align));
}

/* Only prep records the alignment in minalign; pre_align alone does not. With 5 bytes written,
   size 4 and nothing additional, it pads 3, so the 4-byte value placed next ends at offset 12. */
static int prep(BuilderObject *b, Py_ssize_t size, Py_ssize_t additional) {
  if (size > b->minalign) b->minalign = size;
  return pre_align(b, additional, size);
}

/* Writes x, of kind k, at 'at' as struct's packer does; values outside the
 * fast path go to the packer itself, which converts or raises. */
static int put_value(BuilderObject *b, int k, Py_ssize_t at, PyObject *x) {
  if (k == K_BOOL) {
    /* __bool__ may run any code, even grow the store: the address after. */
    int truth = PyObject_IsTrue(x);
    if (truth < 0) return -1;
    if (at + 1 > bsize(b)) {
      PyErr_SetString(PyExc_ValueError, "the store shrank during the write");
      return -1;
    }
    bdata(b)[at] = (uint8_t)truth;
    return 0;
  }
  /* Taken only after the bool branch. From here to each store_le no Python code runs, because the
     fast paths accept exact floats and ints only, so p stays valid. The fallback at the end uses
     the store object and the index instead. */
  uint8_t *p = bdata(b) + at;
  if (k == K_F32 || k == K_F64) {
    if (PyFloat_CheckExact(x)) {
      double d = PyFloat_AS_DOUBLE(x);
      if (k == K_F64) {
        uint64_t u;
        memcpy(&u, &d, 8);
        store_le(p, u, 8);
        return 0;
      }
      float f = (float)d;
      /* A finite double that becomes infinite as a float, such as 1e300, is left to the packer.
         Real infinities and NaN pass and are stored here. */
      if (!(isinf(f) && !isinf(d))) {
        uint32_t u;
        memcpy(&u, &f, 4);
        store_le(p, u, 4);
        return 0;
      }
    }
  } else if (PyLong_CheckExact(x)) {
    int overflow;
    /* When x does not fit a long long, this returns -1 and sets overflow without raising, so only
       -1 together with a pending exception is an error. */
    long long v = PyLong_AsLongLongAndOverflow(x, &overflow);
    if (v == -1 && PyErr_Occurred()) return -1;
    int ok;
    switch (k) {
      case K_U8: ok = !overflow && v >= 0 && v <= 0xFF; break;
      case K_U16: ok = !overflow && v >= 0 && v <= 0xFFFF; break;
      case K_U32: ok = !overflow && v >= 0 && v <= 0xFFFFFFFFLL; break;
      case K_I8: ok = !overflow && v >= -0x80 && v <= 0x7F; break;
      case K_I16: ok = !overflow && v >= -0x8000 && v <= 0x7FFF; break;
      case K_I32: ok = !overflow && v >= -0x80000000LL && v <= 0x7FFFFFFF; break;
      case K_I64: ok = !overflow; break;
      default: /* K_U64 */
        /* Values from 2^63 to 2^64 - 1 overflow the signed conversion but fit K_U64, so they are
           converted once more as unsigned. 2^64 fails there too; its exception is cleared so that
           the packer can raise its own. */
        if (overflow > 0) {
          unsigned long long u = PyLong_AsUnsignedLongLong(x);
          if (u == (unsigned long long)-1 && PyErr_Occurred()) {
            PyErr_Clear();
            ok = 0;
          } else {
            store_le(p, u, 8);
            return 0;
          }
        } else {
          ok = !overflow && v >= 0;
        }
    }
    if (ok) {
      store_le(p, (uint64_t)v, kWidth[k]);
      return 0;
    }
  }
  /* Reached by out-of-range numbers and by types other than the exact ones above. The packer gets
     the store object and the position, so it does its own bounds check. */
  PyObject *pos = PyLong_FromSsize_t(at);
  if (!pos) return -1;
  PyObject *r = PyObject_CallMethodObjArgs(packer_of[k], str_pack_into,
                                           b->bytes, pos, x, NULL);
  Py_DECREF(pos);
  if (!r) return -1;
  Py_DECREF(r);
  return 0;
}

/* put_value for a C integer the builder computed itself. */
static int put_int(BuilderObject *b, int k, Py_ssize_t at, long long v) {
  PyObject *x = PyLong_FromLongLong(v);
  if (!x) return -1;
  int r = put_value(b, k, at, x);
  Py_DECREF(x);
  return r;
}

/* Writes without aligning. Values in range are stored directly with no Python object made; one
   that is out of range, such as a field distance of 70000 for K_U16, goes through put_int to the
   packer's error instead of being cut short. */
static int place_int(BuilderObject *b, int k, long long v) {
  Py_ssize_t at = space(b, kWidth[k]);
  if (at < 0) return -1;
  if (k == K_U16 && v >= 0 && v <= 0xFFFF) {
    store_le(bdata(b) + at, (uint64_t)v, 2);
    return 0;
  }
  if (k == K_U32 && v >= 0 && v <= 0xFFFFFFFFLL) {
    store_le(bdata(b) + at, (uint64_t)v, 4);
    return 0;
  }
  return put_int(b, k, at, v);
}

static int prepend_int(BuilderObject *b, int k, long long v) {
  if (prep(b, kWidth[k], 0) < 0) return -1;
  return place_int(b, k, v);
}

/* prep aligns before space reserves: the other way round the padding would land in front of the
   value instead of behind it. */
static int prepend_value(BuilderObject *b, int k, PyObject *x) {
  if (prep(b, kWidth[k], 0) < 0) return -1;
  Py_ssize_t at = space(b, kWidth[k]);
  if (at < 0) return -1;
  return put_value(b, k, at, x);
}

/* Call it right after writing the field's value: boffset is then the end-relative offset of the
   value's first byte. That offset is above 0 after a write, which lets 0 in the vtable stand for a
   field not added. The exceptions and the negative indexes follow Python list behaviour, since the
   pure builder keeps a list here. */
static int slot(BuilderObject *b, Py_ssize_t slotnum) {
  if (!b->in_table) {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
    return -1;
  }
  if (slotnum < 0) slotnum += b->vtable_len;
  if (slotnum < 0 || slotnum >= b->vtable_len) {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return -1;
  }
  if (b->vtable[slotnum] != 0) return builder_error("quarvel: field added twice");
  b->vtable[slotnum] = boffset(b);
  return 0;
}

static int not_nested(BuilderObject *b) {
  return b->nested ? builder_error("quarvel: a table or vector is being built")
                   : 0;
}

static int nested(BuilderObject *b) {
  return b->nested ? 0
                   : builder_error("quarvel: no table or vector is being built");
}

static int prepend_uoffset(BuilderObject *b, Py_ssize_t off) {
  /* Aligning comes first because padding changes boffset, on which both the check and the distance
     depend. */
  if (prep(b, 4, 0) < 0) return -1;
  if (off <= 0 || off > boffset(b)) {
    return builder_error("quarvel: reference to an object not yet written");
  }
  /* The distance runs from the uoffset's own start, which will be at boffset + 4. With off 20 and
     30 bytes written, prep pads to 32 and the number stored is 32 - 20 + 4 = 16; the uoffset ends
     up at offset 36, and 36 - 16 is 20 again. */
  return place_int(b, K_U32, boffset(b) - off + 4);
}

static int builder_init(BuilderObject *b, PyObject *args, PyObject *kw) {
  static char *names[] = {"initialSize", NULL};
  PyObject *size = NULL;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "|O:Builder", names, &size)) {
    return -1;
  }
  PyObject *bytes;
  if (size) {
    /* The argument goes to bytearray() as it is, so whatever that accepts sets the first store.
       Head is put at its end below, so any content it brings counts as unwritten space. */
    bytes = PyObject_CallOneArg((PyObject *)&PyByteArray_Type, size);
  } else {
    bytes = PyByteArray_FromStringAndSize(NULL, 1024);
    if (bytes) memset(PyByteArray_AS_STRING(bytes), 0, 1024);
  }
  if (!bytes) return -1;
  Py_XSETREF(b->bytes, bytes);
  b->head = PyByteArray_GET_SIZE(bytes);
  b->minalign = 1;
  /* Calling __init__ again restarts the builder. Only the lengths are reset; the vtable and
     vtables arrays and their capacities are kept for reuse. */
  b->in_table = 0;
  b->vtable_len = 0;
  b->object_end = 0;
  b->vtables_len = 0;
  b->nested = 0;
  b->finished = 0;
  b->force_defaults = 0;
  return 0;
}

/* PyType_GenericNew hands out zeroed memory, so this also works for an object whose __init__ never
   ran or failed: each pointer is then NULL, which all the calls accept. */
static void builder_dealloc(BuilderObject *b) {
  Py_XDECREF(b->bytes);
  PyMem_Free(b->vtable);
  PyMem_Free(b->vtables);
  Py_TYPE(b)->tp_free((PyObject *)b);
}

#define ARGS(n)                                                           \
  if (nargs != (n)) {                                                     \
    PyErr_Format(PyExc_TypeError, "expected %d arguments, got %zd", (n), \
                 nargs);                                                  \
    return NULL;                                                          \
  }

/* Expects the called function to have set the exception. It returns at once, so a function that
   owns a reference must release it first, as prepend_slot does by keeping the result in r. It
   expands to a bare if, so an else placed after it would bind to that if. */
#define CHECK(call) \
  if ((call) < 0) return NULL

static PyObject *b_ForceDefaults(BuilderObject *b, PyObject *x) {
  int truth = PyObject_IsTrue(x);
  if (truth < 0) return NULL;
  b->force_defaults = (char)truth;
  Py_RETURN_NONE;
}

static PyObject *b_Offset(BuilderObject *b, PyObject *unused) {
  (void)unused;
  return PyLong_FromSsize_t(boffset(b));
}

static PyObject *b_Output(BuilderObject *b, PyObject *unused) {
  (void)unused;
  if (!b->finished) {
    builder_error("quarvel: buffer is not finished");
    return NULL;
  }
  /* Copies the written part, so later changes to the builder do not reach the bytes already handed
     out. */
  return PyBytes_FromStringAndSize((const char *)bdata(b) + b->head,
                                   boffset(b));
}

static PyObject *b_Pad(BuilderObject *b, PyObject *n) {
  Py_ssize_t v;
  if (!int_arg(n, &v)) return NULL;
  CHECK(pad(b, v));
  Py_RETURN_NONE;
}

static PyObject *b_Prep(BuilderObject *b, PyObject *const *args,
                        Py_ssize_t nargs) {
  Py_ssize_t size, additional;
  ARGS(2);
  if (!int_arg(args[0], &size) || !int_arg(args[1], &additional)) return NULL;
  CHECK(prep(b, size, additional));
  Py_RETURN_NONE;
}

/* Place and Prepend with flags of any kind: unknown flags go through their
 * bytewidth and packer, as the pure builder does. */
static PyObject *place_flags(BuilderObject *b, PyObject *x, PyObject *flags,
                             int align) {
  int k = kind_of(flags);
  if (k >= 0) {
    if (align) CHECK(prep(b, kWidth[k], 0));
    Py_ssize_t at = space(b, kWidth[k]);
    if (at < 0) return NULL;
    CHECK(put_value(b, k, at, x));
    Py_RETURN_NONE;
  }
  /* Flags that setup() did not name supply their own width and packer. The reference to the width
     is dropped before its conversion is judged, so the error return has nothing to release. */
  PyObject *w = PyObject_GetAttrString(flags, "bytewidth");
  if (!w) return NULL;
  Py_ssize_t width;
  int ok = int_arg(w, &width);
  Py_DECREF(w);
  if (!ok) return NULL;
  if (align) CHECK(prep(b, width, 0));
  Py_ssize_t at = space(b, width);
  if (at < 0) return NULL;
  PyObject *packer = PyObject_GetAttrString(flags, "packer_type");
  if (!packer) return NULL;
  PyObject *pos = PyLong_FromSsize_t(at);
  PyObject *r = pos ? PyObject_CallMethodObjArgs(packer, str_pack_into,
                                                 b->bytes, pos, x, NULL)
                    : NULL;
  Py_XDECREF(pos);
  Py_DECREF(packer);
  if (!r) return NULL;
  Py_DECREF(r);
  Py_RETURN_NONE;
}

static PyObject *b_Place(BuilderObject *b, PyObject *const *args,
                         Py_ssize_t nargs) {
  ARGS(2);
  return place_flags(b, args[0], args[1], 0);
}

static PyObject *b_Prepend(BuilderObject *b, PyObject *const *args,
                           Py_ssize_t nargs) {
  ARGS(2);
  /* The two Python methods take their arguments in opposite order, Place(x, flags) and
     Prepend(flags, x), so they are swapped here to suit place_flags. */
  return place_flags(b, args[1], args[0], 1);
}

/* Defines one method per kind that aligns and writes a scalar without recording a slot, as needed
   for vector elements and struct members. */
#define PREPEND(name, kind)                                 \
  static PyObject *b_##name(BuilderObject *b, PyObject *x) { \
    CHECK(prepend_value(b, kind, x));                       \
    Py_RETURN_NONE;                                         \
  }
PREPEND(PrependBool, K_BOOL)
PREPEND(PrependUint8, K_U8)
PREPEND(PrependUint16, K_U16)
PREPEND(PrependUint32, K_U32)
PREPEND(PrependUint64, K_U64)
PREPEND(PrependInt8, K_I8)
PREPEND(PrependInt16, K_I16)
PREPEND(PrependInt32, K_I32)
PREPEND(PrependInt64, K_I64)
PREPEND(PrependFloat32, K_F32)
PREPEND(PrependFloat64, K_F64)

static PyObject *b_PrependUOffsetTRelative(BuilderObject *b, PyObject *off) {
  Py_ssize_t v;
  if (!exact_index(off, &v)) {
    return call_pure(pure_builder, "PrependUOffsetTRelative", (PyObject *)b,
                     &off, 1);
  }
  CHECK(prepend_uoffset(b, v));
  Py_RETURN_NONE;
}

static PyObject *b_StartObject(BuilderObject *b, PyObject *n) {
  Py_ssize_t numfields;
  CHECK(not_nested(b));
  if (!int_arg(n, &numfields)) return NULL;
  if (numfields < 0) numfields = 0; /* [0] * n is empty for n < 0 */
  /* The array is kept from one table to the next and only ever grows, so a run of tables of
     similar size allocates once. */
  if (numfields > b->vtable_cap) {
    Py_ssize_t *grown = PyMem_Realloc(b->vtable, numfields * sizeof(Py_ssize_t));
    if (!grown) return PyErr_NoMemory();
    b->vtable = grown;
    b->vtable_cap = numfields;
  }
  /* Set only after everything that can fail, so a bad argument or a failed allocation does not
     leave the builder inside a table. */
  b->nested = 1;
  /* The array still holds the previous table's offsets, and slot would report a leftover one as a
     field added twice. */
  memset(b->vtable, 0, numfields * sizeof(Py_ssize_t));
  b->vtable_len = numfields;
  b->in_table = 1;
  b->object_end = boffset(b);
  Py_RETURN_NONE;
}

static PyObject *b_Slot(BuilderObject *b, PyObject *n) {
  Py_ssize_t v;
  if (!int_arg(n, &v)) return NULL;
  CHECK(slot(b, v));
  Py_RETURN_NONE;
}

/* Adds a scalar field unless it equals its default (floats compared at
 * their stored width); anything off the fast path runs the pure code. */
static PyObject *prepend_slot(BuilderObject *b, int k, PyObject *flags,
                              PyObject *const *args, Py_ssize_t nargs) {
  Py_ssize_t o;
  ARGS(3);
  PyObject *x = args[1], *d = args[2];
  /* Negative or too large slot numbers, and calls outside a table, are not judged here; they go to
     the pure method with the arguments untouched. */
  if (exact_index(args[0], &o) && o >= 0 && o < b->vtable_len && b->in_table) {
    if (k == K_F32 || k == K_F64) {
      if (PyFloat_CheckExact(x) && PyFloat_CheckExact(d)) {
        double xv = PyFloat_AS_DOUBLE(x), dv = PyFloat_AS_DOUBLE(d);
        int fits = 1;
        /* Both sides are narrowed before comparing, so a default of 0.1 equals
           0.10000000149011612, which is what a reader gets back for it, and the field is left out.
           A finite value too large for a float clears fits and goes to the pure code. */
        if (k == K_F32) {
          float xf = (float)xv, df = (float)dv;
          fits = !(isinf(xf) && !isinf(xv)) && !(isinf(df) && !isinf(dv));
          xv = xf;
          dv = df;
        }
        if (fits) {
          /* NaN differs from everything, itself included, so a NaN field is written even when its
             default is NaN. */
          if (xv != dv || b->force_defaults) {
            PyObject *stored = k == K_F32 ? PyFloat_FromDouble(xv) : x;
            if (!stored) return NULL;
            /* For K_F64 stored is the caller's own object, for K_F32 a new one; the extra
               reference lets both be released in the same way below. */
            if (k == K_F64) Py_INCREF(stored);
            int r = prepend_value(b, k, stored);
            Py_DECREF(stored);
            CHECK(r);
            CHECK(slot(b, o));
          }
          Py_RETURN_NONE;
        }
      }
    } else if (PyLong_Check(x) && PyLong_Check(d)) {
      /* This branch takes int subclasses too, so bools reach it: True for a default of False
         differs and is written. The comparison may run Python code of a subclass and can therefore
         fail. */
      int ne = PyObject_RichCompareBool(x, d, Py_NE);
      if (ne < 0) return NULL;
      if (ne || b->force_defaults) {
        CHECK(prepend_value(b, k, x));
        /* The slot is recorded after the value is written, because slot stores the current offset
           as the value's position. */
        CHECK(slot(b, o));
      }
      Py_RETURN_NONE;
    }
  }
  PyObject *stack[4] = {flags, args[0], x, d};
  return call_pure(pure_builder, "PrependSlot", (PyObject *)b, stack, 4);
}

static PyObject *b_PrependSlot(BuilderObject *b, PyObject *const *args,
                               Py_ssize_t nargs) {
  ARGS(4);
  int k = kind_of(args[0]);
  if (k < 0) {
    return call_pure(pure_builder, "PrependSlot", (PyObject *)b, args, 4);
  }
  return prepend_slot(b, k, args[0], args + 1, 3);
}

/* The flags object goes along with the kind because the fallback, the pure PrependSlot, expects it
   as its first argument. index counts in setup()'s order. */
#define PREPEND_SLOT(name, index)                                          \
  static PyObject *b_##name(BuilderObject *b, PyObject *const *args,       \
                            Py_ssize_t nargs) {                            \
    return prepend_slot(b, kFlagKind[index], flags_obj[index], args, nargs); \
  }
PREPEND_SLOT(PrependBoolSlot, 0)
PREPEND_SLOT(PrependUint8Slot, 1)
PREPEND_SLOT(PrependUint16Slot, 2)
PREPEND_SLOT(PrependUint32Slot, 3)
PREPEND_SLOT(PrependUint64Slot, 4)
PREPEND_SLOT(PrependInt8Slot, 5)
PREPEND_SLOT(PrependInt16Slot, 6)
PREPEND_SLOT(PrependInt32Slot, 7)
PREPEND_SLOT(PrependInt64Slot, 8)
PREPEND_SLOT(PrependFloat32Slot, 9)
PREPEND_SLOT(PrependFloat64Slot, 10)

static PyObject *b_PrependUOffsetTRelativeSlot(BuilderObject *b,
                                               PyObject *const *args,
                                               Py_ssize_t nargs) {
  Py_ssize_t o, x, d;
  ARGS(3);
  if (exact_index(args[0], &o) && exact_index(args[1], &x) &&
      exact_index(args[2], &d)) {
    /* An offset equal to the default is left out. force_defaults plays no part here, unlike for
       scalars: there is no object for offset 0 to refer to. */
    if (x != d) {
      CHECK(prepend_uoffset(b, x));
      CHECK(slot(b, o));
    }
    Py_RETURN_NONE;
  }
  return call_pure(pure_builder, "PrependUOffsetTRelativeSlot", (PyObject *)b,
                   args, 3);
}

static PyObject *b_PrependStructSlot(BuilderObject *b, PyObject *const *args,
                                     Py_ssize_t nargs) {
  Py_ssize_t o, x, d;
  ARGS(3);
  if (exact_index(args[0], &o) && exact_index(args[1], &x) &&
      exact_index(args[2], &d)) {
    if (x != d) {
      /* A struct field has no uoffset; its slot points straight at the struct's bytes inside the
         table. slot records the current offset, so x must equal it, which holds only if nothing
         was written since the struct. */
      if (x != boffset(b)) {
        builder_error("quarvel: struct must be written inline, right before "
                      "it is added");
        return NULL;
      }
      CHECK(slot(b, o));
    }
    Py_RETURN_NONE;
  }
  return call_pure(pure_builder, "PrependStructSlot", (PyObject *)b, args, 3);
}

/* Looks for an earlier vtable with the same bytes as the one at the head;
 * on a match drops the new one. Returns the vtable's offset, or -1. */
static Py_ssize_t share_vtable(BuilderObject *b, Py_ssize_t table_loc) {
  /* No step in this function makes the store grow, so p stays valid throughout. On entry the new
     vtable starts at head, and its first two bytes are its size. */
  uint8_t *p = bdata(b);
  Py_ssize_t len = bsize(b);
  Py_ssize_t size = (Py_ssize_t)load_le(p + b->head, 2);
  if (size > len - b->head) size = len - b->head; /* a slice stops there */
  for (Py_ssize_t i = 0; i < b->vtables_len; i++) {
    Py_ssize_t at = len - b->vtables[i];
    /* Comparing the sizes first rules out most candidates without a memcmp. The position tests are
       needed because the store can be resized from outside after the offset was recorded. */
    if (at < 0 || at + 2 > len || (Py_ssize_t)load_le(p + at, 2) != size) continue;
    if (at + size <= len && memcmp(p + at, p + b->head, size) == 0) {
      /* Everything written after the table's start is the new vtable, so this puts head back on
         the table itself. With table_loc 40 and 52 bytes written, head moves up by 12 and the
         offset is 40 again. */
      b->head += boffset(b) - table_loc;
      return b->vtables[i];
    }
  }
  if (b->vtables_len == b->vtables_cap) {
    Py_ssize_t cap = b->vtables_cap ? 2 * b->vtables_cap : 16;
    Py_ssize_t *grown = PyMem_Realloc(b->vtables, cap * sizeof(Py_ssize_t));
    if (!grown) {
      PyErr_NoMemory();
      return -1;
    }
    b->vtables = grown;
    b->vtables_cap = cap;
  }
  /* Recorded as an end-relative offset, so it still finds the vtable after the store has grown. */
  b->vtables[b->vtables_len++] = boffset(b);
  return boffset(b);
}

static PyObject *b_EndObject(BuilderObject *b, PyObject *unused) {
  (void)unused;
  CHECK(nested(b));
  /* Reserves the table's first four bytes, the soffset to its vtable. The vtable's place is not
     known yet, so 0 is written now and replaced at the end of this method. */
  CHECK(prepend_int(b, K_I32, 0));
  if (!b->in_table) { /* a vector is being built, as the pure code finds */
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not reversible");
    return NULL;
  }
  Py_ssize_t table_loc = boffset(b);
  /* From the last slot to the first, since each entry lands in front of the one before it. An
     entry is the distance from the table's start to the field: with table_loc 24 and a field at
     offset 20 it is 4. The table's start is a multiple of 4, so the 2-byte entries need no padding
     and stay adjacent. */
  for (Py_ssize_t i = b->vtable_len - 1; i >= 0; i--) {
    Py_ssize_t off = b->vtable[i];
    CHECK(place_int(b, K_U16, off ? table_loc - off : 0));
  }
  /* Counts the soffset as well: a table begun at offset 8 with table_loc 24 has size 16. The size
     has to fit the vtable's 16-bit entry. */
  Py_ssize_t object_size = table_loc - b->object_end;
  if (object_size >= 0x10000) {
    builder_error("quarvel: table's inline data reached 65536 bytes");
    return NULL;
  }
  CHECK(prepend_int(b, K_U16, object_size));
  /* The size in bytes of the vtable: two per slot plus two each for this number and the table
     size, so 3 slots give 10. It is written last and so comes first in the buffer, where
     field_offset and share_vtable read it. */
  CHECK(prepend_int(b, K_U16, 2 * (b->vtable_len + 2)));
  Py_ssize_t vt_use = share_vtable(b, table_loc);
  if (vt_use < 0) return NULL;
  /* Done after the last write that can grow the store, so the index is final. Readers subtract the
     soffset from the table's position: a new vtable in front of the table, say vt_use 34 with
     table_loc 24, gives 10, while a shared one written earlier gives a negative number. */
  CHECK(put_int(b, K_I32, bsize(b) - table_loc, vt_use - table_loc));
  b->nested = 0;
  b->in_table = 0;
  b->vtable_len = 0;
  return PyLong_FromSsize_t(table_loc);
}

static PyObject *b_StartVector(BuilderObject *b, PyObject *const *args,
                               Py_ssize_t nargs) {
  Py_ssize_t elem_size, num_elems, alignment;
  ARGS(3);
  CHECK(not_nested(b));
  b->nested = 1;
  if (!int_arg(args[0], &elem_size) || !int_arg(args[1], &num_elems) ||
      !int_arg(args[2], &alignment)) {
    return NULL;
  }
  /* Pads for the 4-byte count and then for the elements, both before any element is written. With
     5 bytes present and three 2-byte elements, 5 + 6 = 11 needs 1 byte, so the elements end at
     offset 12 and the count follows without a gap. For a power-of-two alignment the second padding
     does not undo the first. */
  CHECK(pre_align(b, elem_size * num_elems, 4));
  CHECK(pre_align(b, elem_size * num_elems, alignment));
  return PyLong_FromSsize_t(boffset(b));
}

static PyObject *b_EndVector(BuilderObject *b, PyObject *n) {
  CHECK(nested(b));
  b->nested = 0;
  /* The count is written as the caller gives it, without comparing it with the elements actually
     prepended. */
  CHECK(prepend_value(b, K_U32, n));
  return PyLong_FromSsize_t(boffset(b));
}

static PyObject *write_string(BuilderObject *b, const char *data,
                              Py_ssize_t len) {
  /* The padding goes behind the 0 byte, so that text, 0 byte and padding together end at a
     multiple of 4 and the length sits directly in front of the text. From an empty builder, 5
     characters need 6 bytes, so 2 are padded, and with the length the string's offset is 12. */
  CHECK(pre_align(b, len + 1, 4));
  CHECK(pad(b, 1));
  Py_ssize_t at = space(b, len);
  if (at < 0) return NULL;
  memcpy(bdata(b) + at, data, len);
  CHECK(prepend_int(b, K_U32, len));
  return PyLong_FromSsize_t(boffset(b));
}

static PyObject *b_CreateString(BuilderObject *b, PyObject *const *args,
                                Py_ssize_t nargs, PyObject *kwnames) {
  static const char *const names[] = {"s", "encoding", NULL};
  PyObject *s = NULL, *encoding = NULL;
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  /* The arguments are taken apart by hand because the fast calling convention passes no tuple or
     dict. A name given twice, by position and by keyword, fails the tests in the loop below and
     ends in the TypeError. */
  if (nargs + nkw < 1 || nargs + nkw > 2 || nargs > 2) {
    PyErr_SetString(PyExc_TypeError, "CreateString(s, encoding='utf-8')");
    return NULL;
  }
  if (nargs >= 1) s = args[0];
  if (nargs == 2) encoding = args[1];
  for (Py_ssize_t i = 0; i < nkw; i++) {
    PyObject *name = PyTuple_GET_ITEM(kwnames, i);
    if (PyUnicode_CompareWithASCIIString(name, names[0]) == 0 && !s) {
      s = args[nargs + i];
    } else if (PyUnicode_CompareWithASCIIString(name, names[1]) == 0 &&
               !encoding) {
      encoding = args[nargs + i];
    } else {
      PyErr_SetString(PyExc_TypeError, "CreateString(s, encoding='utf-8')");
      return NULL;
    }
  }
  if (!s) {
    PyErr_SetString(PyExc_TypeError, "CreateString(s, encoding='utf-8')");
    return NULL;
  }
  CHECK(not_nested(b));
  PyObject *data;
  if (PyUnicode_Check(s)) {
    if (!encoding || (PyUnicode_Check(encoding) &&
                      PyUnicode_CompareWithASCIIString(encoding, "utf-8") == 0)) {
      Py_ssize_t len;
      /* The UTF-8 text belongs to the str object, which caches it, so it is neither copied nor
         released here. */
      const char *utf8 = PyUnicode_AsUTF8AndSize(s, &len);
      if (!utf8) return NULL;
      return write_string(b, utf8, len);
    }
    data = PyObject_CallMethod(s, "encode", "O", encoding);
  } else {
    /* For anything but text the encoding is ignored and bytes() decides what is acceptable. */
    data = PyObject_CallOneArg((PyObject *)&PyBytes_Type, s);
  }
  if (!data) return NULL;
  /* encode can be overridden in a str subclass and return some other type, which the macros below
     could not read. */
  if (!PyBytes_Check(data)) {
    Py_DECREF(data);
    PyErr_SetString(PyExc_TypeError, "encoding did not give bytes");
    return NULL;
  }
  PyObject *r = write_string(b, PyBytes_AS_STRING(data), PyBytes_GET_SIZE(data));
  Py_DECREF(data);
  return r;
}

static PyObject *b_CreateByteVector(BuilderObject *b, PyObject *data) {
  Py_ssize_t n = PyObject_Size(data);
  if (n < 0) return NULL;
  CHECK(not_nested(b));
  b->nested = 1;
  CHECK(pre_align(b, n, 4));
  /* An alignment of 1 adds no padding; the step mirrors StartVector for elements of one byte. */
  CHECK(pre_align(b, n, 1));
  Py_ssize_t at = space(b, n);
  if (at < 0) return NULL;
  PyObject *copy = PyObject_CallOneArg((PyObject *)&PyBytes_Type, data);
  if (!copy) return NULL;
  /* bytes(data) may run any code: the store is checked after it. */
  if (PyBytes_GET_SIZE(copy) == n && at + n <= bsize(b)) {
    memcpy(bdata(b) + at, PyBytes_AS_STRING(copy), n);
  } else if (PySequence_SetSlice(b->bytes, at, at + n, copy) < 0) {
    Py_DECREF(copy);
    return NULL;
  }
  Py_DECREF(copy);
  b->nested = 0;
  PyObject *count = PyLong_FromSsize_t(n);
  if (!count) return NULL;
  int r = prepend_value(b, K_U32, count);
  Py_DECREF(count);
  CHECK(r);
  return PyLong_FromSsize_t(boffset(b));
}

static PyObject *finish(BuilderObject *b, PyObject *const *args,
                        Py_ssize_t nargs, PyObject *kwnames, int size_prefix) {
  PyObject *root = NULL, *ident_arg = Py_None;
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nargs >= 1) root = args[0];
  if (nargs == 2) ident_arg = args[1];
  for (Py_ssize_t i = 0; i < nkw; i++) {
    PyObject *name = PyTuple_GET_ITEM(kwnames, i);
    if (PyUnicode_CompareWithASCIIString(name, "rootTable") == 0 && !root) {
      root = args[nargs + i];
    } else if (PyUnicode_CompareWithASCIIString(name, "file_identifier") == 0 &&
               nargs < 2) {
      ident_arg = args[nargs + i];
    } else {
      /* Clearing root sends an unknown or repeated keyword to the same TypeError as a missing root
         table. */
      root = NULL;
      break;
    }
  }
  if (!root || nargs > 2) {
    PyErr_SetString(PyExc_TypeError, "Finish(rootTable, file_identifier=None)");
    return NULL;
  }
  CHECK(not_nested(b));
  PyObject *ident;
  if (ident_arg == Py_None) {
    ident = PyBytes_FromStringAndSize(NULL, 0);
  } else if (PyUnicode_Check(ident_arg)) {
    ident = PyUnicode_AsASCIIString(ident_arg);
  } else {
    Py_INCREF(ident_arg);
    ident = ident_arg;
  }
  if (!ident) return NULL;
  Py_ssize_t ident_len = PyObject_Size(ident);
  /* None yields an empty identifier, which is let through; one that was given must have length 4.
     When PyObject_Size itself failed, its exception is kept and no second one is raised. */
  if (ident_len < 0 || (ident_arg != Py_None && ident_len != 4)) {
    Py_DECREF(ident);
    if (ident_len >= 0) builder_error("quarvel: a file identifier has 4 characters");
    return NULL;
  }
  /* The bytes still to come: root offset, identifier and size prefix. Padding for all of them now
     makes the whole buffer a multiple of minalign, so what was aligned from the end is aligned
     from the front too. With minalign 8, 24 bytes written and a trailer of 12, 4 bytes of padding
     give 40. */
  Py_ssize_t trailer = 4 + ident_len + (size_prefix ? 4 : 0);
  Py_ssize_t at;
  /* The identifier is written before the root offset and so comes right behind it in the finished
     buffer, with the size prefix in front of both. */
  if (pre_align(b, trailer, b->minalign) < 0 ||
      (at = space(b, ident_len)) < 0 ||
      PySequence_SetSlice(b->bytes, at, at + ident_len, ident) < 0) {
    Py_DECREF(ident);
    return NULL;
  }
  Py_DECREF(ident);
  PyObject *r = b_PrependUOffsetTRelative(b, root);
  if (!r) return NULL;
  Py_DECREF(r);
  /* The offset is read before the prefix is written, so the prefix does not count itself: in a
     buffer of 40 bytes it holds 36. */
  if (size_prefix) CHECK(prepend_int(b, K_U32, boffset(b)));
  b->finished = 1;
  return PyLong_FromSsize_t(b->head);
}

static PyObject *b_Finish(BuilderObject *b, PyObject *const *args,
                          Py_ssize_t nargs, PyObject *kwnames) {
  return finish(b, args, nargs, kwnames, 0);
}

static PyObject *b_FinishSizePrefixed(BuilderObject *b, PyObject *const *args,
                                      Py_ssize_t nargs, PyObject *kwnames) {
  return finish(b, args, nargs, kwnames, 1);
}

static PyObject *get_bytes(BuilderObject *b, void *unused) {
  (void)unused;
  /* Hands out the live store, not a copy. When the builder grows it moves to a new bytearray, and
     one fetched earlier no longer follows it. */
  Py_INCREF(b->bytes);
  return b->bytes;
}

static PyObject *get_head(BuilderObject *b, void *unused) {
  (void)unused;
  return PyLong_FromSsize_t(b->head);
}

static PyObject *get_minalign(BuilderObject *b, void *unused) {
  (void)unused;
  return PyLong_FromSsize_t(b->minalign);
}

static PyObject *get_object_end(BuilderObject *b, void *unused) {
  (void)unused;
  return PyLong_FromSsize_t(b->object_end);
}

/* Builds a fresh list on each call, so changing it from Python has no effect on the builder.
   PyList_SET_ITEM takes over the reference to x. */
static PyObject *offsets_list(const Py_ssize_t *v, Py_ssize_t n) {
  PyObject *list = PyList_New(n);
  for (Py_ssize_t i = 0; list && i < n; i++) {
    PyObject *x = PyLong_FromSsize_t(v[i]);
    if (!x) {
      Py_CLEAR(list);
      break;
    }
    PyList_SET_ITEM(list, i, x);
  }
  return list;
}

static PyObject *get_current_vtable(BuilderObject *b, void *unused) {
  (void)unused;
  if (!b->in_table) Py_RETURN_NONE;
  return offsets_list(b->vtable, b->vtable_len);
}

static PyObject *get_vtables(BuilderObject *b, void *unused) {
  (void)unused;
  return offsets_list(b->vtables, b->vtables_len);
}

/* One getter serves three attributes; the closure pointer in builder_getset tells which flag is
   meant. */
static PyObject *get_flag(BuilderObject *b, void *which) {
  char v = which == (void *)0 ? b->nested
           : which == (void *)1 ? b->finished
                                : b->force_defaults;
  return PyBool_FromLong(v);
}

/* The entries have no setters, so Python code can read the builder's state but not assign these
   attributes. The contents of the Bytes store can still be changed in place. */
static PyGetSetDef builder_getset[] = {
    {"Bytes", (getter)get_bytes, NULL, "The store, written back to front.", NULL},
    {"head", (getter)get_head, NULL, "Where the bytes written start.", NULL},
    {"minalign", (getter)get_minalign, NULL, NULL, NULL},
    {"object_end", (getter)get_object_end, NULL, NULL, NULL},
    {"current_vtable", (getter)get_current_vtable, NULL, NULL, NULL},
    {"vtables", (getter)get_vtables, NULL, NULL, NULL},
    {"nested", (getter)get_flag, NULL, NULL, (void *)0},
    {"finished", (getter)get_flag, NULL, NULL, (void *)1},
    {"force_defaults", (getter)get_flag, NULL, NULL, (void *)2},
    {NULL, NULL, NULL, NULL, NULL}};

/* The four macros pair a Python name with the function b_ plus that name and fix its calling
   convention, which must match the function's parameters, since the cast hides any mismatch from
   the compiler. */
#define FAST(name, doc) \
  {#name, (PyCFunction)(void (*)(void))b_##name, METH_FASTCALL, doc}
#define ONE(name, doc) {#name, (PyCFunction)b_##name, METH_O, doc}
#define NONE(name, doc) {#name, (PyCFunction)b_##name, METH_NOARGS, doc}
#define KW(name, doc)                                     \
  {#name, (PyCFunction)(void (*)(void))b_##name,          \
   METH_FASTCALL | METH_KEYWORDS, doc}

/* PrependByte and PrependByteSlot are second names for the uint8 functions, so they need no
   functions of their own. */
static PyMethodDef builder_methods[] = {
    ONE(ForceDefaults, "Sets whether scalar fields equal to their default are "
                       "written anyway."),
    NONE(Offset, "Bytes written so far."),
    NONE(Output, "The finished buffer, as bytes."),
    ONE(Pad, "Writes n zero bytes."),
    FAST(Prep, "Pads so that an element of size bytes written after "
               "additionalBytes more ends aligned."),
    FAST(Place, "Writes a scalar without aligning."),
    FAST(Prepend, "Aligns to the scalar's size, then writes it."),
    ONE(PrependBool, NULL),
    ONE(PrependUint8, NULL),
    ONE(PrependUint16, NULL),
    ONE(PrependUint32, NULL),
    ONE(PrependUint64, NULL),
    ONE(PrependInt8, NULL),
    ONE(PrependInt16, NULL),
    ONE(PrependInt32, NULL),
    ONE(PrependInt64, NULL),
    ONE(PrependFloat32, NULL),
    ONE(PrependFloat64, NULL),
    {"PrependByte", (PyCFunction)b_PrependUint8, METH_O, NULL},
    ONE(PrependUOffsetTRelative, "Writes a reference to the object at "
                                 "end-relative offset off."),
    ONE(StartObject, "Begins a table of numfields slots."),
    ONE(Slot, "Records that the value just written is the field of slot "
              "slotnum."),
    FAST(PrependSlot, "Adds a scalar field; a value equal to the default is "
                      "left out unless defaults are forced."),
    FAST(PrependBoolSlot, NULL),
    FAST(PrependUint8Slot, NULL),
    FAST(PrependUint16Slot, NULL),
    FAST(PrependUint32Slot, NULL),
    FAST(PrependUint64Slot, NULL),
    FAST(PrependInt8Slot, NULL),
    FAST(PrependInt16Slot, NULL),
    FAST(PrependInt32Slot, NULL),
    FAST(PrependInt64Slot, NULL),
    FAST(PrependFloat32Slot, NULL),
    FAST(PrependFloat64Slot, NULL),
    {"PrependByteSlot", (PyCFunction)(void (*)(void))b_PrependUint8Slot,
     METH_FASTCALL, NULL},
    FAST(PrependUOffsetTRelativeSlot, "Adds a reference to a string, vector "
                                      "or table; 0 means none."),
    FAST(PrependStructSlot, "Adds a struct written inline just before."),
    NONE(EndObject, "Ends the current table; returns its offset."),
    FAST(StartVector, "Begins a vector; the caller prepends the elements "
                      "last to first, then calls EndVector."),
    ONE(EndVector, "Writes the element count; returns the vector's offset."),
    KW(CreateString, "Writes a string (text or bytes): length, bytes and a "
                     "0 byte."),
    ONE(CreateByteVector, "Writes a vector of ubyte."),
    KW(Finish, "Ends the buffer with the root table's offset, after an "
               "optional 4-character file identifier."),
    KW(FinishSizePrefixed, "Finish with the buffer's size in front."),
    {NULL, NULL, 0, NULL}};

static PyTypeObject BuilderType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "quarvel.builder.Builder",
    .tp_basicsize = sizeof(BuilderObject),
    .tp_dealloc = (destructor)builder_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Builder, which writes one buffer back to front.",
    .tp_methods = builder_methods,
    .tp_getset = builder_getset,
    .tp_init = (initproc)builder_init,
    .tp_new = PyType_GenericNew,
};

/* ---- Module ---- */

/* setup(flags, packers, BufferError, BuilderError, pure Table, pure
 * Builder): flags are number_types' 14 flags in kFlagKind's order. */
static PyObject *m_setup(PyObject *m, PyObject *args) {
  (void)m;
  PyObject *flags, *buffer_error, *builder_error_cls, *table, *builder;
  if (!PyArg_ParseTuple(args, "O!OOOO:setup", &PyTuple_Type, &flags,
                        &buffer_error, &builder_error_cls, &table, &builder)) {
    return NULL;
  }
  /* Checked before any static is replaced, so a tuple of the wrong length leaves an earlier setup
     intact. */
  if (PyTuple_GET_SIZE(flags) != N_FLAGS) {
    PyErr_SetString(PyExc_ValueError, "setup: 14 flags expected");
    return NULL;
  }
  for (int i = 0; i < N_FLAGS; i++) {
    PyObject *f = PyTuple_GET_ITEM(flags, i);
    Py_INCREF(f);
    Py_XSETREF(flags_obj[i], f);
    /* Only the first eleven flags bring a packer. The three offset flags share a scalar's kind,
       and their writes use that scalar's packer. */
    if (i < K_COUNT) {
      PyObject *packer = PyObject_GetAttrString(f, "packer_type");
      if (!packer) return NULL;
      Py_XSETREF(packer_of[i], packer);
    }
  }
/* Takes the new reference before dropping the old one, so calling setup again with the same
   objects is fine. It expands to two statements and must not be the body of an unbraced if. */
#define KEEP(var, value) \
  Py_INCREF(value);      \
  Py_XSETREF(var, value)
  KEEP(BufferError, buffer_error);
  KEEP(BuilderError, builder_error_cls);
  KEEP(pure_table, table);
  KEEP(pure_builder, builder);
  Py_RETURN_NONE;
}

static PyMethodDef module_methods[] = {
    {"setup", m_setup, METH_VARARGS,
     "Hands the pure runtime's flags, errors and classes to the C code."},
    {NULL, NULL, 0, NULL}};

/* The size -1 says that the module keeps its state in C statics, here the flags, packers and
   classes, and so cannot be set up separately for several interpreters. */
static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "quarvel._speedups",
    "C implementation of the runtime's Table and Builder.", -1, module_methods,
    NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__speedups(void) {
  /* PyType_Ready fills in the inherited slots, so it has to run before either type is used or
     added to the module. */
  if (PyType_Ready(&TableType) < 0 || PyType_Ready(&BuilderType) < 0) {
    return NULL;
  }
  str_pack_into = PyUnicode_InternFromString("pack_into");
  if (!str_pack_into) return NULL;
  PyObject *m = PyModule_Create(&module);
  if (!m) return NULL;
  /* PyModule_AddObject takes over a reference when it succeeds, so each static type gets an extra
     one to give away. */
  Py_INCREF(&TableType);
  Py_INCREF(&BuilderType);
  if (PyModule_AddObject(m, "Table", (PyObject *)&TableType) < 0 ||
      PyModule_AddObject(m, "Builder", (PyObject *)&BuilderType) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
