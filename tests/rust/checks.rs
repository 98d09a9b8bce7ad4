// Checks of the code `quarvelc --rust` generates, run by
// tests/rust_gen_test.cpp against buffers written by `quarvelc -b`:
//   checks INVENTORY_BUFFER CRATE_BUFFER KEYS_BUFFER
// The inventory example and tests/keys/keys.json (keys equal to their
// defaults, which both write) built with the generated builders must equal
// the -b bytes; the rust_all buffer must read back field by field; every
// truncation and bit flip of it must fail verification or read without
// panicking. Prints "ok" when all hold.

use checks::inventory_generated::warehouse::inventory as inv;
use checks::keys_generated::keys;
use checks::rust_all_generated::kit::{self, parts};
use checks::rust_base_generated::base;
use quarvel::{Builder, ErrorKind};

fn build_inventory() -> Vec<u8> {
    let mut b = Builder::new();
    // In the order the JSON parser meets the values.
    let warehouse = b.create_string("North Dock");
    let sku = b.create_string("DRL-0042");
    let name = b.create_string("Cordless drill");
    let tags = b.create_vector_of_strings(&["power", "tools"]);
    let tool = inv::create_tool(&mut b, &inv::ToolArgs { voltage: 18 });
    let drill = inv::create_item(
        &mut b,
        &inv::ItemArgs {
            sku: Some(sku),
            name: Some(name),
            quantity: 12,
            price: 89.5,
            location: Some(inv::Bin::new(3, 2, 7)),
            tags: Some(tags),
            details_type: inv::Details::TOOL,
            details: Some(tool.as_union_value()),
            ..Default::default()
        },
    );
    let sku = b.create_string("LIN-0007");
    let name = b.create_string("Linen roll");
    let colors = b.create_vector_of_strings(&["natural", "indigo"]);
    let fabric = inv::create_fabric(&mut b, &inv::FabricArgs { colors: Some(colors), width_cm: 140.0 });
    let linen = inv::create_item(
        &mut b,
        &inv::ItemArgs {
            sku: Some(sku),
            name: Some(name),
            quantity: 40,
            price: 12.25,
            condition: inv::Condition::REFURBISHED,
            location: Some(inv::Bin::new(11, 1, 2)),
            details_type: inv::Details::FABRIC,
            details: Some(fabric.as_union_value()),
            ..Default::default()
        },
    );
    let items = b.create_vector(&[drill, linen]);
    let restock = b.create_vector::<u16>(&[1, 15]);
    let root = inv::create_inventory(
        &mut b,
        &inv::InventoryArgs { warehouse: Some(warehouse), items: Some(items), restock_days: Some(restock) },
    );
    inv::finish_inventory_buffer(&mut b, root);
    b.finished_data().to_vec()
}

fn check_inventory(expected: &[u8]) {
    assert_eq!(build_inventory(), expected, "built bytes differ from quarvelc -b");
    let root = inv::root_as_inventory(expected).expect("verifies");
    let items: Vec<_> = root.items().unwrap().iter().collect();
    assert_eq!(items[1].details_as_fabric().unwrap().colors().unwrap().get(1), "indigo");
    match items[0].details() {
        Some(inv::DetailsView::Tool(t)) => assert_eq!(t.voltage(), 18),
        other => panic!("drill details: {:?}", other),
    }
    assert!(inv::inventory_buffer_has_identifier(expected));
}

fn check_scalars(c: &kit::Crate) {
    assert_eq!((c.name(), c.type_()), (Some("top"), Some("")));
    assert_eq!((c.match_(), c.self_(), c.b(), c.ub()), (0, false, 127, 0));
    assert_eq!((c.s(), c.us(), c.i(), c.ui()), (i16::MIN, u16::MAX, i32::MIN, u32::MAX));
    assert_eq!((c.l(), c.ul()), (i64::MIN, u64::MAX));
    assert_eq!((c.f(), c.d(), c.tiny(), c.third()), (f32::INFINITY, 0.1, 0.0, f32::MIN));
    assert_eq!(c.mode(), parts::Mode(5));
    assert_eq!(format!("{:?} {:?}", c.mode(), c.hue()), "Mode(5) Blue");
    assert_eq!(c.camel_case(), 77);
}

