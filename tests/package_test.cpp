// Each runtime installed the way its ecosystem installs things, then used
// by code generated from the bundled example (examples/inventory.qvs), as
// README.md's "Runtimes" section shows it: one test per ecosystem, skipped
// when its tool is not installed (C++, through CMake and pkg-config, is in
// cpp_cmake_test.cpp). Nothing needs the network, and nothing is written
// into the source tree (each build works on a copy).

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace quarvel_test;

std::string ExampleInputs() {
  return ShellQuote(SourceDir() + "/examples/inventory.qvs") + " " +
         ShellQuote(SourceDir() + "/examples/inventory.json");
}

// Copies the runtime directory `name` of the tree into dir.
void CopyRuntime(const TempDir &dir, const std::string &name) {
  ASSERT_EQ(0, RunCommand("cp -R " + ShellQuote(SourceDir() + "/" + name) +
                          " " + ShellQuote(dir.path())));
}

// Runs command in dir; expects it to succeed; returns its output.
std::string RunIn(const TempDir &dir, const std::string &command) {
  std::string out;
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) + " && " + command,
                          &out))
      << command << "\n" << out;
  return out;
}

// The licence travels inside every package whose tool packs files of its
// directory only (a Go module zip, a wheel, an npm tarball, a Composer
// dist, a crate): those copies must stay the tree's LICENSE.
TEST(PackageTest, LicenceCopiesMatchTheTreesLicence) {
  const std::string licence = ReadFile(SourceDir() + "/LICENSE");
  ASSERT_NE(std::string::npos, licence.find("Apache License"));
  for (const char *dir : {"go", "python", "js", "php", "ts", "rust"}) {
    EXPECT_EQ(licence, ReadFile(SourceDir() + "/" + dir + "/LICENSE")) << dir;
  }
}

// The text in `file` of the tree from just after `marker` up to the first
// of `ends` (or the end of the line); "(marker not found)" without it.
std::string After(const std::string &file, const std::string &marker,
                  const std::string &ends) {
  const std::string text = ReadFile(SourceDir() + "/" + file);
  const size_t at = text.find(marker);
  if (at == std::string::npos) return "(" + marker + " not found)";
  const size_t from = at + marker.size();
  return text.substr(from, text.find_first_of(ends + "\n", from) - from);
}

// Every package, quarvelc and the C++ runtime carry the version of the
// project (CMakeLists.txt), and every package file names the licence.
TEST(PackageTest, VersionAndLicenceAgreeAcrossPackages) {
  const std::string version =
      After("CMakeLists.txt", "project(quarvel VERSION ", " )");
  ASSERT_EQ(3u, std::count(version.begin(), version.end(), '.') + 1u)
      << version;
  struct Field {
    const char *file, *marker, *ends, *suffix;
  };
  const Field versions[] = {
      {"include/quarvel/quarvel.h", "quarvel_version_string[] = \"Quarvel ",
       "\"", ""},
      {"python/pyproject.toml", "\nversion = \"", "\"", ""},
      {"js/package.json", "\"version\": \"", "\"", ""},
      {"ts/package.json", "\"version\": \"", "\"", ""},
      {"rust/Cargo.toml", "\nversion = \"", "\"", ""},
      {"rust/Cargo.lock", "name = \"quarvel\"\nversion = \"", "\"", ""},
      {"java/pom.xml", "<artifactId>quarvel</artifactId>\n  <version>", "<",
       ""},
      {"csharp/Quarvel.csproj", "<Version>", "<", ""},
      {"csharp/AssemblyInfo.cs", "AssemblyVersion(\"", "\"", ".0"},
  };
  for (const Field &f : versions) {
    EXPECT_EQ(version + f.suffix, After(f.file, f.marker, f.ends)) << f.file;
  }
  std::string out;
  ASSERT_EQ(0, RunCommand(ShellQuote(QuarvelcPath()) + " --version", &out));
  EXPECT_EQ(0u, out.find("quarvelc version " + version + " ")) << out;
  std::string macros;
  for (const char *part : {"MAJOR", "MINOR", "REVISION"}) {
    macros += (macros.empty() ? "" : ".") +
              After("include/quarvel/quarvel.h",
                    std::string("#define QUARVEL_VERSION_") + part + " ", " ");
  }
  EXPECT_EQ(version, macros) << "QUARVEL_VERSION_* in quarvel.h";
  const Field licences[] = {
      {"python/pyproject.toml", "license = {text = \"", "\"", ""},
      {"js/package.json", "\"license\": \"", "\"", ""},
      {"ts/package.json", "\"license\": \"", "\"", ""},
      {"php/composer.json", "\"license\": \"", "\"", ""},
      {"rust/Cargo.toml", "\nlicense = \"", "\"", ""},
      {"java/pom.xml", "<license>\n      <name>", "<", ""},
      {"csharp/Quarvel.csproj", "<PackageLicenseExpression>", "<", ""},
  };
  for (const Field &f : licences) {
    EXPECT_EQ("Apache-2.0", After(f.file, f.marker, f.ends)) << f.file;
  }
}

