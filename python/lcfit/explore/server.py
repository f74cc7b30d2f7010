"""The explorer's web server: 127.0.0.1 only, every request with the session's token, one page
and its scripts from the installed files, and the session's calls behind /api/. No path of a
request is ever read as a file: the files served are a fixed list."""

import hmac
import http.server
import json
import os
import secrets
import threading
import urllib.parse

from . import _paths

_HERE = os.path.dirname(os.path.abspath(__file__))
_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
          ".css": "text/css; charset=utf-8"}
# Everything the page loads, and nothing else, from the page's own origin (the plotting
# library injects its styles).
_POLICY = ("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
           "connect-src 'self'; font-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
MAX_BODY = 1 << 16


def _assets():
    assets = {"/": os.path.join(_HERE, "index.html"), "/explore.js": os.path.join(_HERE, "explore.js"),
              "/explore.css": os.path.join(_HERE, "explore.css")}
    if _paths.PLOTLY_JS:
        assets["/plotly.js"] = _paths.PLOTLY_JS
    return assets


class Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "lcexplore"
    sys_version = ""
    protocol_version = "HTTP/1.1"

    # --- checks made on every request ---------------------------------------------------------
    def _check(self):
        host = self.client_address[0]
        if host != "127.0.0.1":
            raise Refused(403, "only requests from this computer (127.0.0.1)")
        # A page elsewhere that resolves its own name to 127.0.0.1 sends its own Host.
        allowed = {"127.0.0.1:%d" % self.server.server_port, "localhost:%d" % self.server.server_port}
        if self.headers.get("Host", "") not in allowed:
            raise Refused(403, "a request for another host")
        url = urllib.parse.urlsplit(self.path)
        given = urllib.parse.parse_qs(url.query).get("token", [""])[0] or self.headers.get("X-Token", "")
        if not hmac.compare_digest(given.encode("utf-8", "replace"), self.server.token.encode("ascii")):
            raise Refused(403, "no valid token (use the address lcexplore printed)")
        return url.path, urllib.parse.parse_qs(url.query)

    def _send(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Security-Policy", _POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, status, document):
        self._send(status, json.dumps(document, allow_nan=False).encode("utf-8"), "application/json")

    def _refuse(self, status, message):
        self._json(status, {"error": message})

    def log_message(self, format, *args):  # noqa: A002 (the standard library's name)
        if self.server.verbose:
            super().log_message(format, *args)

    # --- requests -----------------------------------------------------------------------------
    def do_GET(self):  # noqa: N802
        try:
            path, query = self._check()
            if path.startswith("/api/"):
                self._json(200, self.server.api_get(path[5:], query))
                return
            asset = _assets().get(path)
            if asset is None:
                raise Refused(404, "no such page")
            with open(asset, "rb") as source:
                body = source.read()
            if path == "/":
                # The page's own scripts are asked for with the token too.
                body = body.replace(b"@TOKEN@", self.server.token.encode("ascii"))
            self._send(200, body, _TYPES.get(os.path.splitext(asset)[1], "application/octet-stream"))
        except Refused as refusal:
            self._refuse(refusal.status, str(refusal))
        except (ValueError, KeyError, TypeError) as error:
            self._refuse(400, str(error))
        except Exception as error:  # a fault of ours: said to the page, and the server goes on
            self._refuse(500, "%s: %s" % (type(error).__name__, error))

    do_HEAD = do_GET

    def do_POST(self):  # noqa: N802
        try:
            path, _ = self._check()
            origin = self.headers.get("Origin")
            if origin is not None and origin not in ("http://%s" % self.headers.get("Host", ""),):
                raise Refused(403, "a request from another page")
            if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
                raise Refused(415, "JSON only")
            length = int(self.headers.get("Content-Length", "0"))
            if length < 0 or length > MAX_BODY:
                raise Refused(413, "request too large")
            body = json.loads(self.rfile.read(length) or b"{}")
            if not path.startswith("/api/") or not isinstance(body, dict):
                raise Refused(404, "no such call")
            self._json(200, self.server.api_post(path[5:], body))
        except Refused as refusal:
            self._refuse(refusal.status, str(refusal))
        except (ValueError, KeyError, TypeError) as error:
            self._refuse(400, str(error))
        except Exception as error:  # a fault of ours: said to the page, and the server goes on
            self._refuse(500, "%s: %s" % (type(error).__name__, error))


class ExploreServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, session, port=0, verbose=False):
        super().__init__(("127.0.0.1", int(port)), Handler)
        self.session = session
        self.token = secrets.token_urlsafe(24)
        self.verbose = verbose

    def close(self):
        """Ends a server that serves on a thread (serve_in_thread): the serving, the search, the socket."""
        self.shutdown()
        self.session.close()
        self.server_close()

    @property
    def url(self):
        return "http://127.0.0.1:%d/?token=%s" % (self.server_port, self.token)

    def api_get(self, call, query):
        session = self.session

        def one(name, default=None):
            values = query.get(name)
            return values[0] if values else default

        if call == "status":
            return session.status()
        if call == "summary":
            session.status()
            return {"summary": session.summary()}
        if call == "periodogram":
            session.status()
            if session.periodogram is None:
                raise Refused(409, "no search has ended yet")
            columns = int(one("columns", "1000"))
            if not 1 <= columns <= 20000:
                raise ValueError("columns: 1 to 20000")
            frequency, log = one("axis", "period") == "frequency", one("log", "0") == "1"
            low, high = float(one("low", "nan")), float(one("high", "nan"))
            view = session.periodogram.view(frequency, log, low, high, columns)
            # The spectral window on the same grid, thinned for the same range and pixels.
            if session.window is not None:
                view["window"] = session.window.view(frequency, log, low, high, columns)
            return view
        if call == "fold":
            session.status()
            if session.searched is None:
                raise Refused(409, "no search has ended yet")
            return session.fold(float(one("period", "nan")))
        raise Refused(404, "no such call")

    def api_post(self, call, body):
        session = self.session
        if call == "search":
            order = body.get("order")
            session.start(order=None if order in (None, "") else int(order), zero_points=body.get("zero_points") or None,
                          periods=body.get("periods") or None,
                          window=None if body.get("window") is None else bool(body.get("window")))
            return session.status()
        if call == "stop":
            session.stop()
            return session.status()
        if call == "export":
            session.status()
            if session.result is None:
                raise Refused(409, "no search has ended yet")
            view = body.get("view")
            written = session.export(str(body.get("what")), body.get("name"), period_h=body.get("period_h"),
                                     replace=bool(body.get("replace")), frequency=bool(body.get("frequency")),
                                     log=bool(body.get("log")), view=view)
            return {"written": written}
        raise Refused(404, "no such call")


def serve_in_thread(server):
    thread = threading.Thread(target=server.serve_forever, name="lcexplore server", daemon=True)
    thread.start()
    return thread


def serve_until_interrupted(server):
    """Serves until Ctrl-C; then stops the session's search and closes the socket."""
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.session.close()
        server.server_close()
