#!/usr/bin/python3
# The project's own measuring script for pig calls, as the project's shared measuring tool (pigcalls) has it,
# unchanged but for this note; the development recordings it was first run on are in tests/fixtures/real-pigs/.
# Part of Borstenspiel: GPL-3.0-or-later, as the rest of it.
"""Pig-call features: segments a sound into calls and measures each call.

Every measure is taken after the sound is mixed to mono and resampled to RATE (11025 Hz, the lowest rate among
the real recordings), so a render at 48 kHz and a game recording at 11 kHz are measured on the same band.

  PROGRAM FILE ...            one row per call (tab-separated, header first)
  PROGRAM --summary FILE ...  per class: median and 10/25/75/90th percentiles of each feature

Segmentation (segment): 10 ms frames louder than max(peak - 35 dB, min(noise + 10 dB, peak - 20 dB), -100 dBFS),
noise being the 10th percentile of the frame levels; runs less than 60 ms apart are one call; calls shorter than
60 ms are dropped. Class: grunt when the call's centroid is below 1200 Hz, else squeal.

Per call:
  dur     length of the call (s)
  cen     spectral centroid, 50-5000 Hz, of the call's Welch power spectrum (1024-point Hann, half overlap) (Hz)
  flat    spectral flatness, 100-5000 Hz: geometric over arithmetic mean of the Welch power spectrum (512-point)
  hnr     harmonic-to-noise ratio (dB): per 40 ms Hann frame (10 ms hop) the autocorrelation, normalised and
          divided by the window's own (Boersma 1993); its highest local peak r at lags of 0.4-16.7 ms (a period of
          2500-60 Hz) gives 10 log10(r / (1 - r)), r clipped to 1e-4..0.9999 (-40..40 dB); the median over the
          frames within 20 dB of the loudest
  am      envelope-modulation index: the call band-passed 300-5000 Hz, its Hilbert envelope low-passed at 200 Hz;
          the RMS of the envelope's 20-150 Hz fluctuation (Welch, 2048 points or the call) over its mean
  f0      median fundamental (Hz) over the frames of aubio's yin (1024-sample window, 128 hop, tolerance 0.2) whose
          confidence is >= 0.8 and whose estimate lies in 40-4000 Hz; nan when fewer than 3 frames qualify
  voiced  the share of the call's pitch frames that qualify
  timbre  20 log-mel bands, 60-5000 Hz (512-point Hann frames, 128 hop): in each frame within 30 dB of the call's
          loudest, every band floored 40 dB below the frame's loudest band and the frame's mean band level taken
          off; the mean over the frames (20 values, dB): the call's spectral shape, whatever its level
"""
import sys
from math import gcd

import numpy as np
import soundfile as sf
from scipy.signal import welch, resample_poly, butter, sosfiltfilt, hilbert

RATE = 11025
CLASS_SPLIT_HZ = 1200.0
NBANDS = 20
FEATURES = ("dur", "cen", "flat", "hnr", "am", "f0", "voiced")
SILENCE_DB = -100.0


def load(path):
    """A sound file (anything libsndfile reads: WAV, Ogg Vorbis, FLAC) as mono float64 at RATE."""
    x, sr = sf.read(path, always_2d=True, dtype="float64")
    return to_rate(x.mean(axis=1), sr)


