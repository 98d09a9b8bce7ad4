// The ES-module entry of the runtime: the objects of quarvel.js, as the
// default export and as named ones. Generated files use the global name:
// globalThis.quarvel = quarvel; before loading them.
import runtime from './quarvel.js';

export const quarvel = runtime.quarvel;
export const {
  Long, ByteBuffer, Builder, Encoding,
  SIZEOF_SHORT, SIZEOF_INT, FILE_IDENTIFIER_LENGTH, MAX_BUFFER_SIZE
} = quarvel;
export default quarvel;
