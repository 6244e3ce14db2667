#!/usr/bin/python3
"""Natural calls measured as real pig calls are: the renderer plays whole calls in the natural style from either
source, and each call is cut, segmented and measured with the pig-call features (tools/pigcalls/features.py) beside
the real recordings of the development set.

  natural_calls.py RENDERER FEATURES_DIR REAL_DIR WORK_DIR

Fails (exit 1) naming every figure out of its bounds:
- natural recorded calls: per class, a median harmonic-to-noise ratio of -2 to 5 dB (real calls: about 0 to 4)
  and a median centroid within the real class's 10th to 90th percentile;
- natural synthetic calls: per class, a median harmonic-to-noise ratio, centroid and flatness within the real
  class's 10th to 90th percentile, grunts an envelope modulation of at least the real grunts' 25th percentile; the
  nearest neighbour of at least 75 % of them (by the features' nn_vector, standardised on the real calls) is a real
  call, among the real calls and the tuned synthetic pig's calls at the same keys; grunts pulse at the rate of the
  key's pitch and squeals have their pitch centre at it, within a semitone, in equal temperament and in a
  24-tone scale; while the pig breathes ("Atem" 60 %), a note held 2 s is a bout of calls;
- from both sources, every call of a note held 2 s lasts 0.08 to 1.2 s; eight repeats of one key: successive notes
  correlate at a median of at most 0.6 and never above 0.9, differ by a median of at least 2 dB in spectral
  envelope, and their calls' lengths vary (coefficient of variation at least 0.1).
"""
import glob
import os
import struct
import subprocess
import sys

import numpy as np
import soundfile as sf
from scipy.signal import butter, hilbert, sosfiltfilt, welch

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


RECORDED, SYNTHETIC = "Echte Schweine", "Synthese"