// ---- Go: a module outside the tree requires the runtime by its path ----

const char kGoMod[] = R"(module app

go 1.18

require quarvel.dev/go v0.0.0

replace quarvel.dev/go => {RUNTIME}
)";

const char kGoUse[] = R"(package main

import (
	"fmt"
	"os"

	"app/warehouse/inventory"
)

func main() {
	buf, _ := os.ReadFile("inventory.inv")
	inv := inventory.GetRootAsInventory(buf, 0)
	fmt.Println(string(inv.Warehouse()), inv.ItemsLength())
}
)";

TEST(PackageTest, GoModuleRequiresTheRuntimeByItsPath) {
  if (!HaveTool("go")) GTEST_SKIP() << "go is not installed";
  TempDir dir;
  RunIn(dir, ShellQuote(QuarvelcPath()) + " -g -b -o app/ " + ExampleInputs());
  std::string mod = kGoMod;
  mod.replace(mod.find("{RUNTIME}"), 9, SourceDir() + "/go");
  dir.Write("app/go.mod", mod);
  dir.Write("app/main.go", kGoUse);
  // No network, and caches in the build directory (CI runs as root).
  const std::string bin = QUARVEL_BINARY_DIR;
  const std::string env = "GOCACHE=" + ShellQuote(bin + "/go-cache") +
                          " GOPATH=" + ShellQuote(bin + "/go-path") +
                          " GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local "
                          "GOWORK=off GO111MODULE=on ";
  EXPECT_EQ("", RunIn(dir, "cd app && gofmt -l . && " + env + "go vet ./..."));
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "cd app && " + env + "go run ."));
}

// ---- Python: a fresh venv, pip install --no-build-isolation ./python ----

const char kPythonUse[] = R"(from warehouse.inventory.Inventory import Inventory

with open("inventory.inv", "rb") as f:
    buf = f.read()
inventory = Inventory.GetRootAsInventory(buf, 0)
print(inventory.Warehouse().decode(), inventory.ItemsLength())
)";

// Offline, setuptools builds the wheel with the venv's own setuptools and
// the wheel package, which Debian ships as a wheel (python3-wheel-whl).
const char kDebianWheels[] = "/usr/share/python-wheels";

