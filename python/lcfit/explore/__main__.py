"""lcexplore INPUT [lcscan's options] [--port N] [--no-browser]"""

import os
import signal
import sys
import threading
import webbrowser

from .. import __version__

HELP = """Usage: lcexplore INPUT [lcscan's options] [--port N] [--no-browser]

lcscan's period search of one light curve, explored in the browser: the periodogram (period or
frequency, linear or log) zooms and pans down to single trials; a click, a minimum from the
list or a typed period fits that period exactly and shows the folded light curve with its
model, residuals, DSP, PE, amplitude and sigma. Keys on the page: left and right step the
period by a fraction of sigma, 2 doubles it, h halves it, a goes to the next alias. The
order, zero points and period range re-run the search; the settings line, the scan table,
the fold (CSV) and lcplot's pictures (PNG, SVG) are written under names given on the page.

The server listens on 127.0.0.1 only and answers only requests that carry the token of the
address it prints. Ctrl-C ends it.

  --port N          the port (default: a free one)
  --no-browser      print the address only; open no browser
  --version, --help

lcscan's options (one INPUT; -o, --scn, --summary, --object-column, --json are not taken):
"""


def _terminated(signum, frame):
    raise KeyboardInterrupt


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    from .. import _explore
    port, browser, rest, i = 0, True, [], 0
    while i < len(argv):
        token = argv[i]
        if token == "--":
            rest += argv[i:]
            break
        if token in ("-h", "--help"):
            sys.stdout.write(HELP + "\n" + _explore.lcscan_help())
            return 0
        if token == "--version":
            print("lcexplore %s" % __version__)
            return 0
        if token == "--no-browser":
            browser = False
        elif token == "--port" or token.startswith("--port="):
            value = token.split("=", 1)[1] if "=" in token else (argv[i + 1] if i + 1 < len(argv) else "")
            i += 0 if "=" in token else 1
            if not value.isdigit() or int(value) > 65535:
                sys.stderr.write("lcexplore: --port takes a port number from 0 to 65535, not %r (lcexplore --help shows the options)\n" % value)
                return 2
            port = int(value)
        else:
            rest.append(token)
        i += 1

    from .server import ExploreServer, serve_until_interrupted
    from .session import Session, UsageError
    try:
        session = Session(rest)
    except UsageError as error:
        sys.stderr.write("lcexplore: %s (lcexplore --help shows the options)\n" % error)
        return 2
    except OSError as error:
        sys.stderr.write("lcexplore: %s\n" % error)
        return 1
    except ValueError as error:
        sys.stderr.write("lcexplore: %s\n" % error)
        return 1
    try:
        server = ExploreServer(session, port=port)
    except OSError as error:
        sys.stderr.write("lcexplore: cannot listen on 127.0.0.1:%d: %s\n" % (port, error.strerror))
        return 1
    # A termination ends the server as Ctrl-C does.
    signal.signal(signal.SIGTERM, _terminated)
    try:
        print("lcexplore: %s" % server.url, flush=True)
        print("lcexplore: Ctrl-C ends it", flush=True)
    except OSError as error:
        sys.stderr.write("lcexplore: cannot write the standard output: %s\n" % error)
        return 1
    if browser and (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY") or sys.platform == "darwin"):
        threading.Thread(target=webbrowser.open, args=(server.url,), daemon=True).start()
    serve_until_interrupted(server)
    sys.stderr.write("lcexplore: ended\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
