// Keyword and reserved-name lists of the target languages, and the one
// escaping rule every generator applies to the names it emits.

#include "name_escape.h"

#include <cctype>
#include <set>

namespace quarvel {
namespace {

// Keywords, alternative tokens, the fixed-width integer names that
// generated headers use unqualified inside the schema's namespace (a member
// of that name would hide the type), the macros of the standard headers
// they include, the members every table class has (a table of that name
// would take them for its constructor), the runtime bases whose names
// tables and objects inherit, the parameters of the object API's functions
// (an accessor of that name would be hidden in them), and the builder's
// member and the Create functions' local (an add_ parameter or a Create
// parameter of that name would hide them), and the object API union
// holder's Set and Reset (a union of that name would change their meaning
// inside its own holder class).
const std::vector<std::string> kCpp = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor",
    "bool", "break", "case", "catch", "char", "char8_t", "char16_t",
    "char32_t", "class", "compl", "concept", "const", "consteval",
    "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false",
    "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof",
    "static", "static_assert", "static_cast", "struct", "switch", "template",
    "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq", "NULL", "int8_t", "uint8_t",
    "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t",
    "size_t", "std", "quarvel", "assert", "errno", "EOF", "Verify", "UnPack",
    "UnPackTo", "Pack", "GetFullyQualifiedName", "_o", "_e", "_qvb",
    "resolver", "_rehasher", "rehasher", "Table", "NativeTable", "qvb_",
    "start_", "builder_", "Set", "Reset",
};

// Keywords, literals, restricted identifiers, the classes that generated
// files import on demand (a class of the same name in the package would be
// picked instead), and the methods every class inherits from Object.
const std::vector<std::string> kJava = {
    "abstract", "assert", "boolean", "break", "byte", "case", "catch",
    "char", "class", "const", "continue", "default", "do", "double", "else",
    "enum", "extends", "final", "finally", "float", "for", "goto", "if",
    "implements", "import", "instanceof", "int", "interface", "long",
    "native", "new", "package", "private", "protected", "public", "return",
    "short", "static", "strictfp", "super", "switch", "synchronized", "this",
    "throw", "throws", "transient", "try", "void", "volatile", "while",
    "true", "false", "null", "var", "yield", "record", "sealed", "permits",
    "_", "Table", "Struct", "QuarvelBuilder", "Constants", "ByteBuffer",
    "ByteOrder", "String", "Object", "Integer", "Long", "Short", "Byte",
    "Float", "Double", "Boolean", "Math", "Override", "SuppressWarnings",
    "Deprecated", "Character", "Number", "Class", "System", "Void", "Arrays",
    "List", "Comparator", "builder", "clone", "equals", "hashCode",
    "getClass", "notify", "notifyAll", "wait", "toString", "finalize",
};

// Keywords, the runtime and System types generated files name unqualified
// (with `using System;` a namespace named like a System type, such as the
// primitive types, is taken for the type), and the members every struct
// inherits.
const std::vector<std::string> kCSharp = {
    "abstract", "as", "base", "bool", "break", "byte", "case", "catch",
    "char", "checked", "class", "const", "continue", "decimal", "default",
    "delegate", "do", "double", "else", "enum", "event", "explicit",
    "extern", "false", "finally", "fixed", "float", "for", "foreach", "goto",
    "if", "implicit", "in", "int", "interface", "internal", "is", "lock",
    "long", "namespace", "new", "null", "object", "operator", "out",
    "override", "params", "private", "protected", "public", "readonly",
    "ref", "return", "sbyte", "sealed", "short", "sizeof", "stackalloc",
    "static", "string", "struct", "switch", "this", "throw", "true", "try",
    "typeof", "uint", "ulong", "unchecked", "unsafe", "ushort", "using",
    "virtual", "void", "volatile", "while", "await", "async", "yield",
    "var", "dynamic", "nameof", "Table", "Struct",
    "QuarvelBuilder", "ByteBuffer", "Offset", "VectorOffset", "StringOffset",
    "IQuarvelObject", "System", "Quarvel", "Math", "Array", "ArraySegment",
    "Encoding", "String", "Object", "BitConverter", "Void", "Boolean",
    "Byte", "SByte", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64",
    "Single", "Double", "Decimal", "Char", "builder", "Equals",
    "GetHashCode", "ToString", "GetType", "Finalize", "MemberwiseClone",
    "ReferenceEquals",
};

// Keywords, predeclared identifiers that lower-case names (parameters,
// package names) would shadow where generated code uses them, and the
// methods every generated reader has.
const std::vector<std::string> kGo = {
    "break", "case", "chan", "const", "continue", "default", "defer", "else",
    "fallthrough", "for", "func", "go", "goto", "if", "import", "interface",
    "map", "package", "range", "return", "select", "struct", "switch",
    "type", "var", "bool", "byte", "int", "int8", "int16", "int32", "int64",
    "uint", "uint8", "uint16", "uint32", "uint64", "uintptr", "float32",
    "float64", "string", "error", "rune", "complex64", "complex128", "true",
    "false", "nil", "iota", "len", "cap", "make", "new", "append", "copy",
    "panic", "recover", "print", "println", "close", "delete", "quarvel",
    "builder", "Init", "Table",
};

// Keywords (the soft ones are usable as names), the parameter names
// every generated builder function uses, and the method and slot every
// generated reader has.
const std::vector<std::string> kPython = {
    "False", "None", "True", "and", "as", "assert", "async", "await",
    "break", "class", "continue", "def", "del", "elif", "else", "except",
    "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
    "nonlocal", "not", "or", "pass", "raise", "return", "try", "while",
    "with", "yield", "builder", "quarvel", "Init", "_tab",
};

// Reserved words of strict code, literals, the names generated modules
// bind themselves, and the buffer property every reader object has (a
// method of that name would be hidden by it).
const std::vector<std::string> kJs = {
    "break", "case", "catch", "class", "const", "continue", "debugger",
    "default", "delete", "do", "else", "enum", "export", "extends", "false",
    "finally", "for", "function", "if", "implements", "import", "in",
    "instanceof", "interface", "let", "new", "null", "package", "private",
    "protected", "public", "return", "static", "super", "switch", "this",
    "throw", "true", "try", "typeof", "var", "void", "while", "with",
    "yield", "await", "arguments", "eval", "quarvel", "builder", "bb",
};

// Keywords and reserved class names (PHP compares them without case), and
// the runtime classes generated files import with `use`.
const std::vector<std::string> kPhp = {
    "abstract", "and", "array", "as", "break", "callable", "case", "catch",
    "class", "clone", "const", "continue", "declare", "default", "do",
    "echo", "else", "elseif", "empty", "enddeclare", "endfor", "endforeach",
    "endif", "endswitch", "endwhile", "eval", "exit", "die", "extends",
    "final", "finally", "fn", "for", "foreach", "function", "global", "goto",
    "if", "implements", "include", "include_once", "instanceof", "insteadof",
    "interface", "isset", "list", "match", "namespace", "new", "or", "print",
    "private", "protected", "public", "readonly", "require", "require_once",
    "return", "static", "switch", "throw", "trait", "try", "unset", "use",
    "var", "while", "xor", "yield", "enum", "bool", "false", "float", "int",
    "null", "parent", "self", "string", "true", "void", "iterable", "object",
    "mixed", "never", "resource", "numeric", "Table", "Struct",
    "QuarvelBuilder", "ByteBuffer", "Constants", "builder", "this",
};

// JavaScript's words plus TypeScript's reserved type names and keywords
// that break declarations.
const std::vector<std::string> kTypeScript = {
    "break", "case", "catch", "class", "const", "continue", "debugger",
    "default", "delete", "do", "else", "enum", "export", "extends", "false",
    "finally", "for", "function", "if", "implements", "import", "in",
    "instanceof", "interface", "let", "new", "null", "package", "private",
    "protected", "public", "return", "static", "super", "switch", "this",
    "throw", "true", "try", "typeof", "var", "void", "while", "with",
    "yield", "await", "arguments", "eval", "undefined", "any", "boolean",
    "number", "string", "symbol", "bigint", "never", "object", "unknown",
    "type", "declare", "namespace", "module", "quarvel", "builder",
};

// Strict and reserved keywords (self, Self, super and crate cannot even be
// raw identifiers), and the prelude types generated code names.
const std::vector<std::string> kRust = {
    "as", "break", "const", "continue", "crate", "else", "enum", "extern",
    "false", "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod",
    "move", "mut", "pub", "ref", "return", "self", "Self", "static",
    "struct", "super", "trait", "true", "type", "unsafe", "use", "where",
    "while", "async", "await", "dyn", "abstract", "become", "box", "do",
    "final", "macro", "override", "priv", "typeof", "unsized", "virtual",
    "yield", "try", "union", "Option", "Some", "None", "Result", "Ok", "Err",
    "Vec", "String", "Box", "Default", "quarvel", "builder",
};

// Standard global objects a page script's top-level function would
// replace.
const std::vector<std::string> kJsGlobals = {
    "Array", "ArrayBuffer", "Atomics", "BigInt", "BigInt64Array",
    "BigUint64Array", "Boolean", "DataView", "Date", "Error", "EvalError",
    "Float32Array", "Float64Array", "Function", "Infinity", "Int8Array",
    "Int16Array", "Int32Array", "Intl", "JSON", "Map", "Math", "NaN",
    "Number", "Object", "Promise", "Proxy", "RangeError", "ReferenceError",
    "Reflect", "RegExp", "Set", "SharedArrayBuffer", "String", "Symbol",
    "SyntaxError", "TextDecoder", "TextEncoder", "TypeError", "URIError",
    "Uint8Array", "Uint8ClampedArray", "Uint16Array", "Uint32Array",
    "WeakMap", "WeakRef", "WeakSet", "console", "document", "globalThis",
    "undefined", "window",
};

// Built-in classes and interfaces of PHP's core and always-present
// extensions, which a class in the global namespace cannot be named.
const std::vector<std::string> kPhpGlobals = {
    "ArgumentCountError", "ArithmeticError", "ArrayAccess", "ArrayIterator",
    "ArrayObject", "AssertionError", "Attribute", "BackedEnum",
    "BadFunctionCallException", "BadMethodCallException",
    "CachingIterator", "CallbackFilterIterator", "Closure", "CompileError",
    "Countable", "DateInterval", "DatePeriod", "DateTime",
    "DateTimeImmutable", "DateTimeInterface", "DateTimeZone", "Directory",
    "DirectoryIterator", "DivisionByZeroError", "DomainException",
    "EmptyIterator", "Error", "ErrorException", "Exception", "Fiber",
    "FiberError", "FilesystemIterator", "FilterIterator", "Generator",
    "GlobIterator", "HashContext", "InfiniteIterator",
    "InvalidArgumentException", "Iterator", "IteratorAggregate",
    "IteratorIterator", "JsonException", "JsonSerializable",
    "LengthException", "LimitIterator", "LogicException", "MultipleIterator",
    "NoRewindIterator", "OuterIterator", "OutOfBoundsException",
    "OutOfRangeException", "OverflowException", "ParentIterator",
    "ParseError", "PhpToken", "RangeException", "RecursiveArrayIterator",
    "RecursiveIterator", "RecursiveIteratorIterator", "Reflection",
    "ReflectionClass", "ReflectionException", "ReflectionFunction",
    "ReflectionMethod", "ReflectionObject", "ReflectionProperty",
    "RegexIterator", "ReturnTypeWillChange", "RuntimeException",
    "SeekableIterator", "Serializable", "SplDoublyLinkedList",
    "SplFileInfo", "SplFileObject", "SplFixedArray", "SplHeap",
    "SplMaxHeap", "SplMinHeap", "SplObjectStorage", "SplObserver",
    "SplPriorityQueue", "SplQueue", "SplStack", "SplSubject",
    "SplTempFileObject", "Stringable", "Throwable", "Traversable",
    "TypeError", "UnderflowException", "UnexpectedValueException",
    "UnhandledMatchError", "UnitEnum", "ValueError", "WeakMap",
    "WeakReference", "stdClass", "__PHP_Incomplete_Class",
};

const std::vector<std::string> &ListOf(NameLanguage lang) {
  switch (lang) {
    case NameLanguage::kCpp: return kCpp;
    case NameLanguage::kJava: return kJava;
    case NameLanguage::kCSharp: return kCSharp;
    case NameLanguage::kGo: return kGo;
    case NameLanguage::kPython: return kPython;
    case NameLanguage::kJs: return kJs;
    case NameLanguage::kPhp: return kPhp;
    case NameLanguage::kTypeScript: return kTypeScript;
    case NameLanguage::kRust: return kRust;
  }
  return kCpp;
}

std::string Lower(std::string s) {
  for (auto &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lookup sets, built once; PHP's holds lower-cased words.
// The words of a list as looked up; PHP's lower-cased, as PHP compares them.
std::set<std::string> WordSet(const std::vector<std::string> &words,
                              NameLanguage lang) {
  std::set<std::string> s;
  for (const auto &w : words) s.insert(lang == NameLanguage::kPhp ? Lower(w) : w);
  return s;
}

const std::set<std::string> &SetOf(NameLanguage lang) {
  static const std::vector<std::set<std::string>> sets = [] {
    std::vector<std::set<std::string>> all;
    for (int l = 0; l <= static_cast<int>(NameLanguage::kRust); l++) {
      const auto lang = static_cast<NameLanguage>(l);
      all.push_back(WordSet(ListOf(lang), lang));
    }
    return all;
  }();
  return sets[static_cast<size_t>(lang)];
}

}  // namespace

bool IsReservedName(const std::string &name, NameLanguage lang) {
  const auto &set = SetOf(lang);
  return set.count(lang == NameLanguage::kPhp ? Lower(name) : name) != 0;
}

std::string EscapeName(const std::string &name, NameLanguage lang) {
  return IsReservedName(name, lang) ? name + "_" : name;
}

std::string EscapeDefinitionName(const std::string &name, bool global,
                                 NameLanguage lang) {
  if (!global || IsReservedName(name, lang)) return EscapeName(name, lang);
  static const std::set<std::string> js = WordSet(kJsGlobals, NameLanguage::kJs);
  static const std::set<std::string> php = WordSet(kPhpGlobals, NameLanguage::kPhp);
  const bool clash = lang == NameLanguage::kJs    ? js.count(name) != 0
                     : lang == NameLanguage::kPhp ? php.count(Lower(name)) != 0
                                                  : false;
  return clash ? name + "_" : name;
}

const std::vector<std::string> &ReservedNames(NameLanguage lang) {
  return ListOf(lang);
}

const std::vector<std::string> &GlobalNames(NameLanguage lang) {
  static const std::vector<std::string> none;
  return lang == NameLanguage::kJs    ? kJsGlobals
         : lang == NameLanguage::kPhp ? kPhpGlobals
                                      : none;
}

}  // namespace quarvel
