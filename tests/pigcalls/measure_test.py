#!/usr/bin/python3
"""The measuring tools on the development set of real recordings and on the natural style's takes.

The development set must measure as tools/pigcalls was first measured on it (28 calls: 18 grunts, 10 squeals), so
that tests comparing the instrument with real pigs compare with what they think they do; and every take must be one
whole call of its class, of a note's length, at the pitch centre the engine's table gives it.
"""
import pathlib
import re
import sys
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "tools" / "pigcalls"))

import features  # noqa: E402
import pitch_centre  # noqa: E402

REAL_PIGS = SOURCE / "tests" / "fixtures" / "real-pigs"
TAKES = SOURCE / "resources" / "takes"


def take_table():
    """The engine's list of takes: (file name, call, rootHz) in its order."""
    text = (SOURCE / "engine" / "TakeBank.cpp").read_text()
    rows = re.findall(r"\{ TakeFiles::([a-z]+)(\d\d)_ogg, [^,]+, Call::([a-z]+), ([0-9.]+)f \}", text)
    return [(f"{name}-{number}.ogg", call, float(root)) for name, number, call, root in rows]


class DevelopmentSet(unittest.TestCase):
    def test_the_eleven_recordings_hold_18_grunts_and_10_squeals(self):
        files = sorted(REAL_PIGS.glob("*/*.ogg"))
        self.assertEqual(len(files), 11)
        classes = [features.call_class(d) for f in files for d in features.calls(features.load(str(f)))]
        self.assertEqual(classes.count("grunt"), 18)
        self.assertEqual(classes.count("squeal"), 10)


class Takes(unittest.TestCase):
    def test_the_table_lists_every_take_file_once(self):
        listed = [name for name, _, _ in take_table()]
        self.assertEqual(len(listed), len(set(listed)))
        self.assertEqual(sorted(listed), sorted(p.name for p in TAKES.glob("*.ogg")))

    def test_each_take_is_one_call_of_its_class_at_its_pitch_centre(self):
        for name, call, root_hz in take_table():
            with self.subTest(take=name):
                self.assertTrue(name.startswith(call + "-"))
                x = features.load(str(TAKES / name))
                found = features.calls(x)
                self.assertEqual(len(found), 1)
                self.assertEqual(features.call_class(found[0]), "squeal" if call == "squeal" else "grunt")
                self.assertTrue(0.08 <= len(x) / features.RATE <= 1.2)
                self.assertAlmostEqual(pitch_centre.pitch_centre(x), root_hz, delta=0.5)


if __name__ == "__main__":
    unittest.main()