TEST(PackageTest, PythonInstallsIntoAFreshVenv) {
  if (!HaveTool("python3") || RunCommand("python3 -m venv --help") != 0) {
    GTEST_SKIP() << "python3 with venv is not installed";
  }
  TempDir dir;
  CopyRuntime(dir, "python");
  RunIn(dir, "python3 -m venv env");
  const std::string in_dir = "cd " + ShellQuote(dir.path()) + " && ";
  if (RunCommand(in_dir + "env/bin/python -c 'import setuptools'") != 0) {
    GTEST_SKIP() << "a fresh venv of this python3 has no setuptools";
  }
  if (RunCommand(in_dir + "env/bin/python -c 'import wheel' ||"
                 " env/bin/pip install -q --no-index --find-links " +
                 kDebianWheels + " wheel") != 0) {
    GTEST_SKIP() << "no wheel package offline (Debian: python3-wheel-whl)";
  }
  // Without a C compiler the install leaves the C extension out, and the
  // pure-Python runtime runs; with one (and the Python headers), it is in.
  const std::string implementation =
      "env/bin/python -W error -c 'import quarvel; "
      "print(quarvel.implementation())'";
  RunIn(dir, "rm -rf python/build && "
             "CC=false env/bin/pip install -q --no-build-isolation ./python");
  EXPECT_EQ("pure\n", RunIn(dir, implementation));
  RunIn(dir, "rm -rf python/build && env/bin/pip install -q "
             "--no-build-isolation --force-reinstall --no-deps ./python");
  const bool headers =
      RunCommand(in_dir + "env/bin/python -c 'import os, sysconfig; exit(not "
                 "os.path.exists(sysconfig.get_paths()[\"include\"] + "
                 "\"/Python.h\"))'") == 0;
  if (headers) {
    EXPECT_EQ("c\n", RunIn(dir, implementation));
  }
  RunIn(dir, "rm -r python");  // only the installed package is left
  // The type marker goes into the package, the C extension's source not.
  const std::string files = RunIn(dir, "env/bin/pip show -f quarvel");
  EXPECT_NE(std::string::npos, files.find("quarvel/py.typed\n")) << files;
  EXPECT_EQ(std::string::npos, files.find(".c\n")) << files;
  ASSERT_EQ("", RunIn(dir, ShellQuote(QuarvelcPath()) +
                               " -p -b -o out/ " + ExampleInputs()));
  dir.Write("out/use.py", kPythonUse);
  // Generated packages first on sys.path (the script's directory), then
  // last; every warning an error.
  EXPECT_EQ("North Dock 2\n",
            RunIn(dir, "cd out && ../env/bin/python -W error use.py"));
  EXPECT_EQ("North Dock 2\n",
            RunIn(dir, "cd out && ../env/bin/python -W error -c 'import sys; "
                       "sys.path[0:1] = []; sys.path.append(\".\"); "
                       "import runpy; runpy.run_path(\"use.py\")'"));
  EXPECT_EQ("ok stubs\n",
            RunIn(dir, "env/bin/python " +
                           ShellQuote(SourceDir() +
                                      "/tests/packages/python_stubs_check.py")));
}

// ---- JavaScript: npm pack, then the tarball installed into a project ----

const char kJsRequire[] = R"(global.quarvel = require('quarvel').quarvel;
const { warehouse } = require('./inventory_generated.js');
const bytes = require('fs').readFileSync('inventory.inv');
const inventory = warehouse.inventory.Inventory.getRootAsInventory(new quarvel.ByteBuffer(bytes));
console.log(inventory.warehouse(), inventory.itemsLength());
)";

const char kJsImport[] = R"(import quarvel, { ByteBuffer } from 'quarvel';
import { readFileSync } from 'fs';
globalThis.quarvel = quarvel;
const { warehouse } = (await import('./inventory_generated.js')).default;
const inventory = warehouse.inventory.Inventory.getRootAsInventory(new ByteBuffer(readFileSync('inventory.inv')));
console.log(inventory.warehouse(), inventory.itemsLength());
)";

const char kTsImport[] = R"(import quarvel, { Builder, Long } from 'quarvel';

const builder = new Builder(64);
builder.startObject(1);
builder.addFieldInt64(0, 2n ** 40n, 0n);
builder.finish(builder.endObject());
const bb: quarvel.ByteBuffer = builder.dataBuffer();
const table = bb.position() + bb.readUint32(bb.position());
const value: bigint = bb.readBigInt64(table + bb.__offset(table, 4));
console.log(value === 2n ** 40n, Long.fromBigInt(value).toFloat64());
)";

// The CommonJS side of the declarations (quarvel.d.ts).
const char kTsRequire[] = R"(import { quarvel } from 'quarvel';

