// The managed face of KivExportRawToISO: raw 8-bit grey images (one byte per pixel, row by row)
// into ISO/IEC 19794-4:2005 finger image records, raw or WSQ-compressed, and records back into
// images. Arguments are checked before the library sees them (it reads width x height bytes of
// every image). Exports and imports go through the second library, KivFingerprint, whose
// refusals name the status and the view (or image) at fault; where it is not installed, through
// the five functions, whose refusals carry only their code. Every refusal is a KivException.
// Every buffer the library hands out is copied into managed arrays and released before
// returning.
using System;
using System.Runtime.InteropServices;

namespace KivExportRawToISO
{
    // The library's result codes.
    public enum ResultCode
    {
        Ok = 0,
        NullArgument = 2,  // a required pointer was null; nothing was touched
        Failed = 4,        // a bad set or image, an image scored 0 or below, a malformed record,
                           // a WSQ failure, no memory
    }

    // A call that the library refused. Code is the five functions' result code (4 for every
    // refusal of the second library); Status names the reason (Ok when only the code is known,
    // from the five functions), View the record's view, or the exported image, at fault (from
    // 1; 0 when the fault is the whole call's); the message names both, e.g. "view 2 of 3: WSQ
    // stream has no end marker".
    public sealed class KivException : Exception
    {
        public KivException(string operation, int code)
            : base(operation + " failed with code " + code)
        {
            Code = code;
            Status = KivStatus.Ok;
        }

        public KivException(string operation, KivStatus status, int view, string message)
            : base(string.IsNullOrEmpty(message) ? operation + ": " + status : message)
        {
            Code = (int)ResultCode.Failed;
            Status = status;
            View = view;
        }

        public int Code { get; private set; }
        public ResultCode Result { get { return (ResultCode)Code; } }
        public KivStatus Status { get; private set; }
        public int View { get; private set; }
    }

    public enum Compression : byte
    {
        Raw = 0,
        Wsq = 1,  // WSQ at 0.75 bits per pixel
    }

    // One finger of a set: its position code and its images (all of the set's size).
    public sealed class Finger
    {
        public Finger(byte position, params byte[][] samples)
        {
            if (samples == null) throw new ArgumentNullException("samples");
            Position = position;
            Samples = samples;
        }

        public byte Position { get; private set; }
        public byte[][] Samples { get; private set; }
    }

    // One imported view: the view header's finger position and size, the length of its image
    // data in the record, and its pixels (for a WSQ view the decoded width x height image, for a
    // raw view the Length stored bytes). ViewNumber, Quality and ImpressionType come from the
    // same view header through the second library (0 where only the five functions answered).
    public sealed class ImportedImage
    {
        internal ImportedImage(byte fingerPosition, int width, int height, uint length,
                               byte[] pixels, int viewNumber = 0, int quality = 0,
                               int impressionType = 0)
        {
            FingerPosition = fingerPosition;
            Width = width;
            Height = height;
            Length = length;
            Pixels = pixels;
            ViewNumber = viewNumber;
            Quality = quality;
            ImpressionType = impressionType;
        }

        public byte FingerPosition { get; private set; }
        public int ViewNumber { get; private set; }
        public int Quality { get; private set; }
        public int ImpressionType { get; private set; }
        public int Width { get; private set; }
        public int Height { get; private set; }
        public uint Length { get; private set; }
        public byte[] Pixels { get; private set; }
    }

    public static partial class FingerImageRecords
    {
        // The record's general header: 32 bytes, its compression code at offset 29 (2 = WSQ).
        private const int GeneralHeaderLength = 32;
        private const int CompressionOffset = 29;
        private const byte WsqCompressionCode = 2;

        // One image into a record with one finger and one view.
        public static byte[] ExportImage(byte fingerPosition, int width, int height,
                                         byte[] pixels, Compression compression,
                                         bool rolledImpression = false)
        {
            CheckImage(pixels, width, height, "pixels");
            byte[] exported;
            if (TryExportFingerprint(width, height, new[] { fingerPosition }, 1,
                                     new[] { pixels }, compression, rolledImpression,
                                     out exported))
                return exported;
            ExportedRecordHandle record;
            uint length;
            int code = NativeMethods.VeltAPI_ExportRawToISOV2(fingerPosition, (ushort)width,
                (ushort)height, pixels, out record, out length, rolledImpression ? 1 : 0,
                (byte)compression);
            return TakeRecord("VeltAPI_ExportRawToISOV2", code, record, length);
        }

