// Runs the generated Go code of tests/schemas/gopy_monster.qvs against the
// buffer that quarvelc -b writes for gopy_monster.json: builds the same
// buffer with the generated builders and compares the bytes, reads the
// buffer back field by field, mutates it in place, and reads corrupt copies.
// Usage: monster <buffer>. Prints "ok" lines; exits 1 on the first failure.
package main

import (
	"bytes"
	"fmt"
	"os"

	sample "gopytest/Gopy/Sample"
	quarvel "quarvel.dev/go"
)

func fail(format string, args ...interface{}) {
	fmt.Printf("FAIL: "+format+"\n", args...)
	os.Exit(1)
}

func expect(what string, got, want interface{}) {
	if fmt.Sprint(got) != fmt.Sprint(want) {
		fail("%s: got %v, want %v", what, got, want)
	}
}

func weapon(b *quarvel.Builder, name string, damage int16) quarvel.UOffsetT {
	n := b.CreateString(name)
	sample.WeaponStart(b)
	sample.WeaponAddName(b, n)
	sample.WeaponAddDamage(b, damage)
	return sample.WeaponEnd(b)
}

// children are the offsets of everything the root table refers to.
type children struct {
	name, inv, weapons, shield, path, names, scores, flags, enemy quarvel.UOffsetT
}

// buildChildren writes the root's children in the order the JSON lists them.
func buildChildren(b *quarvel.Builder) (c children) {
	c.name = b.CreateString("Orc")
	sample.MonsterStartInventoryVector(b, 5)
	for i := 4; i >= 0; i-- {
		b.PrependByte(byte(i))
	}
	c.inv = b.EndVector(5)
	sword, axe := weapon(b, "Sword", 3), weapon(b, "Axe", 5)
	sample.MonsterStartWeaponsVector(b, 2)
	b.PrependUOffsetT(axe)
	b.PrependUOffsetT(sword)
	c.weapons = b.EndVector(2)
	sample.ShieldStart(b)
	sample.ShieldAddArmor(b, 9)
	c.shield = sample.ShieldEnd(b)
	sample.MonsterStartPathVector(b, 2)
	sample.CreateVec3(b, 4, 5, 6)
	sample.CreateVec3(b, 1, 2, 3)
	c.path = b.EndVector(2)
	buildScalarVectors(b, &c)
	troll := b.CreateString("Troll")
	sample.MonsterStart(b)
	sample.MonsterAddName(b, troll)
	sample.MonsterAddHp(b, 300)
	c.enemy = sample.MonsterEnd(b)
	return c
}

func buildScalarVectors(b *quarvel.Builder, c *children) {
	a, bc, empty := b.CreateString("a"), b.CreateString("bc"), b.CreateString("")
	sample.MonsterStartNamesVector(b, 3)
	b.PrependUOffsetT(empty)
	b.PrependUOffsetT(bc)
	b.PrependUOffsetT(a)
	c.names = b.EndVector(3)
	sample.MonsterStartScoresVector(b, 3)
	b.PrependInt32(9)
	b.PrependInt32(-8)
	b.PrependInt32(7)
	c.scores = b.EndVector(3)
	sample.MonsterStartFlagsVector(b, 2)
	b.PrependBool(false)
	b.PrependBool(true)
	c.flags = b.EndVector(2)
}

