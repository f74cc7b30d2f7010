"""Pictures with matplotlib, where it is installed: the periodogram and the phased light curve."""


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:  # matplotlib is optional
        raise ImportError("lcfit's pictures need matplotlib (Debian: python3-matplotlib)") from error
    return plt


def periodogram(periods, dsp, ax=None, minima=None, **kwargs):
    """DSP against period (hours); ``minima``: a SearchResult's minima to mark."""
    plt = _pyplot()
    if ax is None:
        ax = plt.figure().add_subplot()
    ax.plot(periods, dsp, lw=0.8, **kwargs)
    for minimum in minima or []:
        ax.axvline(minimum.period_h, color="0.6", lw=0.6, ls=":")
    ax.set_xlabel("period (h)")
    ax.set_ylabel("DSP")
    return ax


def phased(observations, solution, ax=None, cycles=1.1, **kwargs):
    """The observations less their zero points against phase from 0 to ``cycles``, with the
    fitted model over the same phases: an observation at phase p is drawn at p + 1, p + 2, ...
    too, where those are within ``cycles`` (at 1.1, the first tenth of the cycle again, as lcplot
    draws it)."""
    import numpy as np
    plt = _pyplot()
    if ax is None:
        ax = plt.figure().add_subplot()
    if not cycles > 0:
        raise ValueError("cycles must be above 0, not %r" % (cycles,))
    relative = observations.mag - solution.zero_points[observations.curve]
    for curve in range(observations.light_curves):
        chosen = observations.curve == curve
        phase, mag, err = solution.phase[chosen], relative[chosen], observations.err[chosen]
        repeats = [phase + k <= cycles for k in range(int(np.ceil(cycles)))]
        ax.errorbar(np.concatenate([phase[keep] + k for k, keep in enumerate(repeats)]),
                    np.concatenate([mag[keep] for keep in repeats]),
                    yerr=np.concatenate([err[keep] for keep in repeats]), fmt=".", ms=3,
                    label=observations.labels[curve] or "light curve %d" % (curve + 1), **kwargs)
    phase = np.linspace(0.0, cycles, 221)
    ax.plot(phase, solution.model(phase), color="k", lw=1)
    ax.invert_yaxis()
    ax.set_xlabel("phase (P = %.8g h)" % solution.period_h)
    ax.set_ylabel("magnitude - zero point")
    return ax
