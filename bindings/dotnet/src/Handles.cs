// Owners of what the library hands out: a record buffer from an export (released with
// VeltAPI_FreeExportISOData) and an ImportRawSet in unmanaged memory whose images the library
// fills (released with VeltAPI_FreeImportRawSet, then the set itself). Both release exactly once,
// on Dispose or, if the caller forgets, when collected.
using System;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace KivExportRawToISO
{
    internal sealed class ExportedRecordHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        // Made by the marshaller for the out parameter of an export.
        private ExportedRecordHandle() : base(true) { }

        protected override bool ReleaseHandle()
        {
            NativeMethods.VeltAPI_FreeExportISOData(handle);
            return true;
        }
    }

    internal sealed class ImportedSetHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        private ImportedSetHandle() : base(true) { }

        // An empty set (count 0, images null) in unmanaged memory.
        internal static ImportedSetHandle Create()
        {
            var set = new ImportedSetHandle();
            int size = Marshal.SizeOf(typeof(ImportRawSet));
            IntPtr memory = Marshal.AllocHGlobal(size);
            Marshal.StructureToPtr(new ImportRawSet(), memory, false);
            set.SetHandle(memory);
            return set;
        }

        internal ImportRawSet Read()
        {
            return (ImportRawSet)Marshal.PtrToStructure(handle, typeof(ImportRawSet));
        }

        protected override bool ReleaseHandle()
        {
            NativeMethods.VeltAPI_FreeImportRawSet(handle);  // accepts an emptied set
            Marshal.FreeHGlobal(handle);
            return true;
        }
    }
}

namespace KivExportRawToISO
{
    // A record buffer from KivFp_ExportRecord, released with KivFp_FreeRecord.
    internal sealed class FingerprintRecordHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        private FingerprintRecordHandle() : base(true) { }

        // Made by the marshaller for the out parameter of an export.
        protected override bool ReleaseHandle()
        {
            FingerprintNativeMethods.KivFp_FreeRecord(handle);
            return true;
        }
    }

    // A KivFp_Views in unmanaged memory whose views the library fills (released with
    // KivFp_FreeViews, then the structure itself).
    internal sealed class FingerprintViewsHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        private FingerprintViewsHandle() : base(true) { }

        internal static FingerprintViewsHandle Create()
        {
            var views = new FingerprintViewsHandle();
            IntPtr memory = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(FpViews)));
            Marshal.StructureToPtr(new FpViews(), memory, false);
            views.SetHandle(memory);
            return views;
        }

        internal FpViews Read()
        {
            return (FpViews)Marshal.PtrToStructure(handle, typeof(FpViews));
        }

        protected override bool ReleaseHandle()
        {
            FingerprintNativeMethods.KivFp_FreeViews(handle);  // accepts an emptied set
            Marshal.FreeHGlobal(handle);
            return true;
        }
    }
}
