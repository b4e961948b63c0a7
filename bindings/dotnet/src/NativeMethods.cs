// The five entry points of KivExportRawToISO and the boundary records of its header, for
// P/Invoke. Every field keeps the header's order and natural alignment, so that the sequential
// layouts below are the header's on 32-bit hosts (pointers of 4 bytes) and 64-bit hosts alike;
// the tests check each offset and size against the header's rule. The functions use the C
// calling convention on every platform.
using System;
using System.Runtime.InteropServices;

namespace KivExportRawToISO
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct ExportRawSample
    {
        public uint HostData;
        public IntPtr Pixels;  // width x height bytes
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct ExportRawFinger
    {
        public uint HostData;
        public byte FingerPosition;
        public IntPtr Samples;  // samplesPerFinger ExportRawSample entries
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct ExportRawSet
    {
        public uint HostData;
        public byte FingerCount;
        public byte SamplesPerFinger;
        public int Width;
        public int Height;
        public IntPtr Fingers;  // FingerCount ExportRawFinger entries
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct ImportRawImage
    {
        public byte FingerPosition;
        public ushort Width;
        public ushort Height;
        public uint Length;
        public IntPtr Pixels;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct ImportRawSet
    {
        public byte Count;
        public IntPtr Images;  // Count ImportRawImage entries
    }

    internal static class NativeMethods
    {
        // libKivExportRawToISO.so (Linux), KivExportRawToISO.dll (Windows).
        internal const string Library = "KivExportRawToISO";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int VeltAPI_ExportRawToISOV1(ref ExportRawSet set,
            out ExportedRecordHandle record, out uint recordLength, int rolledImpression,
            byte compression);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int VeltAPI_ExportRawToISOV2(byte fingerPosition, ushort width,
            ushort height, byte[] pixels, out ExportedRecordHandle record, out uint recordLength,
            int rolledImpression, byte compression);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int VeltAPI_ImportISOToRaw(byte[] record, uint recordLength,
            ImportedSetHandle set);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void VeltAPI_FreeExportISOData(IntPtr record);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void VeltAPI_FreeImportRawSet(IntPtr set);
    }
}
