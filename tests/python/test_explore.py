"""lcexplore in a real browser (Debian's chromium through chromium-driver and Selenium): the real
lcexplore program serves a real star; its numbers are checked against the real lcscan's."""

import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

import numpy as np
import pytest

from conftest import BUILD_DIR, REALDATA, binary, run

# python3-selenium, chromium and chromium-driver: tools/ensure-deps.sh test installs them.
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ARTEFACTS = BUILD_DIR / "test-artefacts" / "explore"
STAR = REALDATA / "CEP0227.V"
# Over a million trials: the periodogram the page zooms in.
SEARCH = ["--periods", "2:300"]


class Explorer:
    """The real lcexplore, started in a folder of its own; its address read from its output."""

    def __init__(self, folder, arguments):
        self.folder = folder
        self.process = subprocess.Popen([binary("lcexplore"), *arguments, "--no-browser"], cwd=folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"(http://127\.0\.0\.1:(\d+))/\?token=(\S+)", line)
        if not found:
            self.process.kill()
            raise AssertionError("lcexplore printed no address: %r %s" % (line, self.process.stderr.read()))
        self.url, self.base, self.port, self.token = found.group(0), found.group(1), int(found.group(2)), found.group(3)

    def get(self, path, token=True, headers=None):
        joiner = "&" if "?" in path else "?"
        url = self.base + path + (joiner + "token=" + self.token if token else "")
        request = urllib.request.Request(url, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return response.status, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def api(self, call):
        status, body = self.get("/api/" + call)
        assert status == 200, body
        return json.loads(body)

    def wait_searched(self):
        while self.api("status")["state"] == "running":
            time.sleep(0.1)

    def end(self):
        """Ctrl-C: the server ends cleanly (exit 0)."""
        self.process.send_signal(signal.SIGINT)
        out, err = self.process.communicate(timeout=60)
        return self.process.returncode, err


@pytest.fixture(scope="module")
def lcscan_json():
    """lcscan's own result for the star, order 4 and 3."""
    found = {}
    # The page's second search: another order, zero points and range.
    for order, options in (("4", SEARCH), ("3", ["--zero-points", "one", "--periods", "2:150"])):
        with tempfile.TemporaryDirectory() as folder:
            # Every trial an exact fit, as the page's periodogram (the screened scan's minima are
            # the same to the bit; its table holds screened values between them).
            done = run([binary("lcscan"), str(STAR), *options, "--order", order, "--json", "--exact-scan", "-o",
                        str(Path(folder) / "scan.csv")])
            assert done.returncode == 0, done.stderr
            found[order] = json.loads(done.stdout)
            found[order + "-table"] = (Path(folder) / "scan.csv").read_text()
    return found


@pytest.fixture(scope="module")
def explorer(tmp_path_factory):
    folder = tmp_path_factory.mktemp("explore")
    server = Explorer(folder, [str(STAR), *SEARCH])
    yield server
    status, err = server.end()
    assert status == 0, err
    assert "ended" in err


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.TemporaryDirectory(prefix="lcexplore-chromium-")
    for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + profile.name, "--window-size=1600,1000"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if not Path("/usr/bin/chromium").exists() or not Path("/usr/bin/chromedriver").exists():
        pytest.fail("chromium and chromium-driver are needed (tools/ensure-deps.sh test installs them)")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(60)
    return driver, profile


@pytest.fixture(scope="module")
def browser():
    driver, profile = start_browser()
    yield driver
    driver.quit()
    profile.cleanup()


def wait_for(driver, script, timeout=120):
    """Waits until the page's script gives a true value, and returns it."""
    end = time.monotonic() + timeout
    while True:
        value = driver.execute_script(script)
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("the page never gave %s; message: %s" % (script, driver.find_element(By.ID, "message").text))
        time.sleep(0.1)


def screenshot(driver, name):
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    driver.save_screenshot(str(ARTEFACTS / name))


def fold_serial(driver):
    return driver.execute_script("return window.lcexplore.state.foldSerial")


def same_float32(a, b):
    return np.float32(a) == np.float32(b)


@pytest.fixture(scope="module")
def page(explorer, browser):
    browser.get(explorer.url)
    wait_for(browser, "return window.lcexplore && window.lcexplore.state.foldSerial >= 1")
    return browser


def test_page_marks_lcscans_best_minimum_and_folds_it(page, lcscan_json):
    expected = lcscan_json["4"]["minima"]
    screenshot(page, "loaded.png")
    best = page.execute_script(
        "return document.getElementById('periodogram').data.find(t => t.name === 'best').x[0]")
    assert best == expected[0]["period_h"]
    rows = page.find_elements(By.CSS_SELECTOR, "#minima tbody tr")
    assert [float(r.get_attribute("data-period")) for r in rows] == [m["period_h"] for m in expected]
    # The page opens on the best period's fold, with lcscan's DSP and PE.
    assert float(page.find_element(By.ID, "fold-period").text) == pytest.approx(expected[0]["period_h"], rel=1e-9)
    assert same_float32(page.find_element(By.ID, "fold-dsp").get_attribute("data-value"), expected[0]["dsp"])
    assert same_float32(page.find_element(By.ID, "fold-pe").get_attribute("data-value"), expected[0]["pe"])
    # Every light curve has its own colour and symbol.
    markers = page.execute_script("""return document.getElementById('fold').data
        .filter(t => t.yaxis !== 'y2' && t.name !== 'model').map(t => [t.marker.color, t.marker.symbol].join())""")
    assert len(markers) == lcscan_json["4"]["light_curves"] and len(set(markers)) == len(markers)


def test_a_search_without_the_window_has_no_window_panel(page):
    assert page.execute_script(
        "return document.getElementById('periodogram').data.filter(t => t.yaxis === 'y2' || "
        "t.name === 'spectral window').length") == 0
    assert page.execute_script("return document.getElementById('periodogram').layout.yaxis2") is None
    assert not page.find_element(By.ID, "window").is_selected()


def test_a_click_on_the_second_minimum_folds_it_with_lcscans_dsp(page, lcscan_json):
    second = lcscan_json["4"]["minima"][1]
    before = fold_serial(page)
    page.find_element(By.CSS_SELECTOR, "#minima tbody tr[data-rank='2']").click()
    wait_for(page, "return window.lcexplore.state.foldSerial > %d" % before)
    screenshot(page, "second-minimum.png")
    assert page.execute_script("return window.lcexplore.state.period") == second["period_h"]
    assert same_float32(page.find_element(By.ID, "fold-dsp").get_attribute("data-value"), second["dsp"])
    sigma, unit = page.find_element(By.ID, "fold-sigma").text.split()
    assert unit == "h" and float(sigma) == pytest.approx(second["sigma_h"], rel=1e-3)


def test_a_click_on_the_periodogram_at_the_second_minimum_folds_it(page, lcscan_json):
    from selenium.webdriver.common.action_chains import ActionChains
    second = lcscan_json["4"]["minima"][1]
    page.find_element(By.CSS_SELECTOR, "#minima tbody tr[data-rank='1']").click()
    wait_for(page, "return window.lcexplore.state.period === %r" % lcscan_json["4"]["minima"][0]["period_h"])
    plot = page.find_element(By.ID, "periodogram")
    x, y = page.execute_script("""const gd = document.getElementById('periodogram'), L = gd._fullLayout;
        const t = gd.data.find(t => t.name === 'minima'), i = t.text.indexOf('2');
        return [L.xaxis.l2p(t.x[i]) + L._size.l, L.yaxis.l2p(t.y[i]) + L._size.t];""")
    before = fold_serial(page)
    ActionChains(page).move_to_element_with_offset(plot, x - plot.size["width"] / 2,
                                                   y - plot.size["height"] / 2).click().perform()
    wait_for(page, "return window.lcexplore.state.foldSerial > %d" % before)
    assert page.execute_script("return window.lcexplore.state.period") == second["period_h"]
    assert same_float32(page.find_element(By.ID, "fold-dsp").get_attribute("data-value"), second["dsp"])


def test_keys_jump_to_twice_and_half_the_period_the_aliases_and_step_by_sigma(page, explorer, lcscan_json):
    best = lcscan_json["4"]["minima"][0]
    aliases = explorer.api("fold?period=%r" % best["period_h"])["aliases"]
    for key, expected in ((None, best["period_h"]), ("2", 2 * best["period_h"]), ("h", best["period_h"]),
                          (Keys.ARROW_RIGHT, best["period_h"] + 0.1 * best["sigma_h"]),
                          (Keys.ARROW_RIGHT, best["period_h"] + 0.2 * best["sigma_h"]),
                          (None, best["period_h"]), ("a", aliases[0]["period_h"]), ("a", aliases[1]["period_h"])):
        before = fold_serial(page)
        if key is None:
            page.find_element(By.CSS_SELECTOR, "#minima tbody tr[data-rank='1']").click()
        else:
            page.find_element(By.TAG_NAME, "body").send_keys(key)
        wait_for(page, "return window.lcexplore.state.foldSerial > %d" % before)
        assert page.execute_script("return window.lcexplore.state.period") == pytest.approx(expected, rel=1e-12)


def test_zooming_the_million_trial_scan_answers_within_a_second(page, explorer, lcscan_json):
    total = lcscan_json["4"]["grid"]["trials"]
    assert total > 1_000_000
    # A real request for a narrow view, timed here: generous bounds, not a benchmark.
    best = lcscan_json["4"]["minima"][0]["period_h"]
    started = time.monotonic()
    view = explorer.api("periodogram?axis=period&low=%r&high=%r&columns=1000" % (best - 0.5, best + 0.5))
    assert time.monotonic() - started < 1.0
    assert view["total"] == total and 0 < view["trials"] < total
    # The page's own zoom, through the whole drawing.
    milliseconds = page.execute_script("return await window.lcexplore.zoom(%r, %r)" % (best - 0.05, best + 0.05))
    assert milliseconds < 1000
    # Down to single trials: every trial of a narrow view is drawn.
    page.execute_script("return await window.lcexplore.zoom(%r, %r)" % (best - 0.004, best + 0.004))
    drawn = page.execute_script("return window.lcexplore.state.lastView")
    assert 2 < drawn["trials"] < 200 and drawn["points"] == drawn["trials"]
    table = [row for row in lcscan_json["4-table"].splitlines()[1:] if not row.startswith(("#", "period_h"))]
    periods = sorted(float(row.split(",")[0]) for row in table)
    shown = page.execute_script("return document.getElementById('periodogram').data[0].x")
    inside = [p for p in periods if best - 0.004 <= p <= best + 0.004]
    assert all(p in shown for p in inside)
    screenshot(page, "zoomed.png")
    page.execute_script("return await window.lcexplore.zoom(null, null)")


def test_frequency_and_log_axes_mark_the_best_minimum_where_lcscan_found_it(page, lcscan_json):
    best = lcscan_json["4"]["minima"][0]["period_h"]
    from selenium.webdriver.support.ui import Select
    for axis, log, expected, kind in (("frequency", True, 24.0 / best, "log"), ("period", True, best, "log"),
                                      ("period", False, best, "linear")):
        serial = page.execute_script("return window.lcexplore.state.viewSerial")
        Select(page.find_element(By.ID, "axis")).select_by_value(axis)
        if page.find_element(By.ID, "log").is_selected() != log:
            page.find_element(By.ID, "log").click()
        wait_for(page, "return window.lcexplore.state.viewSerial > %d && window.lcexplore.state.axis === '%s' && "
                       "window.lcexplore.state.log === %s" % (serial, axis, "true" if log else "false"))
        wait_for(page, "return document.getElementById('periodogram').layout.xaxis.type === '%s'" % kind)
        marked = page.execute_script(
            "return document.getElementById('periodogram').data.find(t => t.name === 'best').x[0]")
        assert marked == pytest.approx(expected, rel=1e-12)
        if axis == "frequency":
            screenshot(page, "frequency-log.png")


def test_an_export_writes_the_settings_line_and_refuses_to_replace_unasked(page, explorer, lcscan_json):
    best = lcscan_json["4"]["minima"][0]
    before = fold_serial(page)
    page.find_element(By.CSS_SELECTOR, "#minima tbody tr[data-rank='1']").click()
    wait_for(page, "return window.lcexplore.state.foldSerial > %d" % before)
    name = page.find_element(By.ID, "export-name")
    name.clear()
    name.send_keys("best.txt")
    message = page.find_element(By.ID, "export-message")
    page.find_element(By.CSS_SELECTOR, "#exports button[data-what='settings']").click()
    wait_for(page, "return document.getElementById('export-message').textContent")
    written = explorer.folder / "best.txt"
    assert message.text == "written: %s" % written
    assert written.read_text() == best["settings_line"] + "\n"
    page.execute_script("document.getElementById('export-message').textContent = ''")
    page.find_element(By.CSS_SELECTOR, "#exports button[data-what='table']").click()
    wait_for(page, "return document.getElementById('export-message').textContent")
    assert "exists" in message.text
    assert written.read_text() == best["settings_line"] + "\n"


def test_exports_of_the_scan_table_and_pictures_are_lcscans_and_lcplots(page, explorer, lcscan_json):
    folder = explorer.folder
    for what, name in (("table", "star.scan.csv"), ("fold-png", "fold.png"), ("scan-svg", "scan.svg")):
        done = explorer_post(explorer, "export", {"what": what, "name": name,
                                                  "period_h": lcscan_json["4"]["minima"][0]["period_h"]})
        assert done == {"written": str(folder / name)}
    assert (folder / "star.scan.csv").read_text() == lcscan_json["4-table"]
    assert (folder / "fold.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    drawn = run([binary("lcplot"), str(STAR), "--fold", repr(lcscan_json["4"]["minima"][0]["period_h"]),
                 "--order", "4", "--zero-points", "curves", "-o", str(folder / "lcplot.png")])
    assert drawn.returncode == 0, drawn.stderr
    assert (folder / "fold.png").read_bytes() == (folder / "lcplot.png").read_bytes()
    assert (folder / "scan.svg").read_text().lstrip().startswith("<?xml")
    # A link is never written through.
    (folder / "target").write_text("kept\n")
    os.symlink("target", folder / "link.txt")
    refused = explorer_post(explorer, "export", {"what": "settings", "name": "link.txt", "replace": True,
                                                 "period_h": 10.0}, expect=400)
    assert "link" in refused["error"] and (folder / "target").read_text() == "kept\n"
    # Replaced when asked, the earlier file kept as NAME~.
    second = lcscan_json["4"]["minima"][1]
    explorer_post(explorer, "export", {"what": "settings", "name": "star.scan.csv", "replace": True,
                                       "period_h": second["period_h"]})
    assert (folder / "star.scan.csv").read_text() == second["settings_line"] + "\n"
    assert (folder / "star.scan.csv~").read_text() == lcscan_json["4-table"]
    assert not [p for p in folder.iterdir() if p.name.endswith(".tmp")]


