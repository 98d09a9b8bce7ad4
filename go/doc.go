// Package quarvel is the Go runtime of Quarvel buffers: the read views that
// generated accessors use (Table, Struct), the little-endian number helpers,
// and Builder, which writes buffers back to front exactly as the C++
// builder does, so that both produce the same bytes for the same calls.
//
// Generated code imports it as
//
//	quarvel "quarvel.dev/go"
//
// and a program that uses generated code points that module path at this
// directory with a replace directive in its go.mod.
package quarvel