const builder: quarvel.Builder = new quarvel.Builder();
builder.finish(builder.createString('hi'));
const long: quarvel.Long = quarvel.Long.fromBigInt(-1n);
console.log(builder.asUint8Array().length, long.toBigInt(true));
)";

TEST(PackageTest, JavaScriptPacksAndInstallsWithNpm) {
  if (!HaveTool("node") || !HaveTool("npm")) {
    GTEST_SKIP() << "node and npm are not installed";
  }
  TempDir dir;
  CopyRuntime(dir, "js");
  const std::string npm = "npm_config_cache=" + ShellQuote(dir.File("cache")) +
                          " npm --offline --no-audit --no-fund ";
  EXPECT_EQ("quarvel-1.5.0.tgz\n",
            RunIn(dir, "cd js && " + npm + "pack --silent"));
  dir.Write("app/package.json", "{\"private\": true}\n");
  RunIn(dir, "cd app && " + npm + "install --silent ../js/quarvel-1.5.0.tgz");
  RunIn(dir, "cd app && " + ShellQuote(QuarvelcPath()) + " -s -b " +
                 ExampleInputs());
  dir.Write("app/use.cjs", kJsRequire);
  dir.Write("app/use.mjs", kJsImport);
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "cd app && node use.cjs"));
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "cd app && node use.mjs"));
  EXPECT_EQ("ok decls\n",
            RunIn(dir, "cd app && cp " +
                           ShellQuote(SourceDir() +
                                      "/tests/packages/js_decls_check.mjs") +
                           " . && node js_decls_check.mjs"));
  if (!HaveTool("tsc")) GTEST_SKIP() << "tsc is not installed";
  dir.Write("app/use.mts", kTsImport);
  dir.Write("app/use.cts", kTsRequire);
  EXPECT_EQ("", RunIn(dir, "cd app && tsc --strict --noEmit --module node16 "
                           "--target es2020 use.mts use.cts"));
}

// ---- PHP: Composer, with the runtime as a path repository ----

const char kComposerProject[] = R"({
    "repositories": [
        {"type": "path", "url": "../php"},
        {"packagist.org": false}
    ],
    "require": {"ondrel/quarvel": "@dev"},
    "autoload": {"psr-4": {"warehouse\\": "gen/warehouse/"}}
}
)";

const char kPhpUse[] = R"(<?php
require __DIR__ . "/vendor/autoload.php";
use warehouse\inventory\Inventory;
$bytes = file_get_contents(__DIR__ . "/gen/inventory.inv");
$inventory = Inventory::getRootAsInventory(Ondrel\Quarvel\ByteBuffer::wrap($bytes));
echo $inventory->getWarehouse(), " ", $inventory->getItemsLength(), "\n";
)";

TEST(PackageTest, PhpLoadsThroughComposersAutoloader) {
  if (!HaveTool("php") || !HaveTool("composer")) {
    GTEST_SKIP() << "php and composer are not installed";
  }
  TempDir dir;
  CopyRuntime(dir, "php");
  const std::string composer =
      "COMPOSER_HOME=" + ShellQuote(dir.File("composer-home")) +
      " COMPOSER_ALLOW_SUPERUSER=1 composer --no-interaction --no-ansi ";
  // Every class where PSR-4 puts it, and nothing else in the way.
  RunIn(dir, "cd php && " + composer + "validate --strict && " + composer +
                 "dump-autoload --optimize --strict-psr && php -r 'require "
                 "\"vendor/autoload.php\"; "
                 "new Ondrel\\Quarvel\\QuarvelBuilder();'");
  RunIn(dir, "rm -r php/vendor && " + ShellQuote(QuarvelcPath()) +
                 " --php -b -o app/gen/ " + ExampleInputs());
  dir.Write("app/composer.json", kComposerProject);
  dir.Write("app/use.php", kPhpUse);
  RunIn(dir, "cd app && " + composer + "install --no-progress");
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "php app/use.php"));
}

// ---- Java: mvn -o package into a jar, or javac and jar without Maven ----

const char kJavaUse[] = R"(import java.nio.ByteBuffer;
import java.nio.file.*;
import warehouse.inventory.Inventory;

