// Generated TypeScript for the bundled example, examples/inventory.qvs:
// the generated builders write the bytes `quarvelc -b` writes for
// examples/inventory.json, and the buffer reads back.
// Usage: node inventory_check.js INVENTORY_BINARY

import * as quarvel from 'quarvel-ts';
import * as I from './inventory_generated.js';
import { expectEq, expectList, expectSameBytes, readBytes, run } from './check.js';

// Children in the order the JSON gives them, each table through createX.
function buildInventory(b: quarvel.Builder): void {
  const warehouse = b.createString('North Dock');
  const drill = item(b, 'DRL-0042', 'Cordless drill', 12, 89.5, I.Condition.New,
                     { aisle: 3, shelf: 2, slot: 7 }, ['power', 'tools'],
                     () => [I.Details.Tool, I.Tool.createTool(b, 18)]);
  const linen = item(b, 'LIN-0007', 'Linen roll', 40, 12.25, I.Condition.Refurbished,
                     { aisle: 11, shelf: 1, slot: 2 }, [], () => {
                       const colors = ['natural', 'indigo'].map((c) => b.createString(c));
                       const vector = I.Fabric.createColorsVector(b, colors);
                       return [I.Details.Fabric, I.Fabric.createFabric(b, vector, 140.0)];
                     });
  const items = I.Inventory.createItemsVector(b, [drill, linen]);
  const days = I.Inventory.createRestockDaysVector(b, [1, 15]);
  I.Inventory.finishInventoryBuffer(b, I.Inventory.createInventory(b, warehouse, items, days));
}

function item(b: quarvel.Builder, sku: string, name: string, quantity: number, price: number,
              condition: I.Condition, location: I.BinArgs, tags: string[],
              details: () => [I.Details, quarvel.Offset]): quarvel.Offset {
  const skuOffset = b.createString(sku);
  const nameOffset = b.createString(name);
  const tagOffsets = tags.map((t) => b.createString(t));
  const tagsOffset = tags.length ? I.Item.createTagsVector(b, tagOffsets) : 0;
  const [type, value] = details();
  return I.Item.createItem(b, skuOffset, nameOffset, quantity, price, condition, location,
                           tagsOffset, type, value);
}

function checkInventory(bb: quarvel.ByteBuffer): void {
  expectEq(I.Inventory.verifyInventoryBuffer(bb), true, 'verified');
  const inv = I.Inventory.getRootAsInventory(bb);
  expectEq(inv.warehouse(), 'North Dock', 'warehouse');
  expectList(inv.restockDaysArray() ?? [], [1, 15], 'restock days');
  const drill = inv.items(0);
  expectList([drill.sku(), drill.name(), drill.quantity(), drill.price()],
             ['DRL-0042', 'Cordless drill', 12, 89.5], 'drill');
  const bin = drill.location();
  expectList(bin === null ? [] : [bin.aisle(), bin.shelf(), bin.slot()], [3, 2, 7], 'bin');
  expectList([0, 1].map((i) => drill.tags(i)), ['power', 'tools'], 'tags');
  const tool = drill.details();
  expectEq(tool instanceof I.Tool ? tool.voltage() : 0, 18, 'tool');
  const linen = inv.items(1);
  expectEq(linen.condition(), I.Condition.Refurbished, 'condition');
  const fabric = linen.details();
  if (!(fabric instanceof I.Fabric)) throw new Error('linen is not a Fabric');
  expectList([fabric.colors(0), fabric.colors(1), fabric.widthCm()],
             ['natural', 'indigo', 140], 'fabric');
}

run(() => {
  const expected = readBytes(process.argv[2]);
  const b = new quarvel.Builder();
  buildInventory(b);
  expectSameBytes(b.asUint8Array(), expected, 'built inventory');
  checkInventory(new quarvel.ByteBuffer(expected));
});