        // Fingers x samples of one size into one record; every finger has the same number of
        // samples.
        public static byte[] ExportSet(int width, int height, Finger[] fingers,
                                       Compression compression, bool rolledImpression = false)
        {
            if (fingers == null) throw new ArgumentNullException("fingers");
            if (fingers.Length == 0 || fingers.Length > 255)
                throw new ArgumentException("1 to 255 fingers", "fingers");
            int samples = fingers[0] == null ? 0 : fingers[0].Samples.Length;
            if (samples == 0 || samples > 255)
                throw new ArgumentException("1 to 255 samples per finger", "fingers");
            var positions = new byte[fingers.Length];
            var images = new byte[fingers.Length * samples][];
            for (int f = 0; f < fingers.Length; ++f)
            {
                if (fingers[f] == null || fingers[f].Samples.Length != samples)
                    throw new ArgumentException("every finger needs " + samples + " samples",
                                                "fingers");
                positions[f] = fingers[f].Position;
                for (int s = 0; s < samples; ++s)
                {
                    CheckImage(fingers[f].Samples[s], width, height, "fingers");
                    images[f * samples + s] = fingers[f].Samples[s];
                }
            }
            byte[] exported;
            if (TryExportFingerprint(width, height, positions, samples, images, compression,
                                     rolledImpression, out exported))
                return exported;
            var pins = new GCHandle[fingers.Length * samples + fingers.Length + 1];
            int pinned = 0;
            try
            {
                var fingerEntries = new ExportRawFinger[fingers.Length];
                for (int f = 0; f < fingers.Length; ++f)
                {
                    if (fingers[f] == null || fingers[f].Samples.Length != samples)
                        throw new ArgumentException("every finger needs " + samples + " samples",
                                                    "fingers");
                    var sampleEntries = new ExportRawSample[samples];
                    for (int s = 0; s < samples; ++s)
                    {
                        byte[] pixels = fingers[f].Samples[s];
                        CheckImage(pixels, width, height, "fingers");
                        pins[pinned] = GCHandle.Alloc(pixels, GCHandleType.Pinned);
                        sampleEntries[s].Pixels = pins[pinned++].AddrOfPinnedObject();
                    }
                    pins[pinned] = GCHandle.Alloc(sampleEntries, GCHandleType.Pinned);
                    fingerEntries[f].FingerPosition = fingers[f].Position;
                    fingerEntries[f].Samples = pins[pinned++].AddrOfPinnedObject();
                }
                pins[pinned] = GCHandle.Alloc(fingerEntries, GCHandleType.Pinned);
                var set = new ExportRawSet
                {
                    FingerCount = (byte)fingers.Length,
                    SamplesPerFinger = (byte)samples,
                    Width = width,
                    Height = height,
                    Fingers = pins[pinned++].AddrOfPinnedObject(),
                };
                ExportedRecordHandle record;
                uint length;
                int code = NativeMethods.VeltAPI_ExportRawToISOV1(ref set, out record,
                    out length, rolledImpression ? 1 : 0, (byte)compression);
                return TakeRecord("VeltAPI_ExportRawToISOV1", code, record, length);
            }
            finally
            {
                for (int i = 0; i < pinned; ++i) pins[i].Free();
            }
        }

        // A record back into images, one per view in record order.
        public static ImportedImage[] Import(byte[] record)
        {
            if (record == null) throw new ArgumentNullException("record");
            bool wsq = record.Length >= GeneralHeaderLength &&
                       record[CompressionOffset] == WsqCompressionCode;
            ImportedImage[] imported;
            if (TryImportFingerprint(record, wsq, out imported)) return imported;
            using (ImportedSetHandle set = ImportedSetHandle.Create())
            {
                int code = NativeMethods.VeltAPI_ImportISOToRaw(record, (uint)record.Length, set);
                if (code != 0) throw new KivException("VeltAPI_ImportISOToRaw", code);
                ImportRawSet contents = set.Read();
                var images = new ImportedImage[contents.Count];
                int stride = Marshal.SizeOf(typeof(ImportRawImage));
                for (int i = 0; i < images.Length; ++i)
                {
                    var entry = (ImportRawImage)Marshal.PtrToStructure(
                        new IntPtr(contents.Images.ToInt64() + (long)i * stride),
                        typeof(ImportRawImage));
                    long size = wsq ? (long)entry.Width * entry.Height : entry.Length;
                    var pixels = new byte[size];
                    if (size > 0) Marshal.Copy(entry.Pixels, pixels, 0, pixels.Length);
                    images[i] = new ImportedImage(entry.FingerPosition, entry.Width, entry.Height,
                                                  entry.Length, pixels);
                }
                return images;
            }
        }

