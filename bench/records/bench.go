// Go runtime benchmark on the shared records, beside encoding/json.
//
// usage: go run . RECORDS.json RECORDS.bin [--check]
//
// Built in a module with the code quarvelc -g generates for records.qvs
// (package Bench). Prints one line per job: records/s and the ratio to
// json.Unmarshal (reads) or json.Marshal (builds) measured in the same run.
// With --check it only confirms that the builder writes the bytes of
// RECORDS.bin and that the reader sees what the JSON holds.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"time"

	"benchrecords/Bench"

	quarvel "quarvel.dev/go"
)

type jsonVec3 struct {
	X float32 `json:"x"`
	Y float32 `json:"y"`
	Z float32 `json:"z"`
}

type jsonItem struct {
	ID     uint32  `json:"id"`
	Weight float32 `json:"weight"`
	Slot   uint8   `json:"slot"`
}

type jsonRecord struct {
	ID     int64      `json:"id"`
	Level  int16      `json:"level"`
	Score  float64    `json:"score"`
	Kind   string     `json:"kind"`
	Name   string     `json:"name"`
	Pos    jsonVec3   `json:"pos"`
	Values []int32    `json:"values"`
	Items  []jsonItem `json:"items"`
}

type jsonBatch struct {
	Records []jsonRecord `json:"records"`
}

var kinds = map[string]int8{"Idle": 0, "Active": 1, "Suspended": 2, "Closed": 3}

func build(records []jsonRecord) []byte {
	b := quarvel.NewBuilder(1024)
	offsets := make([]quarvel.UOffsetT, 0, len(records))
	items := make([]quarvel.UOffsetT, 0, 8)
	for i := range records {
		r := &records[i]
		name := b.CreateString(r.Name)
		Bench.RecordStartValuesVector(b, len(r.Values))
		for j := len(r.Values) - 1; j >= 0; j-- {
			b.PrependInt32(r.Values[j])
		}
		values := b.EndVector(len(r.Values))
		items = items[:0]
		for _, it := range r.Items {
			Bench.ItemStart(b)
			Bench.ItemAddWeight(b, it.Weight)
			Bench.ItemAddId(b, it.ID)
			Bench.ItemAddSlot(b, it.Slot)
			items = append(items, Bench.ItemEnd(b))
		}
		Bench.RecordStartItemsVector(b, len(items))
		for j := len(items) - 1; j >= 0; j-- {
			b.PrependUOffsetT(items[j])
		}
		itemsOff := b.EndVector(len(items))
		// The order quarvelc writes a table in: 8-byte values first, then
		// 4, 2 and 1, each size from the highest slot down.
		Bench.RecordStart(b)
		Bench.RecordAddScore(b, r.Score)
		Bench.RecordAddId(b, r.ID)
		Bench.RecordAddItems(b, itemsOff)
		Bench.RecordAddValues(b, values)
		Bench.RecordAddPos(b, Bench.CreateVec3(b, r.Pos.X, r.Pos.Y, r.Pos.Z))
		Bench.RecordAddName(b, name)
		Bench.RecordAddLevel(b, r.Level)
		Bench.RecordAddKind(b, kinds[r.Kind])
		offsets = append(offsets, Bench.RecordEnd(b))
	}
	Bench.BatchStartRecordsVector(b, len(offsets))
	for j := len(offsets) - 1; j >= 0; j-- {
		b.PrependUOffsetT(offsets[j])
	}
	recs := b.EndVector(len(offsets))
	Bench.BatchStart(b)
	Bench.BatchAddRecords(b, recs)
	b.Finish(Bench.BatchEnd(b))
	return b.FinishedBytes()
}

type sums struct {
	total  int64
	floats float64
}

// read sums every field of every record: integers and floats apart.
func read(buf []byte) sums {
	batch := Bench.GetRootAsBatch(buf, 0)
	var s sums
	var r Bench.Record
	var p Bench.Vec3
	var it Bench.Item
	n := batch.RecordsLength()
	for i := 0; i < n; i++ {
		batch.Records(&r, i)
		s.total += r.Id() + int64(r.Level()) + int64(r.Kind()) + int64(len(r.Name()))
		s.floats += r.Score()
		r.Pos(&p)
		s.floats += float64(p.X()) + float64(p.Y()) + float64(p.Z())
		nv := r.ValuesLength()
		for j := 0; j < nv; j++ {
			s.total += int64(r.Values(j))
		}
		ni := r.ItemsLength()
		for j := 0; j < ni; j++ {
			r.Items(&it, j)
			s.total += int64(it.Id()) + int64(it.Slot())
			s.floats += float64(it.Weight())
		}
	}
	return s
}

func expectedSums(records []jsonRecord) sums {
	var s sums
	for _, r := range records {
		s.total += r.ID + int64(r.Level) + int64(kinds[r.Kind]) + int64(len(r.Name))
		s.floats += r.Score
		s.floats += float64(r.Pos.X) + float64(r.Pos.Y) + float64(r.Pos.Z)
		for _, v := range r.Values {
			s.total += int64(v)
		}
		for _, it := range r.Items {
			s.total += int64(it.ID) + int64(it.Slot)
			s.floats += float64(it.Weight)
		}
	}
	return s
}

func bestTime(job func()) float64 {
	best := 0.0
	for k := 0; k < 5; k++ {
		start := time.Now()
		n := 0
		var elapsed float64
		for {
			job()
			n++
			elapsed = time.Since(start).Seconds()
			if elapsed >= 0.2 {
				break
			}
		}
		if per := elapsed / float64(n); k == 0 || per < best {
			best = per
		}
	}
	return best
}

func report(job string, n int, seconds float64, base float64, baseName string) {
	line := fmt.Sprintf("%-18s %-14s %10.0f records/s", "go", job, float64(n)/seconds)
	if base > 0 {
		line += fmt.Sprintf("  %5.2fx %s", base/seconds, baseName)
	}
	fmt.Println(line)
}

func main() {
	if err := run(os.Args[1:]); err != nil {
		fmt.Println("go:", err)
		os.Exit(1)
	}
}

func run(args []string) error {
	text, err := os.ReadFile(args[0])
	if err != nil {
		return err
	}
	binary, err := os.ReadFile(args[1])
	if err != nil {
		return err
	}
	var batch jsonBatch
	if err := json.Unmarshal(text, &batch); err != nil {
		return err
	}
	records := batch.Records
	if !bytes.Equal(build(records), binary) {
		return fmt.Errorf("the builder's bytes differ from quarvelc -b's")
	}
	if read(binary) != expectedSums(records) {
		return fmt.Errorf("the reader's sums differ from the JSON's")
	}
	if len(args) > 2 && args[2] == "--check" {
		fmt.Println("ok go records")
		return nil
	}
	n := len(records)
	parse := bestTime(func() {
		var b jsonBatch
		if err := json.Unmarshal(text, &b); err != nil {
			panic(err)
		}
	})
	write := bestTime(func() {
		if _, err := json.Marshal(&batch); err != nil {
			panic(err)
		}
	})
	report("json.Unmarshal", n, parse, 0, "")
	report("json.Marshal", n, write, 0, "")
	report("build", n, bestTime(func() { build(records) }), write, "json.Marshal")
	report("read", n, bestTime(func() { read(binary) }), parse, "json.Unmarshal")
	return nil
}
