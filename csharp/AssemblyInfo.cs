// The identity of Quarvel.dll: its version is the package's (keep it in step
// with Version in Quarvel.csproj, which xbuild does not write into the
// assembly).

using System.Reflection;

[assembly: AssemblyTitle("Quarvel")]
[assembly: AssemblyDescription("Runtime of the C# code that quarvelc generates: reads and builds Quarvel buffers")]
[assembly: AssemblyVersion("1.5.0.0")]
[assembly: AssemblyFileVersion("1.5.0.0")]