def render(renderer, mid, wav, extra, source=RECORDED, style="Natürlich"):
    subprocess.run([renderer, "--rate", str(RATE), "--tail", "1", "--set", "style=" + style,
                    "--set", "source=" + source, "--set", "stall=0"] + extra + [mid, wav],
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


def pulse_rate(z, F):
    """The rate a call pulses at (Hz): the strongest line of its Hilbert envelope (300-5000 Hz band) in 40-400 Hz."""
    sos = butter(4, [300, 5000], "bandpass", fs=F.RATE, output="sos")
    e = np.abs(hilbert(sosfiltfilt(sos, z)))
    f, p = welch(e - e.mean(), F.RATE, nperseg=min(len(e), 4096))
    band = (f >= 40) & (f <= 400)
    return float(f[band][np.argmax(p[band])])


def semitones_off(measured, hz):
    return abs(12 * np.log2(measured / hz))


# Natural calls over the keys where each call sounds (grunts low, oinks in the middle, squeals high).
KEYS = list(range(34, 48, 2)) + list(range(50, 72, 3)) + list(range(74, 96, 3))


def natural_calls(renderer, work, source, F, problems, extra=(), name="natural", bouts=False):
    """The first call of every key's note, the key's number with it; every call's length checked (in bouts, all
    but a note's last, which the key's release may cut short)."""
    mid, wav = os.path.join(work, f"{name}.mid"), os.path.join(work, f"{name}.wav")
    midi_file(mid, KEYS)
    x = render(renderer, mid, wav, list(extra), source)
    ours = []
    for key, z in zip(KEYS, stretches(x, len(KEYS))):
        found = F.calls(F.to_rate(z, RATE))
        if not found:
            problems.append(f"{source}, key {key}: no call")
            continue
        if bouts and len(found) < 2:
            problems.append(f"{source}, key {key}: {len(found)} call while the pig breathes")
        for d in found[:-1] if bouts else found:
            if not 0.08 <= d["dur"] <= 1.2:
                problems.append(f"{source}, key {key}: a call of {d['dur']:.3f} s")
        ours.append((key, found[0]))
    return ours


def check_classes(ours, by_class, source, F, problems):
    for c in ("grunt", "squeal"):
        mine = [d for _, d in ours if F.call_class(d) == c]
        if not mine:
            problems.append(f"{source}: no natural {c}s")
            continue
        real = by_class[c]
        medians = {k: float(np.median([d[k] for d in mine])) for k in ("hnr", "cen", "flat", "am")}
        ranges = {k: np.percentile([d[k] for d in real], [10, 90]) for k in ("hnr", "cen", "flat")}
        print(f"{source}, natural {c}s: {len(mine)}, median HNR {medians['hnr']:.2f} dB, centroid "
              f"{medians['cen']:.0f} Hz, flatness {medians['flat']:.3f}, AM {medians['am']:.2f}; real p10-p90: "
              + ", ".join(f"{k} {a:.3g} to {b:.3g}" for k, (a, b) in ranges.items()))
        if source == RECORDED:
            bounds = {"hnr": (-2.0, 5.0), "cen": ranges["cen"]}
        else:
            bounds = dict(ranges)
        for k, (a, b) in bounds.items():
            if not a <= medians[k] <= b:
                problems.append(f"{source}, {c}s: median {k} {medians[k]:.3g} outside {a:.3g} to {b:.3g}")
        if source == SYNTHETIC and c == "grunt":
            floor = float(np.percentile([d["am"] for d in real], 25))
            if medians["am"] < floor:
                problems.append(f"{source}, grunts: median envelope modulation {medians['am']:.2f} under {floor:.2f}")


def check_nearest(ours, real, tuned, F, problems):
    """Each natural synthetic call's nearest neighbour among the real calls and the tuned calls at the same keys."""
    standardise = F.Standardiser([F.nn_vector(d) for d in real])
    pool = [standardise(F.nn_vector(d)) for d in real + tuned]
    hits = sum(1 for _, d in ours if F.nearest(standardise(F.nn_vector(d)), pool)[0] < len(real))
    share = hits / len(ours)
    print(f"natural synthetic calls nearest to a real one: {hits} of {len(ours)} ({100 * share:.0f} %)")
    if share < 0.75:
        problems.append(f"only {100 * share:.0f} % of natural synthetic calls are nearest to a real call")


def check_pitch(renderer, work, F, problems):
    """Grunts pulse at their key's pitch, squeals centre on it: in equal temperament and in 24 equal steps."""
    import pitch_centre
    scale = os.path.join(work, "24.scl")
    with open(scale, "w") as f:
        f.write("24 equal steps to the octave\n24\n" + "".join(f"{50.0 * k:.1f}\n" for k in range(1, 25)))
    for tuning, hz_of in (([], lambda k: 440.0 * 2 ** ((k - 69) / 12)),
                          (["--tuning", scale], lambda k: 261.6256 * 2 ** ((k - 60) / 24))):
        for call, keys, measure in (("Grunzen", (34, 42, 52), pulse_rate),
                                    ("Quieken", (74, 86, 96), lambda z, F: pitch_centre.pitch_centre(z))):
            mid, wav = os.path.join(work, "pitch.mid"), os.path.join(work, "pitch.wav")
            notes = [k for k in keys for _ in range(4)]
            midi_file(mid, notes, held=1.0, gap=0.3)
            x = render(renderer, mid, wav, ["--set", "call=" + call] + tuning, SYNTHETIC)
            for i, key in enumerate(keys):
                found = [measure(F.to_rate(x[int((0.3 + n * 1.3) * RATE):int((1.5 + n * 1.3) * RATE)], RATE), F)
                         for n in range(4 * i, 4 * i + 4)]
                heard = float(np.median(found))
                off = semitones_off(heard, hz_of(key))
                label = "24 steps" if tuning else "equal temperament"
                print(f"{call} at key {key}, {label}: {heard:.0f} Hz for {hz_of(key):.0f} Hz ({off:.2f} semitones)")
                if off > 1.0:
                    problems.append(f"{call} at key {key}, {label}: {heard:.0f} Hz, not {hz_of(key):.0f} Hz")


def check_repeats(renderer, work, source, F, problems):
    for key in (40, 60, 84):
        mid, wav = os.path.join(work, f"repeats-{key}.mid"), os.path.join(work, f"repeats-{key}.wav")
        midi_file(mid, [key] * 8)
        notes = stretches(render(renderer, mid, wav, [], source), 8)
        corr = [F.xcorr_max(a, b) for a, b in zip(notes, notes[1:])]
        env = [F.envelope_diff_db(F.to_rate(a, RATE), F.to_rate(b, RATE)) for a, b in zip(notes, notes[1:])]
        lengths = []
        for z in notes:
            found = F.calls(F.to_rate(z, RATE))
            lengths.append(found[0]["dur"] if found else 0.0)
        cv = float(np.std(lengths, ddof=1) / np.mean(lengths)) if np.mean(lengths) > 0 else 0.0
        print(f"{source}, key {key} eight times: correlation median {np.median(corr):.2f}, highest {max(corr):.2f}; "
              f"envelope difference median {np.median(env):.1f} dB; lengths {np.round(lengths, 3).tolist()}, "
              f"variation {cv:.2f}")
        if np.median(corr) > 0.6 or max(corr) > 0.9:
            problems.append(f"{source}, key {key}: repeats correlate at {np.median(corr):.2f} "
                            f"(highest {max(corr):.2f})")
        if np.median(env) < 2.0:
            problems.append(f"{source}, key {key}: repeats differ by {np.median(env):.1f} dB in envelope")
        if cv < 0.1:
            problems.append(f"{source}, key {key}: lengths vary by {cv:.2f}")


def main(renderer, features_dir, real_dir, work):
    sys.path.insert(0, features_dir)
    import features as F

    problems = []
    os.makedirs(work, exist_ok=True)

    real = [d for f in sorted(glob.glob(os.path.join(real_dir, "*", "*.ogg"))) for d in F.calls(F.load(f))]
    by_class = {c: [d for d in real if F.call_class(d) == c] for c in ("grunt", "squeal")}
    print(f"real calls: {len(by_class['grunt'])} grunts, {len(by_class['squeal'])} squeals")

    for source in (RECORDED, SYNTHETIC):
        ours = natural_calls(renderer, work, source, F, problems)
        check_classes(ours, by_class, source, F, problems)
        check_repeats(renderer, work, source, F, problems)
        if source == SYNTHETIC:
            mid, wav = os.path.join(work, "tuned.mid"), os.path.join(work, "tuned.wav")
            midi_file(mid, KEYS)
            x = render(renderer, mid, wav, [], SYNTHETIC, "Gestimmt")
            tuned = [found[0] for z in stretches(x, len(KEYS)) for found in [F.calls(F.to_rate(z, RATE))] if found]
            check_nearest(ours, real, tuned, F, problems)
            check_pitch(renderer, work, F, problems)
            natural_calls(renderer, work, source, F, problems, ["--set", "breath=0.6"], "bouts", bouts=True)

    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
