"""Reads and writes of packed values at a position of a buffer."""


class BufferError(ValueError):
    """A read or write outside the buffer: the buffer is corrupt or
    truncated."""


def _check(packer_type, buf, head):
    if head < 0 or head + packer_type.size > len(buf):
        raise BufferError("quarvel: %d bytes at %d are outside a buffer of %d"
                          % (packer_type.size, head, len(buf)))


def Get(packer_type, buf, head):
    """Returns the value packed at buf[head]."""
    _check(packer_type, buf, head)
    return packer_type.unpack_from(buf, head)[0]


def Write(packer_type, buf, head, n):
    """Packs n into buf[head] (buf must be writable)."""
    _check(packer_type, buf, head)
    packer_type.pack_into(buf, head, n)