// build makes the buffer of gopy_monster.json. A table's fields go largest
// first, each size from the highest slot down, as the JSON parser writes
// them (structs and offsets count as 4 bytes).
func build() []byte {
	b := quarvel.NewBuilder(0)
	c := buildChildren(b)
	sample.MonsterStart(b)
	sample.MonsterAddDelta(b, -5)
	sample.MonsterAddBig(b, 7)
	sample.MonsterAddDist(b, 12.25)
	sample.MonsterAddCount(b, 42)
	sample.MonsterAddNest(b, sample.CreateNest(b, 1, 4, 5, 6, 9, 0.5, 1))
	sample.MonsterAddSpeed(b, 2.5)
	sample.MonsterAddEnemy(b, c.enemy)
	sample.MonsterAddFlags(b, c.flags)
	sample.MonsterAddScores(b, c.scores)
	sample.MonsterAddNames(b, c.names)
	sample.MonsterAddPath(b, c.path)
	sample.MonsterAddEquipped(b, c.shield)
	sample.MonsterAddWeapons(b, c.weapons)
	sample.MonsterAddInventory(b, c.inv)
	sample.MonsterAddName(b, c.name)
	sample.MonsterAddPos(b, sample.CreateVec3(b, 1, 2, 3))
	sample.MonsterAddSmallU(b, 6)
	sample.MonsterAddHp(b, 80)
	sample.MonsterAddMana(b, 150) // the default: left out
	sample.MonsterAddSmall(b, 4)
	sample.MonsterAddAlive(b, 0)
	sample.MonsterAddEquippedType(b, sample.EquipmentShield)
	sample.MonsterAddColor(b, sample.ColorRed)
	b.FinishWithFileIdentifier(sample.MonsterEnd(b), "GOPY")
	return b.FinishedBytes()
}

func checkBuild(want []byte) {
	got := build()
	if !bytes.Equal(got, want) {
		at := 0
		for at < len(got) && at < len(want) && got[at] == want[at] {
			at++
		}
		fail("built %d bytes, quarvelc wrote %d; first difference at %d", len(got), len(want), at)
	}
	fmt.Println("ok build")
}

// describe reads every field of the buffer into one line of text.
func describe(buf []byte) string {
	m := sample.GetRootAsMonster(buf, 0)
	var s bytes.Buffer
	pos := m.Pos(nil)
	fmt.Fprintf(&s, "pos=%v,%v,%v mana=%d hp=%d name=%s color=%d ", pos.X(), pos.Y(), pos.Z(), m.Mana(), m.Hp(), m.Name(), m.Color())
	describeVectors(m, &s)
	var t quarvel.Table
	if m.Equipped(&t) && m.EquippedType() == sample.EquipmentShield {
		sh := new(sample.Shield)
		sh.Init(t.Bytes, t.Pos)
		fmt.Fprintf(&s, "equipped=%s:%d ", sample.EnumNamesEquipment[int(m.EquippedType())], sh.Armor())
	}
	e := m.Enemy(nil)
	fmt.Fprintf(&s, "enemy=%s:%d:%v alive=%d speed=%v dist=%v big=%d small=%d ", e.Name(), e.Hp(), e.Enemy(nil) == nil, m.Alive(), m.Speed(), m.Dist(), m.Big(), m.Small())
	n := m.Nest(nil)
	box := n.Inner(nil)
	min := box.Min(nil)
	fmt.Fprintf(&s, "nest=%d,%v,%v,%v,%d,%v,%d ", box.A(), min.X(), min.Y(), min.Z(), box.Tag(), box.Big(), n.Flag())
	fmt.Fprintf(&s, "count=%d delta=%d small_u=%d", m.Count(), m.Delta(), m.SmallU())
	return s.String()
}

func describeVectors(m *sample.Monster, s *bytes.Buffer) {
	fmt.Fprintf(s, "inv=%v/%d/%d ", m.InventoryBytes(), m.InventoryLength(), m.Inventory(4))
	w := new(sample.Weapon)
	for i := 0; i < m.WeaponsLength(); i++ {
		m.Weapons(w, i)
		fmt.Fprintf(s, "weapon=%s:%d ", w.Name(), w.Damage())
	}
	v := new(sample.Vec3)
	for i := 0; i < m.PathLength(); i++ {
		m.Path(v, i)
		fmt.Fprintf(s, "path=%v,%v,%v ", v.X(), v.Y(), v.Z())
	}
	for i := 0; i < m.NamesLength(); i++ {
		fmt.Fprintf(s, "names=%s ", m.Names(i))
	}
	for i := 0; i < m.ScoresLength(); i++ {
		fmt.Fprintf(s, "scores=%d ", m.Scores(i))
	}
	for i := 0; i < m.FlagsLength(); i++ {
		fmt.Fprintf(s, "flags=%d ", m.Flags(i))
	}
}

