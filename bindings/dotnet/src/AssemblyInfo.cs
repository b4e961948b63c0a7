// Assembly attributes: the tests see the boundary records to check their layouts.
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("KivExportRawToISO.Net")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: InternalsVisibleTo("KivExportRawToISO.Tests")]