        // The second library's export of fingers x samples images; false when that library is
        // not installed.
        private static bool TryExportFingerprint(int width, int height, byte[] positions,
                                                 int samples, byte[][] images,
                                                 Compression compression, bool rolled,
                                                 out byte[] exported)
        {
            exported = null;
            if (!FingerprintNativeMethods.Available) return false;
            var pins = new GCHandle[images.Length + 2];
            int pinned = 0;
            try
            {
                var addresses = new IntPtr[images.Length];
                for (int i = 0; i < images.Length; ++i)
                {
                    pins[pinned] = GCHandle.Alloc(images[i], GCHandleType.Pinned);
                    addresses[i] = pins[pinned++].AddrOfPinnedObject();
                }
                pins[pinned] = GCHandle.Alloc(addresses, GCHandleType.Pinned);
                IntPtr imageArray = pins[pinned++].AddrOfPinnedObject();
                pins[pinned] = GCHandle.Alloc(positions, GCHandleType.Pinned);
                IntPtr positionArray = pins[pinned++].AddrOfPinnedObject();
                var set = new FpExportSet
                {
                    StructSize = (uint)Marshal.SizeOf(typeof(FpExportSet)),
                    Width = (uint)width,
                    Height = (uint)height,
                    Stride = (uint)width,
                    FingerCount = (uint)positions.Length,
                    ViewsPerFinger = (uint)samples,
                    FingerPositions = positionArray,
                    Images = imageArray,
                    Compression = (uint)compression,
                    RolledImpression = rolled ? 1u : 0u,
                };
                FpFault fault = FingerprintNativeMethods.NewFault();
                FingerprintRecordHandle record;
                uint length;
                int status;
                status = FingerprintNativeMethods.KivFp_ExportRecord(ref set, out record,
                    out length, ref fault);
                using (record)
                {
                    if (status != 0) throw Refusal("KivFp_ExportRecord", status, fault);
                    exported = new byte[length];
                    Marshal.Copy(record.DangerousGetHandle(), exported, 0, exported.Length);
                    return true;
                }
            }
            finally
            {
                for (int i = 0; i < pinned; ++i) pins[i].Free();
            }
        }

        // The second library's import; false when that library is not installed.
        private static bool TryImportFingerprint(byte[] record, bool wsq,
                                                 out ImportedImage[] imported)
        {
            imported = null;
            if (!FingerprintNativeMethods.Available) return false;
            using (FingerprintViewsHandle views = FingerprintViewsHandle.Create())
            {
                FpFault fault = FingerprintNativeMethods.NewFault();
                int status;
                status = FingerprintNativeMethods.KivFp_ImportRecord(record,
                    new UIntPtr((uint)record.Length), views, ref fault);
                if (status != 0) throw Refusal("KivFp_ImportRecord", status, fault);
                FpViews contents = views.Read();
                imported = new ImportedImage[contents.Count];
                int size = Marshal.SizeOf(typeof(FpView));
                for (int i = 0; i < imported.Length; ++i)
                {
                    var view = (FpView)Marshal.PtrToStructure(
                        new IntPtr(contents.Views.ToInt64() + (long)i * size), typeof(FpView));
                    // A WSQ view holds its decoded image, width x height bytes; any other view
                    // its data as stored.
                    long bytes = wsq ? (long)view.Width * view.Height : view.Length;
                    var pixels = new byte[bytes];
                    if (bytes > 0) Marshal.Copy(view.Pixels, pixels, 0, pixels.Length);
                    imported[i] = new ImportedImage((byte)view.FingerPosition, (int)view.Width,
                                                    (int)view.Height, view.Length, pixels,
                                                    (int)view.ViewNumber, (int)view.Quality,
                                                    (int)view.ImpressionType);
                }
                return true;
            }
        }

        private static KivException Refusal(string operation, int status, FpFault fault)
        {
            string message = fault.Message == null ? null : Utf8(fault.Message);
            if (string.IsNullOrEmpty(message)) message = StatusText((KivStatus)status);
            return new KivException(operation, (KivStatus)status, (int)fault.Index, message);
        }

        private static void CheckImage(byte[] pixels, int width, int height, string name)
        {
            if (pixels == null) throw new ArgumentNullException(name);
            if (width < 1 || width > 65535 || height < 1 || height > 65535)
                throw new ArgumentOutOfRangeException(name, "width and height must be 1..65535");
            if ((long)pixels.Length < (long)width * height)
                throw new ArgumentException("fewer than width x height pixels", name);
        }

        private static byte[] TakeRecord(string operation, int code, ExportedRecordHandle record,
                                         uint length)
        {
            using (record)
            {
                if (code != 0) throw new KivException(operation, code);
                var bytes = new byte[length];
                Marshal.Copy(record.DangerousGetHandle(), bytes, 0, bytes.Length);
                return bytes;
            }
        }
    }
}