def test_a_change_of_order_zero_points_and_range_runs_the_search_again(page, explorer, lcscan_json):
    from selenium.webdriver.support.ui import Select
    searches = page.execute_script("return window.lcexplore.state.searchSerial")
    for field, value in (("order", "3"), ("periods", "2:150")):
        box = page.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
    Select(page.find_element(By.ID, "zero-points")).select_by_value("one")
    page.find_element(By.ID, "rerun").click()
    wait_for(page, "return window.lcexplore.state.searchSerial > %d && window.lcexplore.state.foldSerial" % searches)
    wait_for(page, "return window.lcexplore.state.fold && window.lcexplore.state.fold.order === 3")
    screenshot(page, "order-3.png")
    expected = lcscan_json["3"]["minima"]
    rows = page.find_elements(By.CSS_SELECTOR, "#minima tbody tr")
    assert [float(r.get_attribute("data-period")) for r in rows] == [m["period_h"] for m in expected]
    assert same_float32(page.find_element(By.ID, "fold-dsp").get_attribute("data-value"), expected[0]["dsp"])
    assert "order 3, zero points one" in page.find_element(By.ID, "facts").text
    assert page.execute_script("return window.lcexplore.state.summary.grid.trials") == lcscan_json["3"]["grid"]["trials"]


