"""Pictures with matplotlib, where it is installed: the periodogram and the phased light curve."""


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:  # matplotlib is optional
        raise ImportError("lcfit's pictures need matplotlib (Debian: python3-matplotlib)") from error
    return plt


def periodogram(periods, dsp, ax=None, minima=None, **kwargs):
    """Draw DSP against period.

    Parameters
    ----------
    periods : array-like
        Trial periods, hours.
    dsp : array-like or ScanResult
        The DSP at each period (a `~lcfit.ScanResult` gives its ``dsp``).
    ax : matplotlib.axes.Axes, optional
        The axes to draw on (default: a new figure's).
    minima : list of Minimum, optional
        A SearchResult's minima, each marked by a dotted line at its period.
    **kwargs
        matplotlib's ``plot`` options for the periodogram's line.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on.

    Raises
    ------
    ImportError
        Without matplotlib.
    """
    plt = _pyplot()
    if ax is None:
        ax = plt.figure().add_subplot()
    # A ScanResult unpacks as (dsp, pe): its dsp, not the pair, is the curve.
    dsp = getattr(dsp, "dsp", dsp)
    ax.plot(periods, dsp, lw=0.8, **kwargs)
    for minimum in minima or []:
        ax.axvline(minimum.period_h, color="0.6", lw=0.6, ls=":")
    ax.set_xlabel("period (h)")
    ax.set_ylabel("DSP")
    return ax


def phased(observations, solution, ax=None, cycles=1.1, **kwargs):
    """Draw the observations less their zero points, and the model, against phase.

    An observation at phase p is drawn at p + 1, p + 2, ... too, where those are within
    ``cycles`` (at 1.1, the first tenth of the cycle again, as lcplot draws it); each light curve
    in a colour of its own, with its uncertainties.

    Parameters
    ----------
    observations : Observations
        The observations fitted.
    solution : Solution
        Their fit at one period (`Observations.fit`).
    ax : matplotlib.axes.Axes, optional
        The axes to draw on (default: a new figure's).
    cycles : float, optional
        The phases drawn, from 0 to ``cycles`` (default 1.1).
    **kwargs
        matplotlib's ``errorbar`` options for the observations.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on (magnitudes increase downwards).

    Raises
    ------
    ValueError
        ``cycles`` not above 0.
    ImportError
        Without matplotlib.
    """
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
