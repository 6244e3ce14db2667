#!/usr/bin/python3
"""The pitch centre of a pig call: where its strongest partial lies, most of the time.

Real calls are mostly unvoiced (a pitch tracker finds no fundamental in most of their frames), yet each has a
band that stands out and that the ear follows as the call's pitch: for a grunt usually one of the low partials of
its pulse train, for a squeal its main band. The centre is that band's frequency, taken robustly: the sound mixed to
mono and resampled to features.RATE (11025 Hz), as every measure in features.py is; 512-sample Hann frames (46 ms),
10 ms apart, zero-padded to 4096 points; in each frame whose power over 100-4000 Hz lies within 20 dB of the
loudest frame's, the frequency of the strongest bin within 100-4000 Hz; the median of those frequencies.

This is how the instrument's recordings were tuned from the start (the grunt recording's source has its strongest
partial at 285 Hz), and what the natural style's takes give as their rootHz.

  pitch_centre.py FILE ...    one line per file: its name, length (s), rate (Hz) and pitch centre (Hz)
"""
import sys

import numpy as np
import soundfile as sf

import features

LOW_HZ, HIGH_HZ = 100.0, 4000.0
FRAME, PAD = 512, 4096
LOUD_DB = 20.0


def pitch_centre(x):
    """The pitch centre (Hz) of x, mono at features.RATE."""
    hop = int(round(0.01 * features.RATE))
    if len(x) < FRAME:
        x = np.pad(x, (0, FRAME - len(x)))
    window = np.hanning(FRAME)
    frames = np.array([x[i:i + FRAME] * window for i in range(0, len(x) - FRAME + 1, hop)])
    power = np.abs(np.fft.rfft(frames, PAD, axis=1)) ** 2
    f = np.fft.rfftfreq(PAD, 1.0 / features.RATE)
    band = (f >= LOW_HZ) & (f <= HIGH_HZ)
    energy = power[:, band].sum(axis=1)
    loud = energy >= energy.max() * 10 ** (-LOUD_DB / 10)
    peaks = f[band][np.argmax(power[loud][:, band], axis=1)]
    return float(np.median(peaks))


def main(argv):
    if not argv:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    for path in argv:
        info = sf.info(path)
        print(f"{path}\t{info.frames / info.samplerate:.3f}\t{info.samplerate}\t{pitch_centre(features.load(path)):.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