def test_a_search_can_be_cancelled(tmp_path, browser):
    server = Explorer(tmp_path, [str(STAR), "--periods", "1:300", "--oversample", "40"])
    try:
        browser.get(server.url)
        wait_for(browser, "return !document.getElementById('progress-box').hidden")
        browser.find_element(By.ID, "stop").click()
        wait_for(browser, "return window.lcexplore.state.summary")
        status = server.api("status")
        assert status["state"] == "stopped" and status["done"] < status["total"]
        assert "scan stopped after %d of %d trials" % (status["done"], status["total"]) in \
            browser.find_element(By.ID, "facts").text
        assert browser.execute_script("return window.lcexplore.state.summary.complete") is False
    finally:
        code, err = server.end()
    assert code == 0, err


# The spectral window is one more scan of the whole grid after the search's own: Cancel ends it
# too, and the page shows no window rather than one cut short.
def test_cancel_ends_the_spectral_windows_scan(tmp_path, browser):
    server = Explorer(tmp_path, [str(STAR), "--periods", "1:300", "--window"])
    try:
        browser.get(server.url)
        wait_for(browser, "return document.getElementById('progress-text').textContent.includes('spectral window')")
        browser.find_element(By.ID, "stop").click()
        wait_for(browser, "return window.lcexplore.state.summary")
        status = server.api("status")
        assert status["state"] == "stopped" and status["done"] == status["total"]
        summary = browser.execute_script("return window.lcexplore.state.summary")
        assert summary["complete"] is True and summary["cancelled"] is True and "window" not in summary
        assert all(m["alias"] != "window" for m in summary["minima"])
        assert trace(browser, "spectral window") is None
        assert "no spectral window: the search was cancelled" in browser.find_element(By.ID, "view-facts").text
        screenshot(browser, "window-cancelled.png")
    finally:
        code, err = server.end()
    assert code == 0, err


