#!/usr/bin/python3
"""Natural calls measured as real pig calls are: the renderer plays whole calls in the natural style, and each
call is cut, segmented and measured with the pig-call features (tools/pigcalls/features.py) beside the real
recordings of the development set.

  natural_calls.py RENDERER FEATURES_DIR REAL_DIR WORK_DIR

Fails (exit 1) naming every figure out of its bounds:
- natural recorded calls: per class, a median harmonic-to-noise ratio of -2 to 5 dB (real calls: about 0 to 4)
  and a median centroid within the real class's 10th to 90th percentile; every call of a note held 2 s lasts
  0.08 to 1.2 s;
- eight repeats of one key: successive notes correlate at a median of at most 0.6 and never above 0.9, differ by
  a median of at least 2 dB in spectral envelope, and their calls' lengths vary (coefficient of variation at
  least 0.1).
"""
import glob
import os
import struct
import subprocess
import sys

import numpy as np
import soundfile as sf

RATE = 48000
HELD, GAP = 2.0, 0.6  # seconds a note is held, and of silence before the next


def midi_file(path, keys, held=HELD, gap=GAP):
    """A format-0 MIDI file playing the keys one after the other, each held, then a gap."""
    ticks = 480  # per quarter note, at 120 bpm: 960 a second
    events = bytearray()

    def delta(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    for k in keys:
        events += delta(int(gap * 960)) + bytes([0x90, k, 100])
        events += delta(int(held * 960)) + bytes([0x80, k, 0])
    events += delta(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)


def render(renderer, mid, wav, extra):
    subprocess.run([renderer, "--rate", str(RATE), "--tail", "1", "--set", "style=Natürlich",
                    "--set", "source=Echte Schweine", "--set", "stall=0"] + extra + [mid, wav],
                   check=True, stdout=subprocess.DEVNULL)
    x, sr = sf.read(wav, always_2d=True, dtype="float64")
    assert sr == RATE
    return x.mean(axis=1)


def stretches(x, count):
    """Each note's stretch at the render's rate: from 20 ms before its onset to the next onset."""
    out = []
    for n in range(count):
        onset = GAP + n * (HELD + GAP)
        a, b = int((onset - 0.02) * RATE), int((onset + HELD + GAP - 0.02) * RATE)
        out.append(x[a:b])
    return out


def main(renderer, features_dir, real_dir, work):
    sys.path.insert(0, features_dir)
    import features as F

    problems = []
    os.makedirs(work, exist_ok=True)

    real = [d for f in sorted(glob.glob(os.path.join(real_dir, "*", "*.ogg"))) for d in F.calls(F.load(f))]
    by_class = {c: [d for d in real if F.call_class(d) == c] for c in ("grunt", "squeal")}
    print(f"real calls: {len(by_class['grunt'])} grunts, {len(by_class['squeal'])} squeals")

    # Natural calls over the keys where each call sounds (grunts low, oinks in the middle, squeals high).
    keys = list(range(34, 48, 2)) + list(range(50, 72, 3)) + list(range(74, 96, 3))
    mid, wav = os.path.join(work, "natural.mid"), os.path.join(work, "natural.wav")
    midi_file(mid, keys)
    x = render(renderer, mid, wav, [])
    ours = []
    for key, z in zip(keys, stretches(x, len(keys))):
        found = F.calls(F.to_rate(z, RATE))
        if not found:
            problems.append(f"key {key}: no call")
            continue
        for d in found:
            if not 0.08 <= d["dur"] <= 1.2:
                problems.append(f"key {key}: a call of {d['dur']:.3f} s")
        ours.append(found[0])
    for c in ("grunt", "squeal"):
        mine = [d for d in ours if F.call_class(d) == c]
        if not mine:
            problems.append(f"no natural {c}s")
            continue
        hnr = float(np.median([d["hnr"] for d in mine]))
        cen = float(np.median([d["cen"] for d in mine]))
        p10, p90 = np.percentile([d["cen"] for d in by_class[c]], [10, 90])
        print(f"natural {c}s: {len(mine)}, median HNR {hnr:.2f} dB, median centroid {cen:.0f} Hz "
              f"(real {p10:.0f} to {p90:.0f} Hz)")
        if not -2.0 <= hnr <= 5.0:
            problems.append(f"{c}s: median HNR {hnr:.2f} dB")
        if not p10 <= cen <= p90:
            problems.append(f"{c}s: median centroid {cen:.0f} Hz outside {p10:.0f} to {p90:.0f} Hz")

    # Eight repeats of one key, for each call.
    for key in (40, 60, 84):
        mid, wav = os.path.join(work, f"repeats-{key}.mid"), os.path.join(work, f"repeats-{key}.wav")
        midi_file(mid, [key] * 8)
        notes = stretches(render(renderer, mid, wav, []), 8)
        corr = [F.xcorr_max(a, b) for a, b in zip(notes, notes[1:])]
        env = [F.envelope_diff_db(F.to_rate(a, RATE), F.to_rate(b, RATE)) for a, b in zip(notes, notes[1:])]
        lengths = []
        for z in notes:
            found = F.calls(F.to_rate(z, RATE))
            lengths.append(found[0]["dur"] if found else 0.0)
        cv = float(np.std(lengths, ddof=1) / np.mean(lengths)) if np.mean(lengths) > 0 else 0.0
        print(f"key {key} eight times: correlation median {np.median(corr):.2f}, highest {max(corr):.2f}; "
              f"envelope difference median {np.median(env):.1f} dB; lengths {np.round(lengths, 3).tolist()}, "
              f"variation {cv:.2f}")
        if np.median(corr) > 0.6 or max(corr) > 0.9:
            problems.append(f"key {key}: repeats correlate at {np.median(corr):.2f} (highest {max(corr):.2f})")
        if np.median(env) < 2.0:
            problems.append(f"key {key}: repeats differ by {np.median(env):.1f} dB in envelope")
        if cv < 0.1:
            problems.append(f"key {key}: lengths vary by {cv:.2f}")

    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