def to_rate(x, sr, target=RATE):
    x = np.asarray(x, dtype=np.float64)
    if sr == target:
        return x
    g = gcd(int(sr), int(target))
    return resample_poly(x, target // g, int(sr) // g)


def frame_db(x, hop):
    m = len(x) // hop
    r = np.sqrt(np.mean(x[:m * hop].reshape(m, hop) ** 2, axis=1) + 1e-20)
    return 20 * np.log10(r)


def segment(x, rel_db=-35.0, floor_db=10.0, cap_db=-20.0, gap=0.06, min_len=0.06):
    """The calls in x (mono, RATE) as (start, end) sample pairs."""
    hop = int(round(0.01 * RATE))
    db = frame_db(x, hop)
    if len(db) == 0:
        return []
    pk = db.max()
    thr = max(pk + rel_db, min(np.percentile(db, 10) + floor_db, pk + cap_db), SILENCE_DB)
    on = np.concatenate([[False], db > thr, [False]])
    edges = np.flatnonzero(on[1:] != on[:-1])
    runs = [[a, b] for a, b in zip(edges[::2], edges[1::2])]
    merged = []
    for r in runs:
        if merged and (r[0] - merged[-1][1]) * hop < gap * RATE:
            merged[-1][1] = r[1]
        else:
            merged.append(r)
    return [(a * hop, b * hop) for a, b in merged if (b - a) * hop >= min_len * RATE - 1e-9]


def _psd(z, nper):
    if len(z) < nper:
        z = np.pad(z, (0, nper - len(z)))
    return welch(z, RATE, nperseg=nper)


def centroid(z):
    f, p = _psd(z, 1024)
    m = (f >= 50) & (f <= 5000)
    return float(np.sum(f[m] * p[m]) / (np.sum(p[m]) + 1e-30))


def flatness(z):
    f, p = _psd(z, 512)
    m = (f >= 100) & (f <= 5000)
    pm = p[m] + 1e-20
    return float(np.exp(np.mean(np.log(pm))) / np.mean(pm))


def hnr(z, fmin=60.0, fmax=2500.0, win=0.04, hop=0.01):
    n, h = int(win * RATE), int(hop * RATE)
    if len(z) < n:
        z = np.pad(z, (0, n - len(z)))
    w = np.hanning(n)
    rw = np.correlate(w, w, "full")[n - 1:]
    rw = np.maximum(rw / rw[0], 1e-3)
    lmin, lmax = int(RATE / fmax), min(int(RATE / fmin), n // 2)
    vals, ens = [], []
    for i in range(0, len(z) - n + 1, h):
        fr = (z[i:i + n] - z[i:i + n].mean()) * w
        e = float(np.sum(fr * fr))
        if e <= 0:
            continue
        r = np.fft.irfft(np.abs(np.fft.rfft(fr, 2 * n)) ** 2)[:n]
        r = r / r[0] / rw
        s = r[lmin - 1:lmax + 2]
        k = np.flatnonzero((s[1:-1] > s[:-2]) & (s[1:-1] >= s[2:])) + 1
        if len(k):
            a, b, c = s[k - 1], s[k], s[k + 1]
            d = a - 2 * b + c
            top = np.where(d < 0, b - 0.125 * (a - c) ** 2 / np.where(d < 0, d, -1), b)
            rm = float(top.max())
        else:
            rm = 0.0
        rm = min(max(rm, 1e-4), 0.9999)
        vals.append(10 * np.log10(rm / (1 - rm)))
        ens.append(e)
    if not vals:
        return float("nan")
    vals, ens = np.array(vals), np.array(ens)
    return float(np.median(vals[ens >= ens.max() * 0.01]))


def am_index(z):
    if len(z) < 64:
        return float("nan")
    pad = np.pad(z, (256, 256))
    y = sosfiltfilt(butter(4, [300, 5000], "bandpass", fs=RATE, output="sos"), pad)
    e = sosfiltfilt(butter(4, 200, "low", fs=RATE, output="sos"), np.abs(hilbert(y)))[256:-256]
    f, p = welch(e - e.mean(), RATE, nperseg=min(len(e), 2048))
    m = (f >= 20) & (f <= 150)
    return float(np.sqrt(p[m].sum() * (f[1] - f[0])) / (abs(e.mean()) + 1e-20))


def pitch(z, conf=0.8, fmin=40.0, fmax=4000.0):
    """(median f0 in Hz or nan, voiced share) by aubio's yin."""
    import aubio
    buf, hop = 1024, 128
    p = aubio.pitch("yin", buf, hop, RATE)
    p.set_unit("Hz")
    p.set_silence(-100)
    p.set_tolerance(0.2)
    zz = np.concatenate([z, np.zeros(buf)]).astype(np.float32)
    f0s, n = [], 0
    for i in range(0, len(z), hop):
        f = float(p(zz[i:i + hop].copy())[0])
        n += 1
        if p.get_confidence() >= conf and fmin < f < fmax:
            f0s.append(f)
    f0 = float(np.median(f0s)) if len(f0s) >= 3 else float("nan")
    return f0, len(f0s) / max(1, n)


def _mel(f):
    return 2595 * np.log10(1 + f / 700.0)


def _mel_bank(nfft=512, lo=60.0, hi=5000.0, nb=NBANDS):
    f = np.fft.rfftfreq(nfft, 1.0 / RATE)
    edges = 700 * (10 ** (np.linspace(_mel(lo), _mel(hi), nb + 2) / 2595) - 1)
    bank = np.zeros((nb, len(f)))
    for b in range(nb):
        a, c, d = edges[b], edges[b + 1], edges[b + 2]
        bank[b] = np.clip(np.minimum((f - a) / (c - a), (d - f) / (d - c)), 0, None)
    return bank


_BANK = _mel_bank()


def timbre(z, nfft=512, hop=128, floor_db=40.0):
    if len(z) < nfft:
        z = np.pad(z, (0, nfft - len(z)))
    w = np.hanning(nfft)
    fr = np.array([z[i:i + nfft] * w for i in range(0, len(z) - nfft + 1, hop)])
    pw = np.abs(np.fft.rfft(fr, axis=1)) ** 2
    L = 10 * np.log10(pw @ _BANK.T + 1e-20)
    L = np.maximum(L, L.max(axis=1, keepdims=True) - floor_db)
    tot = 10 * np.log10(pw.sum(axis=1) + 1e-20)
    L = L[tot >= tot.max() - 30]
    L = L - L.mean(axis=1, keepdims=True)
    return L.mean(axis=0)


def measure(z):
    """All features of one call (mono, RATE) as a dict."""
    f0, voiced = pitch(z)
    return dict(dur=len(z) / RATE, cen=centroid(z), flat=flatness(z), hnr=hnr(z), am=am_index(z),
                f0=f0, voiced=voiced, timbre=timbre(z))


def calls(x, offset=0.0):
    """Segments x (mono, RATE) and measures every call; each dict also has start and end (s, plus offset)."""
    out = []
    for a, b in segment(x):
        d = measure(x[a:b])
        d["start"], d["end"] = offset + a / RATE, offset + b / RATE
        out.append(d)
    return out


def call_class(d):
    return "grunt" if d["cen"] < CLASS_SPLIT_HZ else "squeal"


# ---- comparing calls -------------------------------------------------------------------------------------------

def harmonicity(hnr_db):
    """HNR as the harmonic share of the power, h / (1 + h) with h = 10^(HNR/10): 0 for noise, 0.5 at 0 dB and near
    1 for every clean tone (15 dB and 40 dB differ by 0.03, where in dB they would swamp every other feature)."""
    h = 10 ** (hnr_db / 10.0)
    return h / (1 + h)


def nn_vector(d):
    """What the nearest-neighbour test compares: the 20 timbre bands, harmonicity, flatness and log2 centroid."""
    return np.concatenate([d["timbre"], [harmonicity(d["hnr"]), d["flat"], np.log2(d["cen"])]])


class Standardiser:
    """Standardises nn_vectors by a reference set's means and standard deviations, then weighs the 20 timbre bands
    together as much as the three scalars together (each band by sqrt(0.5/20), each scalar by sqrt(0.5/3)), so that
    neither group swamps the other in a Euclidean distance."""

    def __init__(self, vectors):
        v = np.array(vectors)
        self.mu, self.sd = v.mean(axis=0), v.std(axis=0) + 1e-9
        n = v.shape[1] - 3
        self.w = np.concatenate([np.full(n, np.sqrt(0.5 / n)), np.full(3, np.sqrt(0.5 / 3))])

    def __call__(self, v):
        return self.w * (np.asarray(v) - self.mu) / self.sd


def nearest(q, pool):
    """(index of pool's row nearest to q, Euclidean distance)."""
    d = np.sum((np.asarray(pool) - q) ** 2, axis=1)
    return int(np.argmin(d)), float(np.sqrt(d.min()))


def xcorr_max(a, b):
    """Largest normalised cross-correlation of two sounds over all lags (1 = the same sound, anywhere in time)."""
    a, b = a - a.mean(), b - b.mean()
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    c = np.fft.irfft(np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n)), n)
    return float(np.max(np.abs(c)) / np.sqrt(np.sum(a * a) * np.sum(b * b) + 1e-30))


