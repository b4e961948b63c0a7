// Tests of the .NET binding against the shared libraries: the boundary records' layouts (of both
// libraries), export and import of a corpus image, raw and WSQ round trips, a set of fingers x
// samples, the rating with what the estimator found (golden values, padded rows, a blank image),
// and the errors (statuses and the view at fault in KivException, bad arguments stopped before
// the call). A plain runner: prints each failure and "N passed, N failed", exits 1 on any
// failure.
// Usage: mono KivExportRawToISO.Tests.exe SHARED_DIR (the folder with corpus/ and golden/).
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using KivExportRawToISO;

internal static class Tests
{
    private static string shared;
    private static byte[] probe;
    private static int probeWidth, probeHeight;

    private static int Main(string[] args)
    {
        shared = args.Length > 0 ? args[0] : "../shared";
        var tests = new List<KeyValuePair<string, Action>>
        {
            Case("layouts follow the header for this pointer size", Layouts),
            Case("a WSQ export carries the golden quality", WsqExport),
            Case("a raw record imports back to the same pixels", RawRoundTrip),
            Case("a WSQ record imports to an image of the same size", WsqRoundTrip),
            Case("a set of two fingers x two samples", FingerSet),
            Case("the library's refusals carry its code", LibraryErrors),
            Case("bad arguments are stopped before the call", ArgumentErrors),
            Case("repeated calls release what they are handed", Repeated),
            Case("the second library's layouts follow its header", FingerprintLayouts),
            Case("the rating gives the golden score and sub-scores", GoldenQuality),
            Case("padded rows rate as the image itself", PaddedRows),
            Case("a blank image reports no foreground", NoForeground),
            Case("refusals name the status and the view", NamedRefusals),
        };
        int passed = 0, failed = 0;
        foreach (var test in tests)
        {
            try
            {
                test.Value();
                ++passed;
            }
            catch (Exception e)
            {
                ++failed;
                Console.WriteLine("FAILED: " + test.Key + ": " + e.Message);
            }
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    private static KeyValuePair<string, Action> Case(string name, Action test)
    {
        return new KeyValuePair<string, Action>(name, test);
    }

    private static void Check(bool condition, string what)
    {
        if (!condition) throw new Exception(what);
    }

    private static void Expect<E>(Action call, Func<E, bool> check, string what) where E : Exception
    {
        try
        {
            call();
        }
        catch (E e)
        {
            Check(check(e), what + ": " + e.Message);
            return;
        }
        throw new Exception(what + ": no " + typeof(E).Name);
    }

    // A binary PGM (P5, maxval 255).
    private static byte[] ReadPgm(string path, out int width, out int height)
    {
        byte[] file = File.ReadAllBytes(path);
        int at = 0;
        var fields = new int[3];
        Check(file[0] == 'P' && file[1] == '5', path + " is not a binary PGM");
        at = 2;
        for (int f = 0; f < 3; ++f)
        {
            while (char.IsWhiteSpace((char)file[at])) ++at;
            while (char.IsDigit((char)file[at])) fields[f] = fields[f] * 10 + (file[at++] - '0');
        }
        ++at;
        width = fields[0];
        height = fields[1];
        var pixels = new byte[width * height];
        Array.Copy(file, at, pixels, 0, pixels.Length);
        return pixels;
    }

    private static byte[] Probe()
    {
        if (probe == null)
            probe = ReadPgm(Path.Combine(shared, "corpus/sourceafis-probe.pgm"), out probeWidth,
                            out probeHeight);
        return probe;
    }

    private static int GoldenQuality(string name)
    {
        foreach (string line in File.ReadAllLines(Path.Combine(shared, "golden/" + name + ".txt")))
            if (line.StartsWith("quality ")) return int.Parse(line.Substring(8));
        throw new Exception("no golden quality for " + name);
    }

    private static long BigEndian(byte[] bytes, int offset, int count)
    {
        long value = 0;
        for (int i = 0; i < count; ++i) value = (value << 8) | bytes[offset + i];
        return value;
    }

    // The header's rule: every field at its natural alignment, a pointer at the next multiple
    // of the pointer size.
    private static int Slot(int offset)
    {
        int p = IntPtr.Size;
        return (offset + p - 1) / p * p;
    }

    private static void Field(Type type, string field, int expected)
    {
        int offset = Marshal.OffsetOf(type, field).ToInt32();
        Check(offset == expected, type.Name + "." + field + " at " + offset + ", not " + expected);
    }

    private static void Size(Type type, int expected)
    {
        int size = Marshal.SizeOf(type);
        Check(size == expected, type.Name + " of " + size + " bytes, not " + expected);
    }

    private static void Layouts()
    {
        Type set = typeof(ExportRawSet), finger = typeof(ExportRawFinger);
        Type sample = typeof(ExportRawSample), image = typeof(ImportRawImage);
        Type imported = typeof(ImportRawSet);
        Field(set, "FingerCount", 4);
        Field(set, "SamplesPerFinger", 5);
        Field(set, "Width", 8);
        Field(set, "Height", 12);
        Field(set, "Fingers", Slot(16));
        Size(set, Slot(Slot(16) + IntPtr.Size));
        Field(finger, "FingerPosition", 4);
        Field(finger, "Samples", Slot(5));
        Size(finger, Slot(5) + IntPtr.Size);
        Field(sample, "Pixels", Slot(4));
        Size(sample, Slot(4) + IntPtr.Size);
        Field(image, "Width", 2);
        Field(image, "Height", 4);
        Field(image, "Length", 8);
        Field(image, "Pixels", Slot(12));
        Size(image, Slot(Slot(12) + IntPtr.Size));
        Field(imported, "Images", Slot(1));
        Size(imported, Slot(1) + IntPtr.Size);
    }

    private static void WsqExport()
    {
        byte[] pixels = Probe();
        byte[] record = FingerImageRecords.ExportImage(2, probeWidth, probeHeight, pixels,
                                                       Compression.Wsq);
        Check(record[0] == 'F' && record[1] == 'I' && record[2] == 'R' && record[3] == 0,
              "no record identifier");
        Check(BigEndian(record, 8, 6) == record.Length, "record length field");
        Check(record[29] == 2, "not marked WSQ");
        Check(record[32 + 4] == 2, "finger position");
        Check(record[32 + 7] == GoldenQuality("sourceafis-probe"), "quality " + record[39]);
        Check(record.Length < pixels.Length / 5, "WSQ record of " + record.Length + " bytes");
    }

    private static void RawRoundTrip()
    {
        byte[] pixels = Probe();
        byte[] record = FingerImageRecords.ExportImage(7, probeWidth, probeHeight, pixels,
                                                       Compression.Raw, true);
        ImportedImage[] images = FingerImageRecords.Import(record);
        Check(images.Length == 1, images.Length + " images");
        ImportedImage image = images[0];
        Check(image.FingerPosition == 7 && image.Width == probeWidth &&
              image.Height == probeHeight, "view header");
        Check(image.ViewNumber == 1 && image.ImpressionType == 1 &&
              image.Quality == GoldenQuality("sourceafis-probe"), "view number, impression, "
              + "quality " + image.ViewNumber + " " + image.ImpressionType + " " + image.Quality);
        Check(image.Length == pixels.Length, "length " + image.Length);
        for (int i = 0; i < pixels.Length; ++i)
            Check(image.Pixels[i] == pixels[i], "pixel " + i + " differs");
    }

    private static void WsqRoundTrip()
    {
        byte[] pixels = Probe();
        byte[] record = FingerImageRecords.ExportImage(2, probeWidth, probeHeight, pixels,
                                                       Compression.Wsq);
        ImportedImage image = FingerImageRecords.Import(record)[0];
        Check(image.Width == probeWidth && image.Height == probeHeight, "size");
        Check(image.Pixels.Length == pixels.Length, "decoded image of " + image.Pixels.Length);
        Check(image.Length == record.Length - 46, "stored length " + image.Length);
        double squares = 0;
        for (int i = 0; i < pixels.Length; ++i)
            squares += (image.Pixels[i] - pixels[i]) * (image.Pixels[i] - pixels[i]);
        double psnr = 10 * Math.Log10(255.0 * 255.0 * pixels.Length / squares);
        Check(psnr > 25 && psnr < 40, "PSNR " + psnr);
    }

    private static void FingerSet()
    {
        byte[] a = Probe();
        var b = (byte[])a.Clone();
        Array.Reverse(b);  // the image turned by 180 degrees
        byte[] record = FingerImageRecords.ExportSet(probeWidth, probeHeight,
            new[] { new Finger(2, a, b), new Finger(3, b, a) }, Compression.Raw);
        ImportedImage[] images = FingerImageRecords.Import(record);
        Check(images.Length == 4, images.Length + " images");
        byte[] expectedFingers = { 2, 2, 3, 3 };
        byte[][] expectedPixels = { a, b, b, a };
        for (int i = 0; i < 4; ++i)
        {
            Check(images[i].FingerPosition == expectedFingers[i], "finger of view " + i);
            Check(images[i].Pixels[0] == expectedPixels[i][0] &&
                  images[i].Pixels[a.Length - 1] == expectedPixels[i][a.Length - 1],
                  "pixels of view " + i);
        }
    }

    private static void LibraryErrors()
    {
        byte[] pixels = Probe();
        Func<KivException, bool> failed = e => e.Code == 4 && e.Result == ResultCode.Failed;
        Expect<KivException>(() => FingerImageRecords.ExportImage(2, probeWidth, probeHeight,
                                 pixels, (Compression)7), failed, "compression 7");
        Expect<KivException>(() => FingerImageRecords.ExportImage(2, 4, 4, pixels,
                                 Compression.Raw), failed, "a 4 x 4 image");
        byte[] record = FingerImageRecords.ExportImage(2, probeWidth, probeHeight, pixels,
                                                       Compression.Wsq);
        var truncated = new byte[record.Length - 10];
        Array.Copy(record, truncated, truncated.Length);
        Expect<KivException>(() => FingerImageRecords.Import(truncated), failed,
                             "a truncated record");
        Expect<KivException>(() => FingerImageRecords.Import(new byte[0]), failed,
                             "an empty record");
    }

    private static void ArgumentErrors()
    {
        byte[] pixels = Probe();
        Func<ArgumentException, bool> any = e => true;
        Expect<ArgumentException>(() => FingerImageRecords.ExportImage(2, probeWidth,
                                      probeHeight + 1, pixels, Compression.Raw), any,
                                  "fewer pixels than width x height");
        Expect<ArgumentNullException>(() => FingerImageRecords.ExportImage(2, 8, 8, null,
                                          Compression.Raw), e => true, "null pixels");
        Expect<ArgumentException>(() => FingerImageRecords.ExportImage(2, 70000, 1,
                                      new byte[70000], Compression.Raw), any, "width 70000");
        Expect<ArgumentNullException>(() => FingerImageRecords.Import(null), e => true,
                                      "null record");
        Expect<ArgumentException>(() => FingerImageRecords.ExportSet(probeWidth, probeHeight,
                                      new[] { new Finger(2, pixels), new Finger(3, pixels,
                                      pixels) }, Compression.Raw), any,
                                  "fingers with different sample counts");
        Expect<ArgumentException>(() => FingerImageRecords.ExportSet(probeWidth, probeHeight,
                                      new Finger[0], Compression.Raw), any, "no fingers");
    }

    private static void FingerprintLayouts()
    {
        int p = IntPtr.Size;
        Field(typeof(FpRating), "Flags", 64);
        Size(typeof(FpRating), 68);
        Field(typeof(FpMinutia), "Direction", 8);
        Size(typeof(FpMinutia), 16);
        Size(typeof(FpSingularPoint), 12);
        Field(typeof(FpFeatures), "Minutiae", 8);
        Field(typeof(FpFeatures), "PointCapacity", 8 + p);
        Field(typeof(FpFeatures), "Points", Slot(12 + p));
        Size(typeof(FpFeatures), Slot(12 + p) + p);
        Field(typeof(FpFault), "Message", 16);
        Size(typeof(FpFault), 144);
        Field(typeof(FpExportSet), "FingerPositions", 24);
        Field(typeof(FpExportSet), "Images", 24 + p);
        Field(typeof(FpExportSet), "Compression", 24 + 2 * p);
        Size(typeof(FpExportSet), Slot(32 + 2 * p));
        Field(typeof(FpView), "Pixels", Slot(28));
        Size(typeof(FpView), Slot(Slot(28) + p));
        Field(typeof(FpViews), "Views", Slot(4));
        Size(typeof(FpViews), Slot(4) + p);
    }

    // The golden file's values by their names (quality, contrastScore, ...).
    private static Dictionary<string, int> Golden(string name)
    {
        var values = new Dictionary<string, int>();
        foreach (string line in File.ReadAllLines(Path.Combine(shared, "golden/" + name + ".txt")))
        {
            string[] words = line.Split(' ');
            int value;
            if (words.Length == 2 && int.TryParse(words[1], out value)) values[words[0]] = value;
        }
        return values;
    }

    private static void CheckQuality(ImageQuality q, Dictionary<string, int> golden, string what)
    {
        var found = new Dictionary<string, int>
        {
            { "quality", q.Score }, { "contrastScore", q.ContrastScore },
            { "clarityScore", q.ClarityScore }, { "blockScore", q.BlockScore },
            { "darkPixelPercent", q.DarkPixelPercent },
            { "consistencyScore", q.ConsistencyScore }, { "balanceScore", q.BalanceScore },
            { "areaScore", q.AreaScore }, { "minutiaeScore", q.MinutiaeScore },
        };
        foreach (var pair in found)
            Check(golden[pair.Key] == pair.Value,
                  what + ": " + pair.Key + " " + pair.Value + ", golden " + golden[pair.Key]);
    }

    private static void GoldenQuality()
    {
        string[] names = { "sourceafis-probe", "kjanko-101_1", "nbis-type_3_wvu-t3-01" };
        foreach (string name in names)
        {
            int width, height;
            byte[] pixels = ReadPgm(Path.Combine(shared, "corpus/" + name + ".pgm"), out width,
                                    out height);
            ImageQuality q = FingerImageRecords.Quality(width, height, pixels);
            CheckQuality(q, Golden(name), name);
            Check(!q.NoForeground && q.ForegroundPixels > 0, name + ": no foreground");
            Check(q.Minutiae.Length == q.MinutiaeCount &&
                  q.EndingCount + q.BifurcationCount == q.MinutiaeCount, name + ": minutiae");
            Check(q.SingularPoints.Length == q.Cores + q.Deltas, name + ": singular points");
            foreach (Minutia m in q.Minutiae)
                Check(m.X >= 0 && m.X < width && m.Y >= 0 && m.Y < height &&
                      m.Direction >= 0 && m.Direction < 360, name + ": a minutia outside");
        }
    }

    private static void PaddedRows()
    {
        byte[] pixels = Probe();
        int stride = probeWidth + 11;
        var padded = new byte[stride * probeHeight];
        for (int i = 0; i < padded.Length; ++i) padded[i] = 3;
        for (int y = 0; y < probeHeight; ++y)
            Array.Copy(pixels, y * probeWidth, padded, y * stride, probeWidth);
        CheckQuality(FingerImageRecords.Quality(probeWidth, probeHeight, padded, stride),
                     Golden("sourceafis-probe"), "padded rows");
        Expect<ArgumentException>(() => FingerImageRecords.Quality(probeWidth, probeHeight,
                                      padded, probeWidth - 1), e => true, "stride below width");
    }

    private static void NoForeground()
    {
        var blank = new byte[400 * 500];
        for (int i = 0; i < blank.Length; ++i) blank[i] = 255;
        ImageQuality q = FingerImageRecords.Quality(400, 500, blank);
        Check(q.NoForeground && q.ForegroundPixels == 0 && q.Score == 50,
              "score " + q.Score + ", foreground " + q.ForegroundPixels);
    }

    private static void NamedRefusals()
    {
        byte[] pixels = Probe();
        foreach (KivStatus status in Enum.GetValues(typeof(KivStatus)))
            Check(FingerImageRecords.StatusText(status) != "unknown status",
                  "no text for " + status);
        Expect<KivException>(() => FingerImageRecords.Quality(4, 4, new byte[16]),
                             e => e.Status == KivStatus.ImageTooSmall && e.Code == 4 &&
                                  e.Message.Contains("4 x 4"), "rating a 4 x 4 image");
        Expect<KivException>(() => FingerImageRecords.ExportImage(2, 4, 4, pixels,
                                 Compression.Raw), e => e.Status != KivStatus.Ok && e.Code == 4,
                             "exporting a 4 x 4 image");
        byte[] record = FingerImageRecords.ExportSet(probeWidth, probeHeight,
            new[] { new Finger(1, pixels, pixels, pixels) }, Compression.Wsq);
        // The end marker of the second view's stream, found from the views' length fields.
        long first = BigEndian(record, 32, 4);
        long second = BigEndian(record, 32 + (int)first, 4);
        int end = 32 + (int)first + (int)second;
        record[end - 2] = 0;
        record[end - 1] = 0;
        Expect<KivException>(() => FingerImageRecords.Import(record),
                             e => e.View == 2 && e.Status == KivStatus.WsqNoEndMarker &&
                                  e.Message.Contains("view 2 of 3"), "a corrupt second view");
    }

    private static void Repeated()
    {
        byte[] pixels = Probe();
        for (int i = 0; i < 20; ++i)
        {
            byte[] record = FingerImageRecords.ExportImage(2, probeWidth, probeHeight, pixels,
                                                           Compression.Raw);
            Check(FingerImageRecords.Import(record).Length == 1, "import " + i);
            try
            {
                FingerImageRecords.Import(new byte[10]);
            }
            catch (KivException)
            {
            }
        }
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
}
