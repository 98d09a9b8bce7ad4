"""Runs the generated Python code of tests/schemas/gopy_monster.qvs against
the buffer that quarvelc -b writes for gopy_monster.json: builds the same
buffer with the generated builders and compares the bytes, reads the buffer
back field by field, and reads corrupt copies.

Usage: monster_check.py <buffer>, with the runtime and the generated
package on the path. Prints "ok" lines; exits 1 on the first failure.
"""

import sys

import quarvel
from Gopy.Sample import Box, Color, Equipment, Monster, Nest, Shield
from Gopy.Sample import Vec3, Weapon


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def expect(what, got, want):
    if got != want:
        fail("%s: got %r, want %r" % (what, got, want))


def weapon(b, name, damage):
    n = b.CreateString(name)
    Weapon.WeaponStart(b)
    Weapon.WeaponAddName(b, n)
    Weapon.WeaponAddDamage(b, damage)
    return Weapon.WeaponEnd(b)


def vector(b, start, prepend, values):
    start(b, len(values))
    for v in reversed(values):
        prepend(v)
    return b.EndVector(len(values))


def build_children(b):
    """Writes the root's children in the order the JSON lists them."""
    c = {"name": b.CreateString("Orc")}
    c["inv"] = vector(b, Monster.MonsterStartInventoryVector, b.PrependUint8,
                      [0, 1, 2, 3, 4])
    ws = [weapon(b, "Sword", 3), weapon(b, "Axe", 5)]
    c["weapons"] = vector(b, Monster.MonsterStartWeaponsVector,
                          b.PrependUOffsetTRelative, ws)
    Shield.ShieldStart(b)
    Shield.ShieldAddArmor(b, 9)
    c["shield"] = Shield.ShieldEnd(b)
    Monster.MonsterStartPathVector(b, 2)
    Vec3.CreateVec3(b, 4, 5, 6)
    Vec3.CreateVec3(b, 1, 2, 3)
    c["path"] = b.EndVector(2)
    strings = [b.CreateString(x) for x in ("a", "bc", "")]
    c["names"] = vector(b, Monster.MonsterStartNamesVector,
                        b.PrependUOffsetTRelative, strings)
    c["scores"] = vector(b, Monster.MonsterStartScoresVector, b.PrependInt32,
                         [7, -8, 9])
    c["flags"] = vector(b, Monster.MonsterStartFlagsVector, b.PrependBool,
                        [True, False])
    troll = b.CreateString("Troll")
    Monster.MonsterStart(b)
    Monster.MonsterAddName(b, troll)
    Monster.MonsterAddHp(b, 300)
    c["enemy"] = Monster.MonsterEnd(b)
    return c


def build():
    """The buffer of gopy_monster.json. A table's fields go largest first,
    each size from the highest slot down, as the JSON parser writes them
    (structs and offsets count as 4 bytes)."""
    b = quarvel.Builder(0)
    c = build_children(b)
    M = Monster
    M.MonsterStart(b)
    M.MonsterAddDelta(b, -5)
    M.MonsterAddBig(b, 7)
    M.MonsterAddDist(b, 12.25)
    M.MonsterAddCount(b, 42)
    M.MonsterAddNest(b, Nest.CreateNest(b, 1, 4, 5, 6, 9, 0.5, True))
    M.MonsterAddSpeed(b, 2.5)
    M.MonsterAddEnemy(b, c["enemy"])
    M.MonsterAddFlags(b, c["flags"])
    M.MonsterAddScores(b, c["scores"])
    M.MonsterAddNames(b, c["names"])
    M.MonsterAddPath(b, c["path"])
    M.MonsterAddEquipped(b, c["shield"])
    M.MonsterAddWeapons(b, c["weapons"])
    M.MonsterAddInventory(b, c["inv"])
    M.MonsterAddName(b, c["name"])
    M.MonsterAddPos(b, Vec3.CreateVec3(b, 1, 2, 3))
    M.MonsterAddSmallU(b, 6)
    M.MonsterAddHp(b, 80)
    M.MonsterAddMana(b, 150)  # the default: left out
    M.MonsterAddSmall(b, 4)
    M.MonsterAddAlive(b, False)
    M.MonsterAddEquippedType(b, Equipment.Equipment.Shield)
    M.MonsterAddColor(b, Color.Color.Red)
    b.Finish(M.MonsterEnd(b), "GOPY")
    return b.Output()