public class Use {
  public static void main(String[] args) throws Exception {
    ByteBuffer bb = ByteBuffer.wrap(Files.readAllBytes(Paths.get("inventory.inv")));
    Inventory inventory = Inventory.getRootAsInventory(bb);
    System.out.println(inventory.warehouse() + " " + inventory.itemsLength());
  }
}
)";

// What `mvn -o` needs of Debian's repository besides Maven itself.
bool HaveDebianMavenPlugins() {
  const std::string repo = "/usr/share/maven-repo/";
  for (const char *path :
       {"org/apache/maven/plugins/maven-resources-plugin/3.3.0",
        "org/apache/maven/plugins/maven-compiler-plugin/3.10.1",
        "org/apache/maven/plugins/maven-surefire-plugin/2.22.3",
        "org/apache/maven/plugins/maven-jar-plugin/3.3.0",
        "junit/junit/4.13.2"}) {
    if (!PathExists(repo + path)) return false;
  }
  return HaveTool("mvn");
}

// A project of its own that depends on the installed runtime by its
// coordinates; generated code compiles there with every lint as an error.
const char kMavenConsumer[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>example</groupId>
  <artifactId>app</artifactId>
  <version>1</version>
  <properties>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
    <maven.compiler.source>8</maven.compiler.source>
    <maven.compiler.target>8</maven.compiler.target>
  </properties>
  <dependencies>
    <dependency>
      <groupId>io.quarvel</groupId>
      <artifactId>quarvel</artifactId>
      <version>1.5.0</version>
    </dependency>
  </dependencies>
  <build>
    <plugins>
      <plugin>
        <groupId>org.apache.maven.plugins</groupId>
        <artifactId>maven-resources-plugin</artifactId>
        <version>3.3.0</version>
      </plugin>
      <plugin>
        <groupId>org.apache.maven.plugins</groupId>
        <artifactId>maven-compiler-plugin</artifactId>
        <version>3.10.1</version>
        <configuration>
          <compilerArgs>
            <arg>-Xlint:all,-options</arg>
            <arg>-Werror</arg>
          </compilerArgs>
        </configuration>
      </plugin>
    </plugins>
  </build>
</project>
)";

// `mvn -o install` writes into the local repository, so it gets one of its
// own: links to Debian's packaged plugins, and room for the runtime.
std::string MavenInLocalRepository(const TempDir &dir) {
  return "mvn -o -q -B -Dmaven.repo.local=" + ShellQuote(dir.File("repo")) +
         " ";
}

// The jar that `mvn -o install` put into that repository is found by its
// coordinates from a project of its own.
void BuildMavenConsumer(const TempDir &dir) {
  const std::string jar = "repo/io/quarvel/quarvel/1.5.0/quarvel-1.5.0.jar";
  const std::string manifest =
      RunIn(dir, "mkdir manifest && cd manifest && jar xf ../" + jar +
                     " META-INF/MANIFEST.MF && cat META-INF/MANIFEST.MF");
  EXPECT_NE(std::string::npos,
            manifest.find("Automatic-Module-Name: io.quarvel")) << manifest;
  dir.Write("consumer/pom.xml", kMavenConsumer);
  RunIn(dir, ShellQuote(QuarvelcPath()) + " -j -o consumer/src/main/java/ " +
                 ShellQuote(SourceDir() + "/examples/inventory.qvs") +
                 " && cp Use.java consumer/src/main/java/");
  RunIn(dir, "cd consumer && " + MavenInLocalRepository(dir) + "compile");
  EXPECT_EQ("North Dock 2\n",
            RunIn(dir, "cd gen && java -cp ../" + jar +
                           ":../consumer/target/classes Use"));
}

