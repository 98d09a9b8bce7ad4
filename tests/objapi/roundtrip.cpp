// Built with the sanitizers and run by ObjApiRoundTrip (objapi_test.cpp):
// unpacks buffers of tests/schemas/objapi_all.qvs and objapi_naked.qvs into
// native objects, checks the native values, packs them again, and writes
// the packed buffers for the test to print as JSON. Along the way: packing
// is stable (pack, unpack, pack gives the same bytes), buffers built with
// the generated builders come back byte for byte, hashed fields go through
// the resolver and the rehasher, union holders own what they hold (set from
// values, copies or moves, and moved along with their tables), and default
// objects pack to what their defaults say. (The As accessors of union
// holders are not const, so the checks take objects by reference.)
//   usage: roundtrip ALL.bin NAKED.bin OUTDIR
// Prints "ok" and exits with 0 when every check passes.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "objapi_all_generated.h"
#include "objapi_clash_generated.h"
#include "objapi_naked_generated.h"

namespace {

using namespace ObjApi;
using ObjApi::Parts::PartT;
using ObjApiNaked::TreeT;
// Compared with == throughout, which checks length and contents, so equal Bytes means equal
// buffers.
typedef std::vector<uint8_t> Bytes;

// Raised by CHECK and read once at the end of main, where any count above zero becomes exit status
// 1.
int failures = 0;

// A failed check is counted and the run goes on, so a null test protects only what follows it in
// the same condition, as in g.spot && g.spot->x() == 7. Braced lists in a condition must stand
// inside parentheses, as in Bytes({0, 1, 255}), or the preprocessor would split the argument at
// their commas.
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      std::cerr << __FILE__ << ":" << __LINE__ << ": failed: " #cond "\n"; \
      failures++;                                                        \
    }                                                                    \
  } while (0)

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, not an error.
Bytes ReadBytes(const std::string &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes out, because the callers' builders are locals that are gone once the callers
// return.
Bytes Finished(const quarvel::QuarvelBuilder &qvb) {
  return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
}

// 64-bit FNV-1a: xor the byte first, then multiply, with the product wrapping modulo 2^64. It has
// to agree with the hashes stored in the input buffers, or the owner and author checks would find
// people without names.
uint64_t Fnv1a64(const std::string &s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : s) {
    // The cast keeps a char above 127 from being sign-extended, which would flip the upper bits of
    // the hash where char is signed.
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The people that hashed fields stand for: made on first resolution and
// owned here, hashed back by address.
std::map<uint64_t, std::unique_ptr<PersonT>> people_by_hash;
// The inverse of people_by_hash. Its keys stay valid because each PersonT lives on the heap behind
// a unique_ptr and is not moved when the map grows.
std::map<const void *, uint64_t> hash_by_person;

// Called during unpacking for each hashed field. The same hash gives the same PersonT every time,
// so a second unpack of a gadget points at the same people as the first.
void Resolve(void **pointer_adr, quarvel::hash_value_t hash) {
  if (!hash) {
    *pointer_adr = nullptr;
    return;
  }
  // Indexing inserts an empty pointer for a new hash, and the reference lets the reset below fill
  // that map entry in place.
  std::unique_ptr<PersonT> &person = people_by_hash[hash];
  if (!person) {
    person.reset(new PersonT());
    // A hash cannot be turned back into a name, so the known names are hashed and compared. Any
    // other hash still gets a person, with an empty name, and can be hashed back.
    for (const char *name : {"alice", "bob"}) {
      if (Fnv1a64(name) == hash) person->name = name;
    }
    hash_by_person[person.get()] = hash;
  }
  *pointer_adr = person.get();
}

// Mirrors Resolve: null goes back to 0. A pointer that Resolve did not hand out makes at() throw,
// so it cannot be packed as a wrong hash.
quarvel::hash_value_t Rehash(void *pointer) {
  return pointer ? hash_by_person.at(pointer) : 0;
}

// Named variables, because the unpack and pack calls are given the address of the function
// pointer.
const quarvel::resolver_function_t resolver = Resolve;
const quarvel::rehasher_function_t rehasher = Rehash;

// Verifies the copied bytes that it returns, so each packed gadget is checked before anyone
// unpacks or compares it.
Bytes PackGadget(const GadgetT &gadget) {
  quarvel::QuarvelBuilder qvb;
  FinishGadgetBuffer(qvb, Gadget::Pack(qvb, &gadget, &rehasher));
  Bytes bytes = Finished(qvb);
  quarvel::Verifier verifier(bytes.data(), bytes.size());
  CHECK(VerifyGadgetBuffer(verifier));
  return bytes;
}

void CheckScalarsAndVectors(const GadgetT &g) {
  // The floating-point values here and below, such as 2.25, 1.5 and -0.25, are exact in binary, so
  // comparing with == is sound.
  CHECK(g.name == "widget" && g.count == 42 && g.ratio == 2.25);
  CHECK(!g.on && g.off && g.shade == Parts::Shade_Dark && g.tiny == -5);
  // The largest unsigned 64-bit value and a negative number beyond 32 bits would show any
  // narrowing or change of sign on the way.
  CHECK(g.big == UINT64_MAX && g.neg == -123456789012LL);
  CHECK(g.data == Bytes({0, 1, 255}));
  CHECK(g.temps == std::vector<float>({1.5f, -0.25f}));
  CHECK(g.flags == std::vector<bool>({true, false, true}));
  CHECK(g.shades == std::vector<Parts::Shade>({Parts::Shade_Bright,
                                               Parts::Shade_Dark,
                                               Parts::Shade_Plain}));
  // The empty word in the middle must keep its place and not be dropped.
  CHECK(g.words == std::vector<std::string>({"alpha", "", "gamma"}));
  CHECK(g.codes == std::vector<int32_t>({1, -2, 2147483647}));
  CHECK(g.corners.size() == 2 && g.corners[1].x() == -3.5f);
}

void CheckStructsAndTables(const GadgetT &g) {
  CHECK(g.spot && g.spot->x() == 7 && g.spot->y() == 8);
  CHECK(g.frame.lo().x() == 0.5f && g.frame.hi().y() == 10);
  CHECK(g.frame.tag() == 200);
  CHECK(g.main_part && g.main_part->label == "gear");
  CHECK(g.spare && g.spare->label == "spring" && g.spare->weight == 7);
  // The second part is built without a label, and a missing string unpacks to an empty one.
  CHECK(g.parts.size() == 3 && g.parts[1]->label.empty());
  CHECK(g.parts[2]->weight == 7);
  CHECK(g.shared_parts.size() == 1 && g.shared_parts[0]->label == "bolt");
  // Gone is created without any values, so its presence is all there is to check.
  CHECK(g.gone != nullptr);
  CHECK(g.people.size() == 2 && g.people[0]->name == "alice");
  CHECK(g.inner && g.inner->name.empty() && g.inner->codes.empty());
  CHECK(g.inner->inner && g.inner->inner->name == "core");
  CHECK(!g.inner->inner->inner);
}

void CheckUnionsAndHashes(GadgetT &g) {
  CHECK(g.first.type == Attachment_Note && g.first.AsNote());
  // The accessor of a member that is not the current one gives null; it does not reinterpret the
  // table.
  CHECK(!g.first.AsObjApi_Parts_Part());
  CHECK(g.first.AsNote()->text == "fragile");
  CHECK(g.first.AsNote()->author && g.first.AsNote()->author->name == "bob");
  CHECK(g.second.AsObjApi_Parts_Part() &&
        g.second.AsObjApi_Parts_Part()->weight == 3);
  CHECK(g.owner && g.owner->name == "alice");
  // Compares addresses: the owner must be the very object that Resolve keeps. The alice in people
  // is a separate table with its own PersonT.
  CHECK(g.owner == people_by_hash[Fnv1a64("alice")].get());
  AttachmentUnion &deep = g.inner->inner->first;
  CHECK(deep.AsNote() && deep.AsNote()->text.empty());
  CHECK(!deep.AsNote()->author);
}

// The buffers of objapi_all.json and objapi_naked.json again, built with
// the generated builders: each table's children in field order, one
// statement each, before its Create call. The object Create writes in the
// same order, so unpacking and packing these gives their very bytes.
quarvel::Offset<Parts::Part> BuildPart(quarvel::QuarvelBuilder &qvb,
                                       const char *label, uint16_t weight) {
  // A null label leaves the field out, whereas "" would write an empty string and so produce
  // different bytes.
  const auto l = label ? qvb.CreateString(label) : 0;
  return Parts::CreatePart(qvb, l, weight);
}

quarvel::Offset<Gadget> BuildCore(quarvel::QuarvelBuilder &qvb) {
  const auto name = qvb.CreateString("core");
  const Parts::Box frame(Parts::Point(1, 1), Parts::Point(2, 2), 1);
  const auto note = CreateNote(qvb, qvb.CreateString("")).Union();
  const auto codes = qvb.CreateVector(std::vector<int32_t>({7}));
  // Arguments go by field order, and 0 stands for an absent string, vector or table. The count 3,
  // ratio 0.5, on, shade Bright and neg -9 are the defaults that CheckDefaults expects.
  return CreateGadget(qvb, name, 3, 0.5, true, false, Parts::Shade_Bright, 0,
                      0, -9, 0, 0, 0, 0, 0, 0, nullptr, &frame, 0, 0, 0, 0,
                      Attachment_Note, note, Attachment_NONE, 0, 0, 0, 0,
                      codes);
}

// inner: an empty name and codes, holding inner.inner, "core".
quarvel::Offset<Gadget> BuildInner(quarvel::QuarvelBuilder &qvb) {
  const auto name = qvb.CreateString("");
  const Parts::Box frame;
  // Built between name and codes because the inner field lies between them. Moving this line would
  // change the byte layout and break the comparisons in main.
  const auto core = BuildCore(qvb);
  // An empty vector, not 0: codes is a required field and has to be present even without elements.
  const auto codes = qvb.CreateVector(std::vector<int32_t>());
  return CreateGadget(qvb, name, 3, 0.5, true, false, Parts::Shade_Bright, 0,
                      0, -9, 0, 0, 0, 0, 0, 0, nullptr, &frame, 0, 0, 0, 0,
                      Attachment_NONE, 0, Attachment_NONE, 0, 0, core, 0,
                      codes);
}

typedef std::vector<quarvel::Offset<Parts::Part>> PartOffsets;

Bytes BuildGadgetBuffer() {
  quarvel::QuarvelBuilder qvb;
  const auto name = qvb.CreateString("widget");
  const auto data = qvb.CreateVector(Bytes({0, 1, 255}));
  const auto temps = qvb.CreateVector(std::vector<float>({1.5f, -0.25f}));
  // Bools are stored as bytes, and std::vector<bool> has no plain element array to copy from, so
  // 1, 0, 1 stand for true, false, true.
  const auto flags = qvb.CreateVector(Bytes({1, 0, 1}));
  // The raw values of Bright, Dark and Plain, in the order that CheckScalarsAndVectors expects.
  const auto shades = qvb.CreateVector(std::vector<int8_t>({1, -1, 0}));
  std::vector<quarvel::Offset<quarvel::String>> word_offsets;
  for (const char *w : {"alpha", "", "gamma"}) {
    word_offsets.push_back(qvb.CreateString(w));
  }
  // The vector holds offsets, so its strings must all be written before it.
  const auto words = qvb.CreateVector(word_offsets);
  const auto corners = qvb.CreateVectorOfStructs(std::vector<Parts::Point>(
      {Parts::Point(1, 2), Parts::Point(-3.5f, 4)}));
  const Parts::Point spot(7, 8);
  const Parts::Box frame(Parts::Point(0.5f, 1), Parts::Point(9, 10), 200);
  const auto main_part = BuildPart(qvb, "gear", 12);
  const auto spare = BuildPart(qvb, "spring", 7);
  PartOffsets part_offsets;
  part_offsets.push_back(BuildPart(qvb, "nut", 1));
  part_offsets.push_back(BuildPart(qvb, nullptr, 2));
  part_offsets.push_back(BuildPart(qvb, nullptr, 7));
  const auto parts = qvb.CreateVector(part_offsets);
  const auto bolt = BuildPart(qvb, "bolt", 7);
  const auto shared_parts = qvb.CreateVector(PartOffsets({bolt}));
  const auto text = qvb.CreateString("fragile");
  // Stores only the hash of "bob". No person is written for the author; Resolve makes one when the
  // buffer is unpacked.
  const auto first = CreateNote(qvb, text, Fnv1a64("bob")).Union();
  const auto second = BuildPart(qvb, "lid", 3).Union();
  const auto inner = BuildInner(qvb);
  const auto gone = Parts::CreateGone(qvb);
  const auto codes =
      qvb.CreateVector(std::vector<int32_t>({1, -2, 2147483647}));
  const auto alice = CreatePerson(qvb, qvb.CreateString("alice"));
  const auto nobody = CreatePerson(qvb);
  const auto people = qvb.CreateVector(
      std::vector<quarvel::Offset<Person>>({alice, nobody}));
  // Each union takes two arguments, the type and then the offset, and the two must name the same
  // member. Owner is passed as a hash, not as an offset.
  FinishGadgetBuffer(
      qvb, CreateGadget(qvb, name, 42, 2.25, false, true, Parts::Shade_Dark,
                        -5, UINT64_MAX, -123456789012LL, data, temps, flags,
                        shades, words, corners, &spot, &frame, main_part,
                        spare, parts, shared_parts, Attachment_Note, first,
                        Attachment_ObjApi_Parts_Part, second,
                        Fnv1a64("alice"), inner, gone, codes, people));
  return Finished(qvb);
}

// Returns the once-packed buffer.
Bytes RoundTripGadget(const Bytes &in) {
  quarvel::Verifier verifier(in.data(), in.size());
  CHECK(VerifyGadgetBuffer(verifier));
  std::unique_ptr<GadgetT> gadget = UnPackGadget(in.data(), &resolver);
  CheckScalarsAndVectors(*gadget);
  CheckStructsAndTables(*gadget);
  CheckUnionsAndHashes(*gadget);
  const Bytes once = PackGadget(*gadget);
  // The UnPack method returns a raw pointer that the caller must own, unlike UnPackGadget, which
  // returns a unique_ptr.
  std::unique_ptr<GadgetT> again(GetGadget(once.data())->UnPack(&resolver));
  // Compares the second packing with the first, not with the input. Callers that know how the
  // input was laid out compare that themselves.
  CHECK(PackGadget(*again) == once);
  return once;
}

// A default object packs its required string and vector even when empty,
// leaves out empty optional ones, and unpacks to its defaults.
void CheckDefaults() {
  GadgetT g;
  CHECK(g.count == 3 && g.ratio == 0.5 && g.on && !g.off && g.neg == -9);
  CHECK(g.shade == Parts::Shade_Bright && !g.owner && !g.spot);
  CHECK(g.first.type == Attachment_NONE && !g.first.table);
  quarvel::QuarvelBuilder qvb;
  FinishGadgetBuffer(qvb, CreateGadget(qvb, &g));
  const Gadget *root = GetGadget(qvb.GetBufferPointer());
  CHECK(root->name() && root->name()->size() == 0);
  CHECK(root->codes() && root->codes()->size() == 0);
  CHECK(!root->words() && !root->data() && !root->spot());
  // The frame is held by value, so it is written even for a default object, while the spot is a
  // pointer and is left out when null.
  CHECK(!root->main_part() && !root->first() && root->frame());
  std::unique_ptr<GadgetT> back = UnPackGadget(qvb.GetBufferPointer());
  CHECK(back->count == 3 && back->on && !back->owner && back->codes.empty());
}

// Holders own their table: replacing and resetting free it (the sanitizer
// run reports any leak).
void CheckUnionHolder() {
  AttachmentUnion u;
  NoteT note;
  note.text = "hi";
  u.Set(std::move(note));
  CHECK(u.type == Attachment_Note && u.AsNote() && u.AsNote()->text == "hi");
  PartT part;
  part.label = "cap";
  u.Set(std::move(part));
  CHECK(!u.AsNote() && u.AsObjApi_Parts_Part()->label == "cap");
  quarvel::QuarvelBuilder qvb;
  // Only the offset matters here, so the builder is never finished.
  CHECK(!u.Pack(qvb).IsNull());
  u.Reset();
  CHECK(u.type == Attachment_NONE && !u.table);
  // The note was moved from above. It may still be passed on, but its text is unspecified until
  // the next line assigns it.
  u.Set(std::move(note));
  note.text = "copied";
  u.Set(note);
  PartT kept;
  kept.label = "kept";
  // The const reference forces the copying Set, and the check below shows that the source keeps
  // its label.
  const PartT &const_part = kept;
  u.Set(const_part);
  CHECK(u.AsObjApi_Parts_Part()->label == "kept" && kept.label == "kept");
  CHECK(note.text == "copied");
  u.Set(note);
  CHECK(u.AsNote()->text == "copied");
}

// Moving a holder, or a native table holding unions, hands the tables over.
void CheckMoves() {
  AttachmentUnion a;
  PartT part;
  part.label = "moved";
  // Passed as an lvalue and so copied: part keeps its label "moved" for the vector test further
  // down.
  a.Set(part);
  AttachmentUnion b(std::move(a));
  CHECK(!a.table && a.type == Attachment_NONE);
  CHECK(b.AsObjApi_Parts_Part()->label == "moved");
  // Gives the target a table of its own, so that the move assignment has an old one to free.
  a.Set(NoteT());
  a = std::move(b);
  CHECK(!b.table && a.AsObjApi_Parts_Part()->label == "moved");
  AttachmentUnion &same = a;
  // Moving a holder onto itself must not free or lose its table. The reference avoids the warning
  // compilers can give for a plain self-move.
  a = std::move(same);
  CHECK(a.AsObjApi_Parts_Part());
  std::vector<GadgetT> gadgets(1);
  gadgets[0].first.Set(std::move(part));
  // Growing from 1 to 10 elements makes the vector reallocate and carry its gadgets over, and the
  // union in the first one must survive that.
  for (int i = 0; i < 9; i++) gadgets.push_back(GadgetT());
  CHECK(gadgets[0].first.AsObjApi_Parts_Part()->label == "moved");
  GadgetT taken(std::move(gadgets[0]));
  CHECK(taken.first.AsObjApi_Parts_Part() && !gadgets[0].first.table);
  gadgets[1] = std::move(taken);
  CHECK(gadgets[1].first.AsObjApi_Parts_Part() && !taken.first.table);
}

// A verified buffer may name a union member without holding its value.
void CheckUnionTypeWithoutValue() {
  quarvel::QuarvelBuilder qvb;
  auto name = qvb.CreateString("bare");
  auto codes = qvb.CreateVector(std::vector<int32_t>());
  // The field-by-field builder allows a union type to be set without its value. Name and codes are
  // written first because they are children of the table it starts.
  GadgetBuilder builder(qvb);
  builder.add_name(name);
  builder.add_codes(codes);
  builder.add_first_type(Attachment_Note);
  FinishGadgetBuffer(qvb, builder.Finish());
  quarvel::Verifier verifier(qvb.GetBufferPointer(), qvb.GetSize());
  CHECK(VerifyGadgetBuffer(verifier));
  std::unique_ptr<GadgetT> g = UnPackGadget(qvb.GetBufferPointer());
  CHECK(g->first.type == Attachment_Note && !g->first.AsNote());
  const Bytes packed = PackGadget(*g);
  // The type must survive packing even with no table to pack, and the value must stay absent.
  CHECK(GetGadget(packed.data())->first_type() == Attachment_Note);
  CHECK(!GetGadget(packed.data())->first());
}

// The object Create's locals must not hide its parameters.
void CheckClashingNames() {
  // The fields o, qvb and o_ are chosen to collide with names used inside the generated function.
  // Distinct values show whether one was read in place of another.
  ObjApiClash::OddT odd;
  odd.o = "o";
  odd.qvb.reset(new ObjApiClash::SubT());
  odd.qvb->v = 5;
  odd.o_.push_back(6);
  quarvel::QuarvelBuilder qvb;
  ObjApiClash::FinishOddBuffer(qvb, ObjApiClash::CreateOdd(qvb, &odd));
  auto back = ObjApiClash::UnPackOdd(qvb.GetBufferPointer());
  CHECK(back->o == "o" && back->qvb->v == 5 && back->o_ == odd.o_);

  // The clashing names come out with "_" appended.
  ObjApiClash::LocalsT locals;
  locals._o_ = 1;
  locals._e_ = "e";
  locals._qvb_.reset(new ObjApiClash::SubT());
  locals._qvb_->v = 2;
  locals._rehasher_.push_back(3);
  locals._i.push_back("i");
  locals.qvb__ = 4;
  locals.builder__ = 5;
  locals.start__.emplace_back(new ObjApiClash::SubT());
  locals.start__[0]->v = 6;
  locals.rehasher_ = 7;
  locals.resolver_ = 8;
  locals.o = 9;
  locals.val = 10;
  quarvel::QuarvelBuilder qvb2;
  // Locals is finished and read back through the generic Finish and GetRoot, not through root
  // helpers as Odd is.
  qvb2.Finish(ObjApiClash::CreateLocals(qvb2, &locals));
  auto l = quarvel::GetRoot<ObjApiClash::Locals>(qvb2.GetBufferPointer())->UnPack();
  CHECK(l->_o_ == 1 && l->_e_ == "e" && l->_qvb_->v == 2 &&
        l->_rehasher_ == locals._rehasher_ && l->_i == locals._i &&
        l->qvb__ == 4 && l->builder__ == 5 && l->start__[0]->v == 6 &&
        l->rehasher_ == 7 && l->resolver_ == 8 && l->o == 9 && l->val == 10);
  // UnPack returned a raw pointer, so it is freed here by hand.
  delete l;
}

// Naked pointers are the caller's to free.
void FreeTree(TreeT *t) {
  if (!t) return;
  delete t->pos;
  FreeTree(t->left);
  for (TreeT *kid : t->kids) FreeTree(kid);
  delete t->leaf;
  delete t;
}

Bytes PackTree(const TreeT &tree) {
  quarvel::QuarvelBuilder qvb;
  ObjApiNaked::FinishTreeBuffer(qvb, ObjApiNaked::CreateTree(qvb, &tree));
  Bytes bytes = Finished(qvb);
  quarvel::Verifier verifier(bytes.data(), bytes.size());
  CHECK(ObjApiNaked::VerifyTreeBuffer(verifier));
  return bytes;
}

void CheckTree(TreeT &t) {
  CHECK(t.name == "root" && t.pos && t.pos->a() == -1 && t.pos->b() == 100000);
  CHECK(t.left && t.left->left && t.left->left->name == "ll");
  CHECK(!t.left->left->left && !t.left->pos && !t.left->leaf);
  CHECK(t.left->fruit.AsLeaf() && t.left->fruit.AsLeaf()->tag == "pear");
  CHECK(t.kids.size() == 2 && t.kids[0]->pos->b() == 3);
  // The second kid is built without a name or position and has one child, k10.
  CHECK(t.kids[1]->kids.size() == 1 && t.kids[1]->kids[0]->name == "k10");
  CHECK(t.leaf && t.leaf->tag == "oak" && t.owned && t.owned->tag == "mine");
  CHECK(t.fruit.AsLeaf() && t.fruit.AsLeaf()->tag == "apple");
}

quarvel::Offset<ObjApiNaked::Leaf> BuildLeaf(quarvel::QuarvelBuilder &qvb,
                                             const char *tag) {
  return ObjApiNaked::CreateLeaf(qvb, qvb.CreateString(tag));
}

Bytes BuildTreeBuffer() {
  using namespace ObjApiNaked;
  quarvel::QuarvelBuilder qvb;
  const auto name = qvb.CreateString("root");
  const Vec pos(-1, 100000);
  const auto left_name = qvb.CreateString("l");
  const auto left_left = CreateTree(qvb, qvb.CreateString("ll"));
  const auto pear = BuildLeaf(qvb, "pear").Union();
  const auto left = CreateTree(qvb, left_name, nullptr, left_left, 0, 0, 0,
                               Fruit_Leaf, pear);
  const auto k0_name = qvb.CreateString("k0");
  const Vec k0_pos(2, 3);
  const auto k0 = CreateTree(qvb, k0_name, &k0_pos);
  const auto k10 = CreateTree(qvb, qvb.CreateString("k10"));
  // Children come first at every level: k10 must exist before the vector that lists it, and that
  // vector before k1.
  const auto k1_kids =
      qvb.CreateVector(std::vector<quarvel::Offset<Tree>>({k10}));
  const auto k1 = CreateTree(qvb, 0, nullptr, 0, k1_kids);
  const auto kids =
      qvb.CreateVector(std::vector<quarvel::Offset<Tree>>({k0, k1}));
  const auto leaf = BuildLeaf(qvb, "oak");
  const auto owned = BuildLeaf(qvb, "mine");
  const auto apple = BuildLeaf(qvb, "apple").Union();
  FinishTreeBuffer(qvb, CreateTree(qvb, name, &pos, left, kids, leaf, owned,
                                   Fruit_Leaf, apple));
  return Finished(qvb);
}

Bytes RoundTripTree(const Bytes &in) {
  quarvel::Verifier verifier(in.data(), in.size());
  CHECK(ObjApiNaked::VerifyTreeBuffer(verifier));
  TreeT *tree = ObjApiNaked::UnPackTree(in.data());
  CheckTree(*tree);
  const Bytes once = PackTree(*tree);
  // The packed bytes are a copy, so the tree can be freed before they are unpacked again into the
  // same variable.
  FreeTree(tree);
  tree = ObjApiNaked::UnPackTree(once.data());
  CHECK(PackTree(*tree) == once);
  FreeTree(tree);
  TreeT empty;
  CHECK(!empty.pos && !empty.left && !empty.leaf);
  // The temporary from PackTree lives until the end of this statement, long enough for unpacking
  // to read it.
  tree = ObjApiNaked::UnPackTree(PackTree(empty).data());
  CHECK(tree->name.empty() && !tree->left && tree->kids.empty());
  FreeTree(tree);
  return once;
}

}  // namespace

// Exit status 2 means wrong arguments, 1 means at least one failed check and 0 means success.
// Failures go to standard error, so standard output holds "ok" or nothing.
int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: roundtrip ALL.bin NAKED.bin OUTDIR\n";
    return 2;
  }
  const std::string out = argv[3];
  const Bytes all_packed = RoundTripGadget(ReadBytes(argv[1]));
  const Bytes naked_packed = RoundTripTree(ReadBytes(argv[2]));
  // Written even when checks have failed, so the packed buffers can still be looked at.
  WriteBytes(out + "/all_packed.bin", all_packed);
  WriteBytes(out + "/naked_packed.bin", naked_packed);
  // The built buffers hold what the JSON files say, so the packed JSON
  // buffers must be these bytes too.
  const Bytes gadget = BuildGadgetBuffer();
  // Stronger than the check inside RoundTripGadget: the first packing must already equal the built
  // input byte for byte.
  CHECK(RoundTripGadget(gadget) == gadget);
  CHECK(all_packed == gadget);
  const Bytes tree = BuildTreeBuffer();
  CHECK(RoundTripTree(tree) == tree);
  CHECK(naked_packed == tree);
  CheckDefaults();
  CheckUnionHolder();
  CheckMoves();
  CheckClashingNames();
  CheckUnionTypeWithoutValue();
  if (failures) return 1;
  std::cout << "ok\n";
  return 0;
}
