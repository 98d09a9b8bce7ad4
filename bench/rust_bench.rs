// The Rust side of rust_runtime_bench.cpp, which builds this program with
// the code quarvelc --rust generates for rust_records.qvs and runs it:
//   rust_bench BUFFER ROUNDS
// BUFFER holds the records the C++ runtime built. Verifies it, reads every
// field of every record (as runtime_bench.cpp's ReadAll does), and builds
// the same records with the generated builders, each the best of ROUNDS
// runs; prints the times in nanoseconds, the sum read, and whether the
// built bytes equal BUFFER's.

mod rust_records_generated;

use quarvel::{Builder, VerifierOptions};
use rust_records_generated::*;
use std::hint::black_box;
use std::time::Instant;

fn read_all(batch: Batch) -> f64 {
    let mut sum = 0.0;
    for r in batch.records().unwrap() {
        sum += r.id() as f64 + r.score() + f64::from(r.count()) + f64::from(r.level()) + f64::from(u8::from(r.active()));
        let name = r.name().unwrap();
        sum += (name.len() + usize::from(name.as_bytes()[name.len() - 1])) as f64;
        for v in r.values().unwrap() {
            sum += f64::from(v);
        }
        let pos = r.pos().unwrap();
        sum += f64::from(pos.x() + pos.y() + pos.z());
        for item in r.items().unwrap() {
            sum += f64::from(item.id() as f32 + item.weight());
        }
    }
    sum
}

// The records of runtime_bench.cpp's MakeRecords, written as its
// BuildBatch writes them.
fn build(b: &mut Builder, n: usize, offsets: &mut Vec<quarvel::Offset<Record<'static>>>) {
    b.reset();
    offsets.clear();
    let mut text = String::new();
    for i in 0..n {
        use std::fmt::Write;
        text.clear();
        write!(text, "record-{}", i).unwrap();
        let name = b.create_string(&text);
        let values = b.create_vector::<i32>(&[i as i32, 1, 2, 3]);
        let first = create_item(b, &ItemArgs { id: i as i32, weight: 0.25 });
        let second = create_item(b, &ItemArgs { id: i as i32 + 1, weight: 0.75 });
        let items = b.create_vector(&[first, second]);
        let args = RecordArgs {
            id: i as i64 * 7919,
            score: i as f64 * 0.5,
            count: (i % 1000) as i32,
            level: (i % 100 + 1) as i16,
            active: i % 2 == 0,
            name: Some(name),
            values: Some(values),
            pos: Some(Vec3::new(1.0, 2.0, i as f32)),
            items: Some(items),
        };
        offsets.push(create_record(b, &args));
    }
    let records = b.create_vector(offsets);
    let root = create_batch(b, &BatchArgs { records: Some(records) });
    finish_batch_buffer(b, root);
}

fn best_of<F: FnMut()>(rounds: usize, mut f: F) -> u128 {
    (0..rounds)
        .map(|_| {
            let start = Instant::now();
            f();
            start.elapsed().as_nanos()
        })
        .min()
        .unwrap_or(0)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let buf = std::fs::read(&args[1]).expect("buffer");
    let rounds: usize = args[2].parse().expect("rounds");
    let unlimited = VerifierOptions { max_depth: 64, max_tables: usize::MAX };
    let n = root_as_batch_with_options(&buf, &unlimited).expect("verifies").records().unwrap().len();
    let opts = VerifierOptions { max_depth: 64, max_tables: 4 * n + 1 };
    let verify = best_of(rounds, || {
        black_box(root_as_batch_with_options(black_box(&buf), &opts).is_ok());
    });
    let batch = root_as_batch_with_options(&buf, &opts).expect("verifies");
    let mut sum = 0.0;
    let read = best_of(rounds, || sum = black_box(read_all(black_box(batch))));
    let mut b = Builder::new();
    let mut offsets = Vec::with_capacity(n);
    let build_time = best_of(rounds, || build(&mut b, n, &mut offsets));
    println!("verify_ns {}", verify);
    println!("read_ns {}", read);
    println!("build_ns {}", build_time);
    println!("sum {}", sum);
    println!("same_bytes {}", u8::from(b.finished_data() == &buf[..]));
}