def envelope_db(z, lo=80.0, hi=5000.0, per_oct=6):
    """Sixth-octave band levels (dB) of z's Welch power spectrum (1024 points, 3/4 overlap), 80-5000 Hz."""
    if len(z) < 1024:
        z = np.pad(z, (0, 1024 - len(z)))
    f, p = welch(z, RATE, nperseg=1024, noverlap=768)
    e = lo * 2 ** (np.arange(int(np.floor(np.log2(hi / lo) * per_oct)) + 1) / per_oct)
    return np.array([10 * np.log10(p[(f >= a) & (f < b)].mean() + 1e-20) for a, b in zip(e[:-1], e[1:])])


def envelope_diff_db(a, b):
    """RMS difference of two sounds' band levels after taking off their mean difference (level-normalised)."""
    d = envelope_db(a) - envelope_db(b)
    return float(np.sqrt(np.mean((d - d.mean()) ** 2)))


# ---- command line ----------------------------------------------------------------------------------------------

HEADER = "file\tcall\tstart\tend\tclass\tdur\tcen\tflat\thnr\tam\tf0\tvoiced"


def row(name, k, d):
    return (f"{name}\t{k}\t{d['start']:.3f}\t{d['end']:.3f}\t{call_class(d)}\t{d['dur']:.3f}\t{d['cen']:.0f}\t"
            f"{d['flat']:.3f}\t{d['hnr']:.2f}\t{d['am']:.3f}\t{d['f0']:.0f}\t{d['voiced']:.2f}")