const wantDescription = "pos=1,2,3 mana=150 hp=80 name=Orc color=0 inv=[0 1 2 3 4]/5/4 " +
	"weapon=Sword:3 weapon=Axe:5 path=1,2,3 path=4,5,6 " +
	"names=a names=bc names= scores=7 scores=-8 scores=9 flags=1 flags=0 equipped=Shield:9 " +
	"enemy=Troll:300:true alive=0 speed=2.5 dist=12.25 big=7 small=4 " +
	"nest=1,4,5,6,9,0.5,1 count=42 delta=-5 small_u=6"

func checkRead(buf []byte) {
	expect("read back", describe(buf), wantDescription)
	if !quarvel.BufferHasIdentifier(buf, "GOPY") {
		fail("file identifier missing")
	}
	// Absent fields give the schema defaults; absent objects give nil.
	b := quarvel.NewBuilder(0)
	sample.MonsterStart(b)
	b.Finish(sample.MonsterEnd(b))
	empty := sample.GetRootAsMonster(b.FinishedBytes(), 0)
	expect("defaults", fmt.Sprint(empty.Hp(), empty.Mana(), empty.Color(), empty.Alive(), empty.Speed(),
		empty.Big(), empty.Small(), empty.Name() == nil, empty.Pos(nil) == nil, empty.InventoryLength(),
		empty.Weapons(new(sample.Weapon), 0), empty.Equipped(new(quarvel.Table))),
		"100 150 2 1 1.5 18446744073709551615 -3 true true 0 false false")
	fmt.Println("ok read")
}

func checkMutate(orig []byte) {
	buf := append([]byte(nil), orig...)
	m := sample.GetRootAsMonster(buf, 0)
	ok := m.MutateHp(55) && m.MutateSpeed(-1) && m.Pos(nil).MutateZ(9.5) &&
		m.Nest(nil).Inner(nil).Min(nil).MutateY(7) && m.Nest(nil).MutateFlag(0)
	expect("mutators return", ok, true)
	expect("mutated", fmt.Sprint(m.Hp(), m.Speed(), m.Pos(nil).Z(), m.Nest(nil).Inner(nil).Min(nil).Y(), m.Nest(nil).Flag()), "55 -1 9.5 7 0")
	// mana is absent from the buffer: there is no room to write it.
	expect("mutate absent", fmt.Sprint(m.MutateMana(1), m.Mana()), "false 150")
	expect("size unchanged", len(buf), len(orig))
	fmt.Println("ok mutate")
}

// readSafely reports a panic of the runtime as an error.
func readSafely(buf []byte) (err error) {
	defer func() {
		if r := recover(); r != nil {
			err = fmt.Errorf("%v", r)
		}
	}()
	describe(buf)
	return nil
}

// Corrupt copies must fail with an error or read garbage, never hang or
// crash the program. A truncation that cuts into read data must fail.
func checkCorrupt(orig []byte) {
	failures := 0
	for n := 0; n < len(orig)-1; n++ {
		if readSafely(orig[:n]) != nil {
			failures++
		}
	}
	if failures != len(orig)-1 {
		fail("%d of %d truncated copies read without error", len(orig)-1-failures, len(orig)-1)
	}
	for i := range orig {
		for _, flip := range []byte{0x01, 0x80, 0xff} {
			buf := append([]byte(nil), orig...)
			buf[i] ^= flip
			readSafely(buf)
		}
	}
	fmt.Println("ok corrupt")
}

func main() {
	if len(os.Args) != 2 {
		fail("usage: monster <buffer>")
	}
	buf, err := os.ReadFile(os.Args[1])
	if err != nil {
		fail("%v", err)
	}
	checkBuild(buf)
	checkRead(buf)
	checkMutate(buf)
	checkCorrupt(buf)
}