fn check_structs_and_tables(c: &kit::Crate) {
    let frame = c.frame().unwrap();
    assert_eq!((frame.origin().x(), frame.origin().y(), frame.origin().z()), (1.0, -2.0, 0.5));
    assert_eq!((frame.mode(), frame.on()), (parts::Mode::OFF, true));
    assert_eq!((frame.pair().a(), frame.pair().b()), (-7, 9007199254740993));
    let gear = c.gear().unwrap();
    assert_eq!((gear.teeth(), gear.name()), (40, Some("big")));
    let tag = c.tag().unwrap();
    assert_eq!((tag.label(), tag.hue()), (Some("t"), base::Hue(9)));
    assert_eq!(tag.hue().variant_name(), None);
}

fn check_vectors(c: &kit::Crate) {
    assert!(c.bytes().unwrap().is_empty() && c.pairs().unwrap().is_empty());
    assert_eq!(c.flags().unwrap().iter().collect::<Vec<_>>(), [true, false, true]);
    assert_eq!(c.longs().unwrap().iter().collect::<Vec<_>>(), [i64::MAX, i64::MIN, 0]);
    let doubles: Vec<f64> = c.doubles().unwrap().iter().collect();
    assert_eq!(doubles, [1e308, 0.0, 5e-324]);
    assert!(doubles[1].is_sign_negative());
    let modes: Vec<_> = c.modes().unwrap().iter().collect();
    assert_eq!(modes, [parts::Mode::IDLE, parts::Mode::RUN, parts::Mode(3)]);
    let points = c.points().unwrap();
    assert_eq!((points.len(), points.get(1).z()), (2, -3.0));
    assert_eq!(c.words().unwrap().iter().collect::<Vec<_>>(), ["", "zwölf", "end"]);
    let gears: Vec<_> = c.gears().unwrap().iter().map(|g| (g.teeth(), g.name())).collect();
    assert_eq!(gears, [(12, None), (0, Some(""))]);
}

fn check_unions_and_nesting(c: &kit::Crate) {
    match c.part() {
        Some(kit::PartView::KitPartsGear(g)) => assert_eq!((g.teeth(), g.name()), (8, Some("pinion"))),
        other => panic!("part: {:?}", other),
    }
    assert!(c.part_as_base_tag().is_none());
    assert_eq!(c.other_as_base_tag().unwrap().label(), Some("base"));
    assert_eq!(c.other_type(), kit::Part::BASE_TAG);
    let nested = c.inner_nested_root().unwrap();
    assert_eq!((nested.name(), nested.l()), (Some("nested"), -1));
    assert_eq!(nested.kids().unwrap().get(0).name(), Some("deep"));
    let kid = c.kids().unwrap().get(0);
    assert_eq!((kid.name(), kid.mode()), (Some("kid"), parts::Mode::OFF));
    assert!(kid.words().unwrap().is_empty() && kid.frame().is_none() && kid.part().is_none());
    // Absent fields read as their defaults.
    assert_eq!((kid.match_(), kid.self_(), kid.b(), kid.ub()), (-5, true, -128, 255));
    assert_eq!((kid.f(), kid.d(), kid.tiny(), kid.third()), (1.5, -2.25, 5e-324, 0.333_333_34));
    assert_eq!((kid.hue(), kid.type_()), (base::Hue::RED, None));
}

