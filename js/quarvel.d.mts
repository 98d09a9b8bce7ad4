// TypeScript declarations of quarvel.mjs (the package's import entry): the
// namespace of quarvel.d.ts as the default export and as named ones.
import { quarvel } from './quarvel.js';

export { quarvel };
export default quarvel;

export type Offset = quarvel.Offset;
export type Table = quarvel.Table;
export type Long = quarvel.Long;
export declare const Long: typeof quarvel.Long;
export type ByteBuffer = quarvel.ByteBuffer;
export declare const ByteBuffer: typeof quarvel.ByteBuffer;
export type Builder = quarvel.Builder;
export declare const Builder: typeof quarvel.Builder;
export type Encoding = quarvel.Encoding;
export declare const Encoding: typeof quarvel.Encoding;
export declare const SIZEOF_SHORT: number;
export declare const SIZEOF_INT: number;
export declare const FILE_IDENTIFIER_LENGTH: number;
export declare const MAX_BUFFER_SIZE: number;
