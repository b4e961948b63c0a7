// The managed face of KivExportRawToISO: raw 8-bit grey images (one byte per pixel, row by row)
// into ISO/IEC 19794-4:2005 finger image records, raw or WSQ-compressed, and records back into
// images. Arguments are checked before the library sees them (it reads width x height bytes of
// every image); a code other than 0 from the library becomes a KivException carrying it. Every
// buffer the library hands out is copied into managed arrays and released before returning.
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

    // A call that the library refused; Code is its result code.
    public sealed class KivException : Exception
    {
        public KivException(string operation, int code)
            : base(operation + " failed with code " + code)
        {
            Code = code;
        }

        public int Code { get; private set; }
        public ResultCode Result { get { return (ResultCode)Code; } }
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
    // raw view the Length stored bytes).
    public sealed class ImportedImage
    {
        internal ImportedImage(byte fingerPosition, int width, int height, uint length,
                               byte[] pixels)
        {
            FingerPosition = fingerPosition;
            Width = width;
            Height = height;
            Length = length;
            Pixels = pixels;
        }

        public byte FingerPosition { get; private set; }
        public int Width { get; private set; }
        public int Height { get; private set; }
        public uint Length { get; private set; }
        public byte[] Pixels { get; private set; }
    }

    public static class FingerImageRecords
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
