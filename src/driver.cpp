// Testable helpers of the command-line driver (see driver.h).

#include "driver.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "name_escape.h"
#include "quarvel/util.h"

namespace quarvel {

// The lines of words, each shorter than max_length with the suffix.
static std::string WrapWords(const std::vector<std::string> &words,
                             size_t max_length,
                             const std::string &wrapped_line_prefix,
                             const std::string &wrapped_line_suffix) {
  std::string wrapped, line;
  for (const auto &word : words) {
    if (&word == &words.front()) {
      line = word;
    } else if (line.length() + 1 + word.length() +
                   wrapped_line_suffix.length() <
               max_length) {
      line += " " + word;
    } else {
      wrapped += line + wrapped_line_suffix + "\n";
      line = wrapped_line_prefix + word;
    }
  }
  return wrapped + line;
}

std::string WordWrap(const std::string &in, size_t max_length,
                     const std::string &wrapped_line_prefix,
                     const std::string &wrapped_line_suffix) {
  std::istringstream in_stream(in);
  std::vector<std::string> words;
  for (std::string word; in_stream >> word;) words.push_back(word);
  return WrapWords(words, max_length, wrapped_line_prefix,
                   wrapped_line_suffix);
}

// A path as make reads it in a rule, quoted as compilers quote their
// dependency files: a blank would split it, '#' start a comment and '$' a
// variable.
static std::string MakeWord(const std::string &path) {
  std::string word;
  for (char c : path) {
    if (c == ' ' || c == '\t' || c == '#') word += '\\';
    if (c == '$') word += '$';
    word += c;
  }
  return word;
}

std::string MakeRule(const std::vector<std::string> &outputs,
                     const std::vector<std::string> &dependencies) {
  if (outputs.empty()) return "";
  std::vector<std::string> words;
  for (const auto &output : outputs) words.push_back(MakeWord(output));
  words.back() += ":";
  for (const auto &dependency : dependencies) {
    words.push_back(MakeWord(dependency));
  }
  return WrapWords(words, 80, " ", " \\");
}

static std::string Reason(int error_number) {
  return strerror(error_number ? error_number : EIO);
}

// mkdir's own error for a file in the way (EEXIST) would say that the
// directory exists.
static bool CreateDirectory(const std::string &dir, std::string *error) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  int error_number = 0;
  if (mkdir(dir.c_str(), 0750) != 0) {
    error_number = errno;
    if (error_number == EEXIST) {
      bool is_dir = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (is_dir) return true;
      error_number = ENOTDIR;
    }
  }
  if (!error_number) return true;
  *error = "cannot create directory " + dir + ": " + Reason(error_number);
  return false;
}

bool CreateParentDirectories(const std::string &file, std::string *error) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    if (file[slash - 1] == '/') continue;  // "a//b"
    if (!CreateDirectory(file.substr(0, slash), error)) return false;
  }
  return true;
}

bool WriteGeneratedFiles(const std::string &output_path,
                         const GeneratedFiles &files, std::string *error) {
  std::string last_dir;
  for (const auto &file : files) {
    const std::string path = output_path + file.path;
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    if (dir == last_dir) continue;
    if (!CreateParentDirectories(path, error)) return false;
    last_dir = dir;
  }
  for (const auto &file : files) {
    const std::string path = output_path + file.path;
    errno = 0;
    if (!SaveFile(path.c_str(), file.contents, false)) {
      *error = "cannot write " + path + ": " + Reason(errno);
      return false;
    }
  }
  return true;
}

// ---- PrefaultingAllocator ----
//
// The latest large block is block to end; its whole pages are [low, high).
// Those from done up are present or already written; the thread works down
// from done to target, one step at a time, outside the lock. working names
// the block of the step in progress, so that deallocate can wait for it.

struct PrefaultingAllocator::State {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::thread thread;
  uintptr_t low = 0, high = 0, done = 0, target = 0;
  uint8_t *block = nullptr, *end = nullptr;
  uint8_t *working = nullptr;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  bool quit = false;
  bool unavailable = false;  // no thread, or the system refused a request

  void Run();
  bool Work(std::unique_lock<std::mutex> *lock);
};

namespace {
#if defined(MADV_POPULATE_WRITE)
const bool kCanPrefault = true;
#else
const bool kCanPrefault = false;
#endif
const uintptr_t kStep = uintptr_t(1) << 20;
}  // namespace

// One step of at most kStep below done; false when there is none to take.
bool PrefaultingAllocator::State::Work(std::unique_lock<std::mutex> *lock) {
  if (!block || unavailable || target >= done) return false;
  const uintptr_t hi = done;
  const uintptr_t lo = (std::max)(target, hi - (std::min)(hi, kStep));
  uint8_t *const step_block = block;
  working = block;
  lock->unlock();
  int result = 0;
#if defined(MADV_POPULATE_WRITE)
  result = madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_POPULATE_WRITE);
#endif
  lock->lock();
  working = nullptr;
  idle.notify_all();
  if (result != 0) unavailable = true;  // an older system, or no memory
  if (block == step_block && done == hi) done = lo;
  return true;
}

