"""lcexplore: lcscan's search of one light curve in the browser. The periodogram zooms down to
single trials; a click fits that period exactly and shows the phased light curve.

From the command line: ``lcexplore STAR.V [lcscan's options]`` (or ``python3 -m lcfit.explore``);
from Python: ``obs.explore("--periods", "2:20")``.
"""

from .session import Session, UsageError  # noqa: F401


def explore(observations, *arguments, port=0, browser=True, block=True, out=None):
    """Serves the explorer for ``observations`` (an lcfit.Observations) searched with lcscan's
    ``arguments`` ("--periods", "2:20", "--order", "3", ...). Prints the address. With
    ``block`` (the default) it serves until Ctrl-C; otherwise it returns the server (its ``url``;
    ``close()`` ends it)."""
    import sys
    import webbrowser

    from .server import ExploreServer, serve_in_thread, serve_until_interrupted
    from .. import _option_pairs

    name = observations.source or observations.name or "arrays"
    reading = []
    for option, value in _option_pairs(getattr(observations, "_import_options", {}) or {}):
        reading += ["--" + option] + ([value] if value else [])
    session = Session(list(arguments) + ["--", name], observations=observations, picture_reading=reading)
    server = ExploreServer(session, port=port)
    out = out or sys.stdout
    print("lcexplore: %s" % server.url, file=out, flush=True)
    if browser:
        webbrowser.open(server.url)
    if not block:
        serve_in_thread(server)
        return server
    serve_until_interrupted(server)
    return None
