// What the estimator finds in an image, through the second library (KivFingerprint): the score,
// its eight sub-scores, the foreground, the minutiae and the singular points; and the statuses
// that name the reason of every refusal. The pixels are pinned for the call only; nothing the
// library writes outlives it.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace KivExportRawToISO
{
    // The second library's statuses (KivFingerprint.h): 0 is success, every failure negative.
    public enum KivStatus
    {
        Ok = 0,
        BadArgument = -1,
        NoMemory = -2,
        UnsupportedSize = -3,
        ImageTooSmall = -100,
        ImageScoreOutOfRange = -101,
        WsqNoStartMarker = -200,
        WsqNoEndMarker = -201,
        WsqTruncated = -202,
        WsqBadMarker = -203,
        WsqBadSegmentLength = -204,
        WsqBadTable = -205,
        WsqMissingTable = -206,
        WsqBadCode = -207,
        WsqBadCoefficientCount = -208,
        WsqImplausibleFrame = -209,
        WsqFrameTooLarge = -210,
        WsqStreamTooLong = -211,
        WsqImageTooSmall = -212,
        WsqNotReadBack = -213,
        RecordNotInitialised = -300,
        RecordViewCountMismatch = -301,
        RecordTooManyViews = -302,
        RecordTooShort = -303,
        RecordNoViewCount = -304,
        RecordViewHeaderCut = -305,
        RecordBadViewLength = -306,
        RecordTooLong = -307,
        RecordPixelBudget = -308,
    }

    public enum MinutiaType
    {
        Ending = 1,
        Bifurcation = 2,
    }

    public enum SingularPointType
    {
        Core = 1,          // ridges arch over the point
        InvertedCore = 2,  // ridges bow under the point
        Delta = 3,
    }

    // One minutia the layout score used: X the column, Y the row (0, 0 the top left pixel),
    // Direction in degrees (0 <= Direction < 360, counter-clockwise from the +x axis as the image
    // is seen, so 90 points up the image; an ending's points into its ridge).
    public sealed class Minutia
    {
        internal Minutia(int x, int y, double direction, MinutiaType type)
        {
            X = x;
            Y = y;
            Direction = direction;
            Type = type;
        }

        public int X { get; private set; }
        public int Y { get; private set; }
        public double Direction { get; private set; }
        public MinutiaType Type { get; private set; }
    }

    public sealed class SingularPoint
    {
        internal SingularPoint(int x, int y, SingularPointType type)
        {
            X = x;
            Y = y;
            Type = type;
        }

        public int X { get; private set; }
        public int Y { get; private set; }
        public SingularPointType Type { get; private set; }
    }

    // What FingerImageRecords.Quality found. The sub-scores are 0..100 unless said otherwise:
    // ContrastScore the grey-level contrast of the 8 x 8 blocks over the foreground,
    // ClarityScore how clearly each block shows one ridge direction, BlockScore the mean of each
    // block's contrast and clarity, DarkPixelPercent the percent of the foreground's pixels
    // darker than its mean grey, ConsistencyScore the share of foreground pixels whose fine and
    // coarse ridge directions agree, BalanceScore how evenly the foreground extends around the
    // reference point, AreaScore the foreground's area against a full print's, MinutiaeScore
    // how isolated the minutiae are. NoForeground: no ridge area was found (the image looks
    // blank or not like a fingerprint); the Score is still the estimator's, about 50, so a
    // capture gate should test this.
    public sealed class ImageQuality
    {
        public int Score { get; internal set; }  // -4..99; records store it (1..100 only)
        public int ContrastScore { get; internal set; }
        public int ClarityScore { get; internal set; }
        public int BlockScore { get; internal set; }
        public int DarkPixelPercent { get; internal set; }
        public int ConsistencyScore { get; internal set; }
        public int BalanceScore { get; internal set; }
        public int AreaScore { get; internal set; }
        public int MinutiaeScore { get; internal set; }
        public long ForegroundPixels { get; internal set; }  // 0 when none was found
        public int MinutiaeCount { get; internal set; }
        public int EndingCount { get; internal set; }
        public int BifurcationCount { get; internal set; }
        public int Cores { get; internal set; }
        public int Deltas { get; internal set; }
        public bool NoForeground { get; internal set; }
        public Minutia[] Minutiae { get; internal set; }
        public SingularPoint[] SingularPoints { get; internal set; }
    }

    public static partial class FingerImageRecords
    {
        // The second library's version as major.minor.patch.
        public static Version FingerprintVersion()
        {
            uint number = FingerprintNativeMethods.KivFp_Version();
            return new Version((int)(number / 10000), (int)(number / 100 % 100),
                               (int)(number % 100));
        }

        // The second library's text for a status.
        public static string StatusText(KivStatus status)
        {
            IntPtr text = FingerprintNativeMethods.KivFp_StatusName((int)status);
            return text == IntPtr.Zero ? status.ToString() : Utf8(text);
        }

        // Rates width x height pixels, row by row, stride bytes from one row's start to the next
        // (0 for width, as a padded capture buffer has them). Refusals (an image below 8 x 8)
        // raise KivException with the status.
        public static ImageQuality Quality(int width, int height, byte[] pixels, int stride = 0)
        {
            if (stride == 0) stride = width;
            if (pixels == null) throw new ArgumentNullException("pixels");
            if (width < 1 || width > 65535 || height < 1 || height > 65535)
                throw new ArgumentOutOfRangeException("pixels",
                                                      "width and height must be 1..65535");
            if (stride < width)
                throw new ArgumentOutOfRangeException("stride", "stride must be at least width");
            if ((long)pixels.Length < (long)stride * (height - 1) + width)
                throw new ArgumentException("fewer pixels than the rows need", "pixels");
            var rating = new FpRating { StructSize = (uint)Marshal.SizeOf(typeof(FpRating)) };
            var minutiae = new FpMinutia[FingerprintNativeMethods.MaxMinutiae];
            var points = new FpSingularPoint[FingerprintNativeMethods.MaxSingularPoints];
            GCHandle pinnedPixels = GCHandle.Alloc(pixels, GCHandleType.Pinned);
            GCHandle pinnedMinutiae = GCHandle.Alloc(minutiae, GCHandleType.Pinned);
            GCHandle pinnedPoints = GCHandle.Alloc(points, GCHandleType.Pinned);
            int status;
            try
            {
                var features = new FpFeatures
                {
                    StructSize = (uint)Marshal.SizeOf(typeof(FpFeatures)),
                    MinutiaeCapacity = (uint)minutiae.Length,
                    Minutiae = pinnedMinutiae.AddrOfPinnedObject(),
                    PointCapacity = (uint)points.Length,
                    Points = pinnedPoints.AddrOfPinnedObject(),
                };
                status = FingerprintNativeMethods.KivFp_RateImage(
                    pinnedPixels.AddrOfPinnedObject(), (uint)width, (uint)height, (uint)stride,
                    ref rating, ref features);
            }
            finally
            {
                pinnedPixels.Free();
                pinnedMinutiae.Free();
                pinnedPoints.Free();
            }
            if (status != 0)
                throw new KivException("KivFp_RateImage", (KivStatus)status, 0,
                                       width + " x " + height + ": " +
                                       StatusText((KivStatus)status));
            int found = (int)Math.Min(rating.MinutiaeCount, (uint)minutiae.Length);
            var list = new Minutia[found];
            for (int i = 0; i < found; ++i)
                list[i] = new Minutia(minutiae[i].X, minutiae[i].Y, minutiae[i].Direction,
                                      (MinutiaType)minutiae[i].Type);
            int pointCount = (int)Math.Min(rating.CoreCount + rating.DeltaCount,
                                           (uint)points.Length);
            var singular = new SingularPoint[pointCount];
            for (int i = 0; i < pointCount; ++i)
                singular[i] = new SingularPoint(points[i].X, points[i].Y,
                                                (SingularPointType)points[i].Type);
            return new ImageQuality
            {
                Score = rating.Score,
                ContrastScore = rating.ContrastScore,
                ClarityScore = rating.ClarityScore,
                BlockScore = rating.BlockScore,
                DarkPixelPercent = rating.DarkPixelPercent,
                ConsistencyScore = rating.ConsistencyScore,
                BalanceScore = rating.BalanceScore,
                AreaScore = rating.AreaScore,
                MinutiaeScore = rating.MinutiaeScore,
                ForegroundPixels = rating.ForegroundPixels,
                MinutiaeCount = (int)rating.MinutiaeCount,
                EndingCount = (int)rating.EndingCount,
                BifurcationCount = (int)rating.BifurcationCount,
                Cores = (int)rating.CoreCount,
                Deltas = (int)rating.DeltaCount,
                NoForeground = (rating.Flags & FingerprintNativeMethods.FlagNoForeground) != 0,
                Minutiae = list,
                SingularPoints = singular,
            };
        }

        internal static string Utf8(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        internal static string Utf8(byte[] text)
        {
            int length = Array.IndexOf(text, (byte)0);
            return Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length);
        }
    }
}
