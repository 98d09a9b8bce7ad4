// Reads the example's binary inventory through the generated C++ header,
// after verifying it, and builds a second one with the generated builders.
//   usage: inventory_main inventory.inv
// examples/run.sh builds and runs it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "inventory_generated.h"

using namespace warehouse::inventory;

// Returns 0 or 1 for use as an exit status. The buffer is read through the getters only once
// VerifyInventoryBuffer has accepted it.
static int Print(const std::vector<uint8_t> &buf) {
  quarvel::Verifier verifier(buf.data(), buf.size());
  if (!VerifyInventoryBuffer(verifier)) {
    std::printf("  not a valid inventory\n");
    return 1;
  }
  const Inventory *inventory = GetInventory(buf.data());
  std::printf("  %s:\n", inventory->warehouse()->c_str());
  for (const Item *item : *inventory->items()) {
    // name and location may be absent: a missing name prints as empty and a missing location as
    // aisle 0.
    std::printf("    %-9s %-15s x%-3u %7.2f  %s, aisle %u\n",
                item->sku()->c_str(), item->name() ? item->name()->c_str() : "",
                item->quantity(), item->price(),
                EnumNameCondition(item->condition()),
                item->location() ? item->location()->aisle() : 0);
  }
  return 0;
}

static std::vector<uint8_t> BuildOne() {
  quarvel::QuarvelBuilder qvb;
  Bin bin(4, 1, 9);
  // The tool must exist before the item that refers to it. Union() drops its type, so the
  // Details_Tool tag passed along has to match.
  auto tool = CreateTool(qvb, 12);
  std::vector<quarvel::Offset<Item>> items = {CreateItemDirect(
      qvb, "SAW-0001", "Jigsaw", 3, 59.0, Condition_Used, &bin, nullptr,
      Details_Tool, tool.Union())};
  FinishInventoryBuffer(qvb, CreateInventoryDirect(qvb, "Built here", &items));
  // Copies the bytes out, since the builder is local to this function.
  return std::vector<uint8_t>(qvb.GetBufferPointer(),
                              qvb.GetBufferPointer() + qvb.GetSize());
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: inventory_main inventory.inv\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
  // | rather than || so that both inventories are printed even if one fails; the exit status is 1
  // if either did.
  return Print(buf) | Print(BuildOne());
}