def explorer_post(explorer, call, body, expect=200):
    request = urllib.request.Request(explorer.base + "/api/" + call, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json", "X-Token": explorer.token})
    try:
        with urllib.request.urlopen(request, timeout=120) as response:
            status, answer = response.status, response.read()
    except urllib.error.HTTPError as error:
        status, answer = error.code, error.read()
    assert status == expect, answer
    return json.loads(answer)


# --- what the server refuses (no browser needed) ---------------------------------------------------

@pytest.mark.parametrize("path, token, headers, status", [
    ("/", False, {}, 403),                                 # no token
    ("/api/summary", False, {}, 403),
    ("/api/summary?token=wrong", False, {}, 403),          # another token
    ("/", True, {"Host": "attacker.example:80"}, 403),    # a page elsewhere resolving to 127.0.0.1
    ("/../../../../etc/passwd", True, {}, 404),          # no path is a file
    ("/tests/realdata/CEP0227.V", True, {}, 404),
    ("/explore.js/../../__init__.py", True, {}, 404),
    ("/api/fold?period=-1", True, {}, 400),
])
def test_the_server_refuses(explorer, path, token, headers, status):
    got, body = explorer.get(path, token=token, headers=headers)
    assert got == status, body
    assert b"root:" not in body and b"NLC" not in body


def test_the_server_takes_requests_from_this_computer_only(explorer):
    # 127.0.0.2 reaches this computer too, but the server listens on 127.0.0.1 alone.
    with pytest.raises(OSError):
        socket.create_connection(("127.0.0.2", explorer.port), timeout=5).close()
    # A post from another page is refused even with the token.
    request = urllib.request.Request(explorer.base + "/api/stop", data=b"{}", method="POST",
                                     headers={"Content-Type": "application/json", "X-Token": explorer.token,
                                              "Origin": "http://attacker.example"})
    with pytest.raises(urllib.error.HTTPError) as refused:
        urllib.request.urlopen(request, timeout=30)
    assert refused.value.code == 403


def test_a_bad_command_line_and_a_bad_input(tmp_path):
    for arguments, status, message in (([str(STAR), "--order", "0"], 2, "--order"),
                                       ([str(STAR), str(STAR)], 2, "one input"),
                                       ([str(STAR), "--json"], 2, "--json"),
                                       ([str(STAR), "--port", "x"], 2, "--port"),
                                       ([str(tmp_path / "missing.V")], 1, "missing.V")):
        done = run([binary("lcexplore"), *arguments, "--no-browser"], cwd=tmp_path)
        assert done.returncode == status, done.stderr
        assert message in done.stderr and done.stdout == ""
        # One line, as every command of the package says it.
        assert done.stderr.count("\n") == 1 and done.stderr.startswith("lcexplore: "), done.stderr
        if status == 2:
            assert done.stderr.endswith(" (lcexplore --help shows the options)\n"), done.stderr


def test_obs_explore_serves_the_same_search_from_python(lcscan_json, capsys):
    import lcfit
    obs = lcfit.read_observations(STAR)
    server = obs.explore(*SEARCH, browser=False, block=False)
    try:
        printed = capsys.readouterr().out
        assert printed == "lcexplore: %s\n" % server.url
        base = server.url.split("/?")[0]

        def api(call):
            with urllib.request.urlopen("%s/api/%s%stoken=%s" % (base, call, "&" if "?" in call else "?", server.token),
                                        timeout=60) as response:
                return json.loads(response.read())

        while api("status")["state"] == "running":
            time.sleep(0.1)
        assert api("summary")["summary"]["minima"] == lcscan_json["4"]["minima"]
        second = lcscan_json["4"]["minima"][1]
        fold = api("fold?period=%r" % second["period_h"])
        assert same_float32(fold["dsp"], second["dsp"]) and fold["settings_line"] == second["settings_line"]
    finally:
        server.close()


def test_the_module_runs_as_lcexplore():
    import sys
    done = run([sys.executable, "-m", "lcfit.explore", "--help"])
    assert done.returncode == 0 and done.stdout.startswith("Usage: lcexplore INPUT")
    lcscan_help = run([binary("lcscan"), "--help"]).stdout
    assert done.stdout.endswith(lcscan_help)


def test_ctrl_c_during_a_search_ends_the_server_cleanly(tmp_path):
    server = Explorer(tmp_path, [str(STAR), "--periods", "1:300", "--oversample", "40"])
    while server.api("status")["done"] == 0:
        time.sleep(0.05)
    assert server.api("status")["state"] == "running"
    code, err = server.end()
    assert code == 0 and err == "lcexplore: ended\n"
    assert list(tmp_path.iterdir()) == []


# The server searches on a daemon thread. Python ends such a thread that asks for the GIL while
# the interpreter exits by unwinding its stack; the search took the GIL back from a destructor,
# where that unwinding ends the whole process ("terminate called without an active exception",
# SIGABRT). Searches of a small star one after another end many times during the exit.
def test_a_search_on_a_daemon_thread_lets_the_interpreter_exit(tmp_path):
    import sys
    import textwrap
    script = textwrap.dedent("""
        import threading
        from lcfit import _explore
        arguments = [%r, "--periods", "1:40"]
        observations = _explore.read_input(arguments)
        started = threading.Event()
        def search():
            control = _explore.SearchControl()
            started.set()
            while True:
                _explore.search(arguments, observations, control)
        threading.Thread(target=search, daemon=True).start()
        started.wait()
        print("searching", flush=True)
    """ % str(REALDATA / "EROS.V"))
    for _ in range(4):
        done = run([sys.executable, "-c", script], cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        assert done.stdout == "searching\n" and "terminate" not in done.stderr


# --- the spectral window and the signals ------------------------------------------------------------
# A real star searched with lcscan's --window and --signals 2, over a range short enough to search
# in a second but far wider than the page's pixels (the window is thinned as the periodogram is).
WINDOW_SEARCH = ["--periods", "20:200", "--window", "--signals", "2"]


@pytest.fixture(scope="module")
def lcscan_window(tmp_path_factory):
    """lcscan's result for the star with the window and two signals, its scan table and its
    window table (period_h, frequency_per_day, dsp, power)."""
    folder = tmp_path_factory.mktemp("lcscan-window")
    done = run([binary("lcscan"), str(STAR), *WINDOW_SEARCH, "--json", "--exact-scan", "-o",
                str(folder / "star.scan.csv")])
    assert done.returncode == 0, done.stderr
    window = [row.split(",") for row in (folder / "star.window.csv").read_text().splitlines()[1:]]
    scan = [row.split(",") for row in (folder / "star.scan.csv").read_text().splitlines()
            if row[:1].isdigit()]
    return {"json": json.loads(done.stdout),
            "window": [(float(r[0]), float(r[2])) for r in window if r[2] not in ("", "nan")],
            "scan": sorted((float(r[0]), float(r[2])) for r in scan)}


@pytest.fixture(scope="module")
def window_page(tmp_path_factory):
    server = Explorer(tmp_path_factory.mktemp("explore-window"), [str(STAR), *WINDOW_SEARCH])
    driver, profile = start_browser()
    try:
        driver.get(server.url)
        wait_for(driver, "return window.lcexplore && window.lcexplore.state.foldSerial >= 1")
        yield driver
    finally:
        driver.quit()
        profile.cleanup()
        code, err = server.end()
        assert code == 0, err


def trace(driver, name):
    return driver.execute_script(
        "const t = document.getElementById('periodogram').data.find(t => t.name === arguments[0]);"
        "return t ? {x: t.x, y: t.y, yaxis: t.yaxis || 'y'} : null", name)


def test_the_window_panel_is_beneath_on_the_same_axis_with_its_minimum_at_the_deepest_trial(window_page,
                                                                                              lcscan_window):
    page = window_page
    screenshot(page, "window.png")
    assert page.find_element(By.ID, "window").is_selected()
    drawn = trace(page, "spectral window")
    assert drawn is not None and drawn["yaxis"] == "y2"
    layout = page.execute_script("const L = document.getElementById('periodogram')._fullLayout;"
                                 "return [L.xaxis._id, L.yaxis2.anchor, L.xaxis.anchor, L.yaxis.domain, L.yaxis2.domain]")
    # One x axis under both panels, so that a zoom or a pan moves both; the window's panel below.
    assert layout[:3] == ["x", "x", "y2"] and layout[4][1] < layout[3][0]
    window = lcscan_window["window"]
    # Thinned to the pixels, as the periodogram is, with its deepest trial kept.
    assert len(drawn["x"]) < len(window) / 10
    deepest = min(window, key=lambda row: row[1])
    low = min(range(len(drawn["y"])), key=lambda i: drawn["y"][i] if drawn["y"][i] is not None else np.inf)
    assert drawn["x"][low] == deepest[0] and same_float32(drawn["y"][low], deepest[1])
    assert page.execute_script("return window.lcexplore.state.summary.window.period_h") == \
        lcscan_window["json"]["window"]["period_h"]
    # Zoomed in about the deepest trial: both panels show the same range, every trial of it.
    page.execute_script("return await window.lcexplore.zoom(%r, %r)" % (deepest[0] - 0.05, deepest[0] + 0.05))
    screenshot(page, "window-zoomed.png")
    inside = [row for row in window if deepest[0] - 0.05 <= row[0] <= deepest[0] + 0.05]
    scan = [p for p, _ in lcscan_window["scan"] if deepest[0] - 0.05 <= p <= deepest[0] + 0.05]
    drawn, periodogram = trace(page, "spectral window"), trace(page, "scan")
    assert 2 < len(inside) < 500
    assert all(period in drawn["x"] for period, _ in inside) and all(period in periodogram["x"] for period in scan)
    assert min(drawn["x"]) >= min(periodogram["x"]) and max(drawn["x"]) <= max(periodogram["x"])
    assert page.execute_script("return document.getElementById('periodogram')._fullLayout.xaxis.range") == \
        pytest.approx([deepest[0] - 0.05, deepest[0] + 0.05])
    page.execute_script("return await window.lcexplore.zoom(null, null)")


def test_the_adopted_period_and_the_signals_are_marked_at_the_engines_periods(window_page, lcscan_window):
    from selenium.webdriver.support.ui import Select
    page = window_page
    expected = lcscan_window["json"]
    assert len(expected["signals"]) == 2 and expected["adopted"]["dsp"] is not None
    scan = lcscan_window["scan"]

    def scan_dsp(period):
        return min(scan, key=lambda row: abs(row[0] - period))[1]

    # The page opens on the linear period axis.
    for axis, log in (("period", False), ("frequency", True)):
        if axis == "frequency":
            serial = page.execute_script("return window.lcexplore.state.viewSerial")
            Select(page.find_element(By.ID, "axis")).select_by_value(axis)
            page.find_element(By.ID, "log").click()
            wait_for(page, "return window.lcexplore.state.viewSerial > %d && window.lcexplore.state.axis === '%s' && "
                           "window.lcexplore.state.log === true && "
                           "document.getElementById('periodogram').layout.xaxis.type === 'log'" % (serial, axis))
        assert page.execute_script("return [window.lcexplore.state.axis, window.lcexplore.state.log]") == [axis, log]
        on_axis = (lambda p: 24.0 / p) if axis == "frequency" else (lambda p: p)
        signals = trace(page, "signals")
        assert signals["x"] == pytest.approx([on_axis(s["period_h"]) for s in expected["signals"]], rel=1e-15)
        # On the curve: at the scan's DSP at the signal's nearest trial.
        assert all(same_float32(y, scan_dsp(s["period_h"])) for y, s in zip(signals["y"], expected["signals"]))
        adopted = trace(page, "adopted (%s)" % expected["adopted"]["relation"])
        assert adopted["x"] == pytest.approx([on_axis(expected["adopted"]["period_h"])], rel=1e-15)
        assert same_float32(adopted["y"][0], expected["adopted"]["dsp"])
        # Drawn inside the plot's area, not left off for want of a DSP.
        inside = page.execute_script("""const gd = document.getElementById('periodogram'), L = gd._fullLayout;
            return gd.data.filter(t => t.name === 'signals' || t.name.startsWith('adopted')).every(t => t.x.every((x, i) => {
              const px = L.xaxis.l2p(L.xaxis.type === 'log' ? Math.log10(x) : x), py = L.yaxis.l2p(t.y[i]);
              return Number.isFinite(px) && Number.isFinite(py) && px >= 0 && px <= L.xaxis._length && py >= 0 &&
                     py <= L.yaxis._length; }));""")
        assert inside
        screenshot(page, "signals-%s.png" % axis)


def test_the_window_control_searches_again_without_the_window_and_with_it(window_page, lcscan_window):
    page = window_page
    for ticked in (False, True):
        searches = page.execute_script("return window.lcexplore.state.searchSerial")
        page.find_element(By.ID, "window").click()
        wait_for(page, "return window.lcexplore.state.searchSerial > %d && window.lcexplore.state.fold" % searches)
        assert page.find_element(By.ID, "window").is_selected() == ticked
        assert page.execute_script("return window.lcexplore.state.summary.window_asked") == ticked
        assert (trace(page, "spectral window") is not None) == ticked
        assert (page.execute_script("return window.lcexplore.state.summary.window || null") is not None) == ticked
        assert page.execute_script("return window.lcexplore.state.summary.minima")[0]["period_h"] == \
            lcscan_window["json"]["minima"][0]["period_h"]
        if not ticked:
            screenshot(page, "window-off.png")