void PrefaultingAllocator::State::Run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] {
      return quit || (block && !unavailable && target < done);
    });
    if (quit) return;
    while (!quit && Work(&lock)) {
    }
  }
}

PrefaultingAllocator::PrefaultingAllocator() : state_(new State) {
  state_->unavailable = !kCanPrefault;
}

PrefaultingAllocator::~PrefaultingAllocator() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->quit = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

uint8_t *PrefaultingAllocator::allocate(size_t size) const {
  uint8_t *p = new uint8_t[size];
  if (size < kLargeBlock) return p;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State &s = *state_;
  // Whole pages only: the block's first and last bytes share theirs with
  // the allocator's own bookkeeping.
  s.block = p;
  s.end = p + size;
  s.low = (reinterpret_cast<uintptr_t>(p) + s.page - 1) & ~(s.page - 1);
  s.high = (reinterpret_cast<uintptr_t>(p) + size) & ~(s.page - 1);
  s.done = s.target = s.high;
  return p;
}

void PrefaultingAllocator::deallocate(uint8_t *p) const {
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    State &s = *state_;
    if (s.block == p) s.block = nullptr;
    s.idle.wait(lock, [&] { return s.working != p; });
  }
  delete[] p;
}

void PrefaultingAllocator::Ahead(const uint8_t *next) const {
  State &s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  const uintptr_t at = reinterpret_cast<uintptr_t>(next);
  if (!s.block || s.unavailable || at < reinterpret_cast<uintptr_t>(s.block) ||
      at > reinterpret_cast<uintptr_t>(s.end)) {
    return;
  }
  // Pages the builder reached before the thread did are its own now.
  s.done = (std::min)(s.done, at & ~(s.page - 1));
  s.target = (std::max)(s.low, at - (std::min)(at, kAhead)) & ~(s.page - 1);
  s.target = (std::max)(s.target, s.low);
  if (s.target >= s.done) return;
  if (!s.thread.joinable()) {
    try {
      s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error &) {
      s.unavailable = true;
      return;
    }
  }
  s.wake.notify_one();
}

void PrefaultingAllocator::Stop() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->target = state_->done;
}

std::string CaseCollision(const std::string &output_path,
                          const GeneratedFiles &files) {
  std::map<std::string, std::string> seen;  // lower-cased path -> path
  for (const auto &file : files) {
    std::string folded = file.path;
    for (auto &c : folded) {
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    auto it = seen.emplace(folded, file.path).first;
    if (it->second != file.path) {
      return output_path + it->second + " and " + output_path + file.path;
    }
  }
  return "";
}

namespace {

bool ReservedAnywhere(const std::string &name) {
  for (int l = 0; l <= static_cast<int>(NameLanguage::kRust); l++) {
    if (IsReservedName(name, static_cast<NameLanguage>(l))) return true;
  }
  return false;
}

// The forms a name takes in some generator: lower-cased (PHP ignores case,
// as do some file systems), camel-cased, and escaped with "_".
std::vector<std::string> Forms(const std::string &name) {
  std::string lower = name;
  for (auto &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return {"l" + lower, "c" + MakeCamel(name, true),
          "e" + (ReservedAnywhere(name) ? name + "_" : name)};
}

// Adds "SCOPE: KIND A and B" for each name with a form of an earlier one.
void FindFolds(const std::vector<std::string> &names, const std::string &scope,
               const std::string &kind, std::vector<std::string> *out) {
  std::map<std::string, std::string> seen;  // form -> first name
  for (const auto &name : names) {
    for (const auto &form : Forms(name)) {
      auto it = seen.emplace(form, name).first;
      if (it->second != name) {
        out->push_back(scope + ": " + kind + " " + it->second + " and " + name);
        break;
      }
    }
  }
}

std::string NamespaceOf(const Definition &def) {
  return def.defined_namespace
             ? def.defined_namespace->GetFullyQualifiedName("")
             : "";
}

std::string Qualified(const Definition &def) {
  const std::string ns = NamespaceOf(def);
  return ns.empty() ? def.name : ns.substr(0, ns.size() - 1) + "." + def.name;
}

}  // namespace

std::vector<std::string> FoldedNameClashes(const Parser &parser) {
  std::vector<std::string> out;
  std::map<std::string, std::vector<std::string>> definitions;
  for (const StructDef *s : parser.structs_.vec) {
    if (s->generated) continue;
    definitions[NamespaceOf(*s)].push_back(s->name);
    std::vector<std::string> fields;
    for (const FieldDef *f : s->fields.vec) fields.push_back(f->name);
    FindFolds(fields, Qualified(*s), "fields", &out);
  }
  for (const EnumDef *e : parser.enums_.vec) {
    if (e->generated) continue;
    definitions[NamespaceOf(*e)].push_back(e->name);
    std::vector<std::string> values;
    for (const EnumVal *v : e->values.vec) values.push_back(v->name);
    FindFolds(values, Qualified(*e), "values", &out);
  }
  for (const auto &ns : definitions) {
    const std::string scope = ns.first.empty()
                                  ? "the empty namespace"
                                  : ns.first.substr(0, ns.first.size() - 1);
    FindFolds(ns.second, scope, "definitions", &out);
  }
  return out;
}

}  // namespace quarvel