def percentiles(v):
    v = np.asarray(v, dtype=float)
    v = v[~np.isnan(v)]
    return (len(v),) + (tuple(np.percentile(v, [10, 25, 50, 75, 90])) if len(v) else (np.nan,) * 5)


def summary(rows):
    out = []
    for cls in ("grunt", "squeal"):
        group = [d for d in rows if call_class(d) == cls]
        out.append(f"{cls}: {len(group)} calls")
        for k in FEATURES:
            n, p10, p25, p50, p75, p90 = percentiles([d[k] for d in group])
            out.append(f"  {k:7s} median {p50:9.3f}   p10 {p10:9.3f}  p25 {p25:9.3f}  p75 {p75:9.3f}  p90 {p90:9.3f}"
                       f"   (n {n})")
    return "\n".join(out)


def main(argv):
    summ = "--summary" in argv
    files = [a for a in argv if a != "--summary"]
    if not files or any(a.startswith("-") for a in files):
        import os
        print(__doc__.split("\n\n")[2].replace("PROGRAM", os.path.basename(sys.argv[0])), file=sys.stderr)
        return 2
    rows = []
    if not summ:
        print(HEADER)
    for path in files:
        for k, d in enumerate(calls(load(path))):
            rows.append(d)
            if not summ:
                print(row(path, k, d))
    if summ:
        print(summary(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