TEST(PackageTest, JavaBuildsIntoAJar) {
  if (!HaveTool("javac") || !HaveTool("jar")) GTEST_SKIP() << "no JDK";
  TempDir dir;
  CopyRuntime(dir, "java");
  RunIn(dir, "cp " + ShellQuote(SourceDir() + "/LICENSE") + " .");
  std::vector<std::string> jars = {"quarvel.jar"};
  // Without Maven: the JDK alone (no shell globbing beyond one directory).
  RunIn(dir, "mkdir classes && javac -d classes java/io/quarvel/*.java && "
             "jar cf quarvel.jar -C classes .");
  const bool maven = HaveDebianMavenPlugins();
  const bool install = maven && PathExists("/usr/share/maven-repo/org/apache/"
                                           "maven/plugins/maven-install-plugin/"
                                           "3.1.0");
  // The runtime's own tests (java/test/) run on the way.
  if (install) {
    RunIn(dir, "mkdir repo && cp -rs /usr/share/maven-repo/. repo/ && "
               "cd java && " + MavenInLocalRepository(dir) + "install");
  } else if (maven) {
    RunIn(dir, "cd java && mvn -o -q -B "
               "-Dmaven.repo.local=/usr/share/maven-repo package");
  }
  if (maven) {
    jars.push_back("java/target/quarvel-1.5.0.jar");
    EXPECT_NE(std::string::npos,
              RunIn(dir, "jar tf " + jars.back()).find("META-INF/LICENSE\n"));
  }
  RunIn(dir, ShellQuote(QuarvelcPath()) + " -j -b -o gen/ " + ExampleInputs());
  dir.Write("Use.java", kJavaUse);
  for (const auto &jar : jars) {
    SCOPED_TRACE(jar);
    EXPECT_EQ("North Dock 2\n",
              RunIn(dir, "rm -rf app && javac -cp " + jar +
                             " -d app $(find gen -name '*.java') Use.java && "
                             "cd gen && java -cp ../" + jar + ":../app Use"));
  }
  if (!maven) GTEST_SKIP() << "mvn or Debian's Maven plugins missing";
  if (!install) {
    GTEST_SKIP() << "no maven-install-plugin (libmaven-install-plugin-java)";
  }
  BuildMavenConsumer(dir);
}

// ---- C#: Mono's xbuild builds the project into Quarvel.dll ----

const char kCSharpUse[] = R"(using System;
using System.IO;
using Quarvel;
using warehouse.inventory;

class Use {
  static void Main() {
    var bb = new ByteBuffer(File.ReadAllBytes("inventory.inv"));
    var inventory = Inventory.GetRootAsInventory(bb);
    Console.WriteLine(inventory.Warehouse + " " + inventory.ItemsLength);
  }
}
)";

TEST(PackageTest, CSharpProjectBuildsWithXbuild) {
  if (!HaveTool("xbuild") || !HaveTool("mcs") || !HaveTool("mono")) {
    GTEST_SKIP() << "Mono's xbuild, mcs and mono are not installed";
  }
  TempDir dir;
  CopyRuntime(dir, "csharp");
  RunIn(dir, "xbuild /nologo /verbosity:quiet csharp/Quarvel.csproj");
  RunIn(dir, ShellQuote(QuarvelcPath()) + " -n -b -o gen/ " + ExampleInputs());
  dir.Write("gen/Use.cs", kCSharpUse);
  RunIn(dir, "cd gen && cp ../csharp/bin/Release/Quarvel.dll . && "
             "mcs -warn:4 -warnaserror+ -r:Quarvel.dll -out:use.exe "
             "$(find . -name '*.cs')");
  EXPECT_EQ("North Dock 2\n", RunIn(dir, "cd gen && mono use.exe"));
  // The assembly carries the package's version (AssemblyInfo.cs).
  dir.Write("gen/Version.cs",
            "class Version { static void Main() { System.Console.WriteLine("
            "typeof(Quarvel.ByteBuffer).Assembly.GetName().Version); } }\n");
  EXPECT_EQ(After("csharp/AssemblyInfo.cs", "AssemblyVersion(\"", "\"") + "\n",
            RunIn(dir, "cd gen && mcs -warnaserror+ -r:Quarvel.dll "
                       "-out:version.exe Version.cs && mono version.exe"));
}

}  // namespace
