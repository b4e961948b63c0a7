"""Tests of the module's record formats (read_views for every format, convert) against the real
libraries, on the reference records of outside writers, read in place from KIV_SHARED_DIR (else
the shared folder beside the checkout); they skip when it is absent."""

import datetime
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))

import kivexportrawtoiso as kiv  # noqa: E402

LIBRARY = os.environ.get("KIVEXPORTRAWTOISO_LIBRARY") or os.path.join(
    CHECKOUT, "build", "libKivExportRawToISO.so")
SHARED = os.environ.get("KIV_SHARED_DIR") or os.path.join(os.path.dirname(CHECKOUT), "shared")
RECORDS = os.path.join(SHARED, "reference-records")

LIB = None


def setUpModule():
    global LIB
    LIB = kiv.Library(LIBRARY)
    if not LIB.has_fingerprint:
        raise unittest.SkipTest("no KivFingerprint library beside %s" % LIBRARY)


def reference(name):
    path = os.path.join(RECORDS, name)
    if not os.path.exists(path):
        raise unittest.SkipTest("no reference records in %s" % RECORDS)
    with open(path, "rb") as f:
        return f.read()


class RecordFormats(unittest.TestCase):
    def test_every_format_reads_into_its_views_and_converts_both_ways(self):
        cases = {
            "ansi_2f2v_raw.fir": ("ansi381", [(2, 1, 60), (2, 2, 61), (3, 1, 62), (3, 2, 63)]),
            "ansi_2f1v_wsq.fir": ("ansi381", [(7, 1, 70), (8, 1, 71)]),
            "valid1.14.an2": ("an2k", [(1, 1, None)]),
        }
        for name, (form, expected) in cases.items():
            with self.subTest(name):
                data = reference(name)
                self.assertEqual(kiv.record_format(data, LIB), form)
                views = kiv.read_views(data, LIB)
                self.assertEqual([(v.finger_position, v.view_number, v.quality) for v in views],
                                 expected)
                for target in kiv.FORMATS:
                    converted = kiv.convert(data, target, date="20270103", library=LIB)
                    self.assertEqual(kiv.record_format(converted, LIB), target)
                    back = kiv.read_views(kiv.convert(converted, form, library=LIB), LIB)
                    self.assertEqual([(v.finger_position, v.quality, v.width, v.height, v.data)
                                      for v in back],
                                     [(v.finger_position, v.quality, v.width, v.height, v.data)
                                      for v in views])

    def test_the_transactions_images_are_the_corpus_streams(self):
        views = kiv.read_views(reference("valid1.11.an2"), LIB)
        self.assertEqual([v.compression for v in views], ["wsq", "wsq"])
        path = os.path.join(SHARED, "corpus", "nbis-valid1.11-t14-04.wsq")
        with open(path, "rb") as f:
            self.assertEqual(views[1].data, f.read())

    def test_2005_records_read_as_before(self):
        record = LIB.export_image(bytes(range(256)) * 64, 128, 128, finger_position=3)
        (view,) = kiv.read_views(record)
        self.assertIsInstance(view, kiv.View)
        self.assertEqual(view.finger_position, 3)
        self.assertEqual(kiv.record_format(record, LIB), "iso2005")

    def test_options_fill_what_the_source_lacks(self):
        record = LIB.export_image(bytes(range(256)) * 64, 128, 128, finger_position=3)
        ansi = kiv.convert(record, "ansi381", library=LIB)
        self.assertEqual(ansi[14:18], b"\x4b\x56\x00\x01")
        ansi = kiv.convert(record, "ansi381", product_id=(0x0001, 0x000F), library=LIB)
        self.assertEqual(ansi[14:18], b"\x00\x01\x00\x0f")
        iso2011 = kiv.convert(record, "iso2011", library=LIB)
        self.assertEqual(iso2011[20:29], b"\xff" * 9)
        iso2011 = kiv.convert(record, "iso2011", capture_time=datetime.datetime(
            2026, 12, 31, 23, 59, 58, 999000), quality_vendor=0x4B56, quality_algorithm=2,
            library=LIB)
        self.assertEqual(iso2011[20:29], bytes([0x07, 0xEA, 12, 31, 23, 59, 58, 0x03, 0xE7]))
        self.assertEqual(iso2011[36:40], b"\x4b\x56\x00\x02")
        an2k = kiv.convert(record, "an2k", origin="ORI1", date="20270103", library=LIB)
        self.assertIn(b"1.008:ORI1\x1d", an2k)
        self.assertIn(b"14.005:20270103\x1d", an2k)

    def test_refusals_name_their_reason(self):
        palm = LIB.export_image(bytes(range(256)) * 64, 128, 128, finger_position=25)
        with self.assertRaises(kiv.ConversionError) as caught:
            kiv.convert(palm, "an2k", library=LIB)
        self.assertEqual(caught.exception.status, "format_refused")
        self.assertIn("finger position: 25", str(caught.exception))
        with self.assertRaises(kiv.ConversionError) as caught:
            kiv.convert(b"P5 1 1 255 \x00", "iso2011", library=LIB)
        self.assertEqual(caught.exception.status, "format_unknown_record")
        cut = reference("ansi_2f1v_wsq.fir")[:-1]
        with self.assertRaises(kiv.ConversionError) as caught:
            kiv.read_views(cut, LIB)
        self.assertEqual(caught.exception.status, "format_unreadable")
        for bad in ({"to": "iso2020"}, {"to": "an2k", "origin": "tab\there"},
                    {"to": "iso2011", "quality_vendor": 0x10000},
                    {"to": "iso2011", "capture_time": "2026-01-01"}):
            with self.subTest(bad), self.assertRaises(ValueError):
                kiv.convert(palm, library=LIB, **bad)


if __name__ == "__main__":
    unittest.main()
