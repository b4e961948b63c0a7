// The entry points of the second library, KivFingerprint (KivFingerprint.h), and its structures
// for P/Invoke: the rating of an image with what the estimator found, and record export and
// import that name the reason and the view of every refusal. Fields keep the header's order and
// natural alignment (pointers of the process's size), which the tests check against the
// header's layout rule; every function uses the C calling convention.
using System;
using System.Runtime.InteropServices;

namespace KivExportRawToISO
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct FpRating
    {
        public uint StructSize;
        public int Score;
        public int ContrastScore;
        public int ClarityScore;
        public int BlockScore;
        public int DarkPixelPercent;
        public int ConsistencyScore;
        public int BalanceScore;
        public int AreaScore;
        public int MinutiaeScore;
        public uint ForegroundPixels;
        public uint MinutiaeCount;
        public uint EndingCount;
        public uint BifurcationCount;
        public uint CoreCount;
        public uint DeltaCount;
        public uint Flags;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpMinutia
    {
        public int X;
        public int Y;
        public float Direction;
        public uint Type;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpSingularPoint
    {
        public int X;
        public int Y;
        public uint Type;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpFeatures
    {
        public uint StructSize;
        public uint MinutiaeCapacity;
        public IntPtr Minutiae;  // MinutiaeCapacity FpMinutia entries
        public uint PointCapacity;
        public IntPtr Points;    // PointCapacity FpSingularPoint entries
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpFault
    {
        public uint StructSize;
        public int Status;
        public uint Index;
        public uint Count;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)]
        public byte[] Message;  // NUL-terminated UTF-8
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpExportSet
    {
        public uint StructSize;
        public uint Width;
        public uint Height;
        public uint Stride;
        public uint FingerCount;
        public uint ViewsPerFinger;
        public IntPtr FingerPositions;  // FingerCount bytes
        public IntPtr Images;           // FingerCount x ViewsPerFinger image pointers
        public uint Compression;
        public uint RolledImpression;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpView
    {
        public uint FingerPosition;
        public uint ViewNumber;
        public uint Quality;
        public uint ImpressionType;
        public uint Width;
        public uint Height;
        public uint Length;
        public IntPtr Pixels;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct FpViews
    {
        public uint Count;
        public IntPtr Views;  // Count FpView entries
    }

    internal static class FingerprintNativeMethods
    {
        // libKivFingerprint.so (Linux), KivFingerprint.dll (Windows).
        internal const string Library = "KivFingerprint";

        internal const uint FlagNoForeground = 0x1;
        internal const int MaxMinutiae = 80;
        internal const int MaxSingularPoints = 4;

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern uint KivFp_Version();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr KivFp_StatusName(int status);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int KivFp_RateImage(IntPtr pixels, uint width, uint height,
            uint stride, ref FpRating rating, ref FpFeatures features);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int KivFp_ExportRecord(ref FpExportSet set,
            out FingerprintRecordHandle record, out uint recordLength, ref FpFault fault);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void KivFp_FreeRecord(IntPtr record);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int KivFp_ImportRecord(byte[] record, UIntPtr recordLength,
            FingerprintViewsHandle views, ref FpFault fault);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void KivFp_FreeViews(IntPtr views);

        // Whether the second library is installed: loaded at the first question, in any thread
        // (Lazy), and the answer kept, as the loader keeps the library.
        private static readonly Lazy<bool> available = new Lazy<bool>(() =>
        {
            try
            {
                KivFp_Version();
                return true;
            }
            catch (DllNotFoundException)
            {
                return false;
            }
            catch (EntryPointNotFoundException)
            {
                return false;
            }
        });

        internal static bool Available { get { return available.Value; } }

        internal static FpFault NewFault()
        {
            return new FpFault
            {
                StructSize = (uint)Marshal.SizeOf(typeof(FpFault)),
                Message = new byte[128],
            };
        }
    }
}