def check_build(want):
    got = build()
    if got != want:
        at = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y),
                  min(len(got), len(want)))
        fail("built %d bytes, quarvelc wrote %d; first difference at %d"
             % (len(got), len(want), at))
    print("ok build")


def describe_vectors(m):
    w = [m.Weapons(i) for i in range(m.WeaponsLength())]
    p = [m.Path(i) for i in range(m.PathLength())]
    return {
        "inv": [m.Inventory(i) for i in range(m.InventoryLength())],
        "weapons": [(x.Name(), x.Damage()) for x in w],
        "path": [(v.X(), v.Y(), v.Z()) for v in p],
        "names": [m.Names(i) for i in range(m.NamesLength())],
        "scores": [m.Scores(i) for i in range(m.ScoresLength())],
        "flags": [m.Flags(i) for i in range(m.FlagsLength())],
    }


def describe(buf):
    """Every field of the buffer, read through the generated accessors."""
    m = Monster.Monster.GetRootAsMonster(buf, 0)
    pos, enemy, nest = m.Pos(), m.Enemy(), m.Nest()
    box = nest.Inner(Box.Box())
    union = m.Equipped()
    shield = Shield.Shield()
    shield.Init(union.Bytes, union.Pos)
    d = describe_vectors(m)
    d.update({
        "pos": (pos.X(), pos.Y(), pos.Z()),
        "scalars": (m.Mana(), m.Hp(), m.Color(), m.Alive(), m.Speed(),
                    m.Dist(), m.Big(), m.Small(), m.Count(), m.Delta(),
                    m.SmallU()),
        "name": m.Name(),
        "equipped": (m.EquippedType(), shield.Armor()),
        "enemy": (enemy.Name(), enemy.Hp(), enemy.Enemy(), enemy.Pos()),
        "nest": (box.A(), box.Min(Vec3.Vec3()).Y(), box.Tag(), box.Big(),
                 nest.Flag()),
    })
    return d


WANT = {
    "pos": (1.0, 2.0, 3.0),
    "scalars": (150, 80, 0, False, 2.5, 12.25, 7, 4, 42, -5, 6),
    "name": b"Orc",
    "inv": [0, 1, 2, 3, 4],
    "weapons": [(b"Sword", 3), (b"Axe", 5)],
    "equipped": (Equipment.Equipment.Shield, 9),
    "path": [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)],
    "names": [b"a", b"bc", b""],
    "scores": [7, -8, 9],
    "flags": [True, False],
    "enemy": (b"Troll", 300, None, None),
    "nest": (1, 5.0, 9, 0.5, True),
}


def check_read(buf):
    expect("read back", describe(buf), WANT)
    # Absent fields give the schema defaults.
    b = quarvel.Builder(0)
    Monster.MonsterStart(b)
    b.Finish(Monster.MonsterEnd(b))
    m = Monster.Monster.GetRootAsMonster(b.Output(), 0)
    got = (m.Hp(), m.Mana(), m.Color(), m.Alive(), m.Speed(), m.Big(),
           m.Small(), m.Name(), m.Pos(), m.InventoryLength(), m.Names(0),
           m.Scores(0), m.Weapons(0), m.Equipped())
    expect("defaults", got, (100, 150, 2, 1, 1.5, 18446744073709551615, -3,
                             b"", None, 0, b"", 0, None, None))
    print("ok read")


def read_fails(buf):
    """True when reading raises: the runtime's BufferError, or an accessor
    result of None (a field that the damage made absent) used as an
    object."""
    try:
        describe(buf)
    except (quarvel.encode.BufferError, AttributeError):
        return True
    return False


def check_corrupt(orig):
    """Corrupt copies fail with an error or read garbage, never hang; a
    truncation that cuts into read data must fail."""
    passed = [n for n in range(len(orig) - 1) if not read_fails(orig[:n])]
    if passed:
        fail("truncated copies read without error: %r" % passed)
    for i in range(len(orig)):
        for flip in (0x01, 0x80, 0xff):
            buf = bytearray(orig)
            buf[i] ^= flip
            read_fails(bytes(buf))
    print("ok corrupt")


def main():
    if len(sys.argv) != 2:
        fail("usage: monster_check.py <buffer>")
    with open(sys.argv[1], "rb") as f:
        buf = f.read()
    check_build(buf)
    check_read(buf)
    check_corrupt(buf)


if __name__ == "__main__":
    main()