// A buffer the JSON data cannot express: NaN, an undeclared union type,
// and a required field left out of a nested table.
fn check_built_crates() {
    let mut b = Builder::new();
    let name = b.create_string("n");
    let tag = base::create_tag(&mut b, &base::TagArgs::default());
    let args = kit::CrateArgs {
        name: Some(name),
        f: f32::NAN,
        part_type: kit::Part(9),
        part: Some(tag.as_union_value()),
        ..Default::default()
    };
    let root = kit::create_crate(&mut b, &args);
    kit::finish_crate_buffer(&mut b, root);
    let c = kit::root_as_crate(b.finished_data()).expect("verifies");
    assert!(c.f().is_nan());
    assert!(matches!(c.part(), Some(kit::PartView::Unknown(kit::Part(9)))));
    assert_eq!(c.tag().map(|t| t.hue()), None);
    assert_eq!(base::TagArgs::default().hue, base::Hue::GREEN);

    let mut b = Builder::new();
    let start = b.start_table();
    let nameless: quarvel::Offset<kit::Crate> = quarvel::Offset::new(b.end_table(start, 40));
    let kids = b.create_vector(&[nameless]);
    let name = b.create_string("parent");
    let root = kit::create_crate(&mut b, &kit::CrateArgs { name: Some(name), kids: Some(kids), ..Default::default() });
    kit::finish_crate_buffer(&mut b, root);
    let e = kit::root_as_crate(b.finished_data()).unwrap_err();
    assert_eq!(e.kind(), ErrorKind::MissingRequiredField);
    assert_eq!(e.path(), "Crate.kids[0].name");
}

// Reads every field, nested ones too, through the Debug output.
fn touch(c: &kit::Crate) -> usize {
    let mut n = format!("{:?}", c).len();
    if let Some(inner) = c.inner_nested_root() {
        n += format!("{:?}", inner).len();
    }
    n
}

fn check_damage(buf: &[u8]) {
    let mut accepted = 0;
    for len in 0..buf.len() {
        if let Ok(c) = kit::root_as_crate(&buf[..len]) {
            accepted += touch(&c);
        }
    }
    let mut bad = buf.to_vec();
    for i in 0..buf.len() {
        for bit in 0..8 {
            bad[i] ^= 1 << bit;
            if let Ok(c) = kit::root_as_crate(&bad) {
                accepted += touch(&c);
            }
            bad[i] ^= 1 << bit;
        }
    }
    assert!(accepted > 0, "some flips (of values) still verify");
}

// The last ByColor is built without its key, as the JSON leaves it out.
fn check_keys(expected: &[u8]) {
    let mut b = Builder::new();
    let u8s = [
        keys::create_u8(&mut b, &keys::U8Args { id: 0, tag: 1 }),
        keys::create_u8(&mut b, &keys::U8Args { id: 255, tag: 0 }),
    ];
    let u8v = b.create_vector(&u8s);
    let u64s = [keys::create_u64(&mut b, &keys::U64Args::default())];
    let u64v = b.create_vector(&u64s);
    let i16s = [keys::create_i16(&mut b, &keys::I16Args { tag: 2, id: 0 })];
    let i16v = b.create_vector(&i16s);
    let green = keys::create_by_color(&mut b, &keys::ByColorArgs { id: keys::Color::GREEN, tag: 3 });
    let mut keyless = keys::ByColorBuilder::new(&mut b);
    keyless.add_tag(4);
    let keyless = keyless.finish();
    let colors = b.create_vector(&[green, keyless]);
    let root = keys::create_root(
        &mut b,
        &keys::RootArgs { u8: Some(u8v), u64: Some(u64v), i16: Some(i16v), colors: Some(colors), ..Default::default() },
    );
    keys::finish_root_buffer(&mut b, root);
    assert_eq!(b.finished_data(), expected, "keys equal to their defaults");
    let r = keys::root_as_root(expected).expect("verifies");
    assert!(r.colors().expect("colors").get(1).id() == keys::Color::GREEN, "an absent key reads as its default");
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let inventory = std::fs::read(&args[1]).expect("inventory buffer");
    let crate_buf = std::fs::read(&args[2]).expect("crate buffer");
    check_inventory(&inventory);
    let c = kit::root_as_crate(&crate_buf).expect("verifies");
    check_scalars(&c);
    check_structs_and_tables(&c);
    check_vectors(&c);
    check_unions_and_nesting(&c);
    check_built_crates();
    assert_eq!(kit::root_as_crate(&inventory).unwrap_err().kind(), ErrorKind::WrongIdentifier);
    check_damage(&crate_buf);
    check_keys(&std::fs::read(&args[3]).expect("keys buffer"));
    println!("ok");
}
