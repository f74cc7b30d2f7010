// lcexplore's page: the periodogram of the search, thinned by the server for the range shown,
// and the fold at the chosen period, fitted exactly by the server.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const $ = (id) => document.getElementById(id);
const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf",
                 "#7f7f7f", "#bcbd22"];
const SYMBOLS = ["circle", "square", "diamond", "triangle-up", "cross", "x", "triangle-down", "star",
                 "pentagon", "hexagon", "circle-open", "square-open", "diamond-open", "triangle-up-open"];

const state = {
  summary: null, axis: "period", log: false, view: null, fold: null, period: null,
  aliasRun: null, foldSerial: 0, viewSerial: 0, searchSerial: 0, lastView: null, busy: false,
};
window.lcexplore = { state };

async function call(path, params) {
  const query = new URLSearchParams(params || {});
  const response = await fetch("api/" + path + "?" + query.toString(), { headers: { "X-Token": token } });
  const document_ = await response.json();
  if (!response.ok) throw new Error(document_.error || response.statusText);
  return document_;
}

async function post(path, body) {
  const response = await fetch("api/" + path, {
    method: "POST", headers: { "X-Token": token, "Content-Type": "application/json" },
    body: JSON.stringify(body || {}),
  });
  const document_ = await response.json();
  if (!response.ok) throw new Error(document_.error || response.statusText);
  return document_;
}

function say(text) { $("message").textContent = text || ""; }

function digits(value, n) {
  if (value === null || value === undefined) return "–";
  return Number(value).toPrecision(n);
}

// --- the search ------------------------------------------------------------------------------
async function followSearch() {
  $("progress-box").hidden = false;
  for (;;) {
    const status = await call("status");
    const total = Math.max(status.total, 1);
    $("progress").max = total;
    $("progress").value = status.done;
    $("progress-text").textContent = status.done + " of " + status.total + " trials" +
      (status.state === "running" && status.total > 0 && status.done === status.total
        ? ", refining the minima" + (status.window ? " and scanning the spectral window" : "") : "");
    if (status.state === "running") {
      await new Promise((resolve) => setTimeout(resolve, 150));
      continue;
    }
    $("progress-box").hidden = true;
    if (status.state === "error") {
      say(status.error);
      return;
    }
    say("");
    await loadSummary();
    return;
  }
}

async function loadSummary() {
  const answer = await call("summary");
  const summary = answer.summary;
  state.summary = summary;
  state.searchSerial += 1;
  $("title").textContent = summary.object;
  $("facts").textContent = summary.observations + " observations in " + summary.light_curves +
    " light curves over " + summary.baseline_days.toFixed(1) + " d; order " + summary.order + ", zero points " +
    summary.zero_points + "; " + summary.grid.scanned + " trials " + summary.grid.shortest_period_h + " to " +
    summary.grid.longest_period_h + " h" +
    (summary.complete ? "" : " (scan stopped after " + summary.grid.scanned + " of " + summary.grid.trials + " trials)");
  $("order").value = summary.order;
  $("zero-points").value = summary.zero_points;
  $("window").checked = Boolean(summary.window_asked);
  if (!$("periods").value) $("periods").value = summary.grid.shortest_period_h + ":" + summary.grid.longest_period_h;
  for (const button of document.querySelectorAll("#exports button[data-what$='png'], #exports button[data-what$='svg']"))
    button.disabled = !summary.pictures;
  fillMinima(summary.minima);
  state.view = null;
  await drawPeriodogram();
  if (summary.minima.length) await fitPeriod(summary.minima[0].period_h);
}

function fillMinima(minima) {
  const body = $("minima").querySelector("tbody");
  body.textContent = "";
  for (const minimum of minima) {
    const row = document.createElement("tr");
    row.dataset.period = String(minimum.period_h);
    row.dataset.rank = String(minimum.rank);
    const cells = [minimum.rank, minimum.period_h.toFixed(8), minimum.sigma_h === null ? "–" : minimum.sigma_h.toExponential(3),
                   digits(minimum.dsp, 8), digits(minimum.pe, 5), minimum.alias || "", minimum.settings_line || ""];
    for (const text of cells) {
      const cell = document.createElement("td");
      cell.textContent = String(text);
      row.appendChild(cell);
    }
    row.addEventListener("click", () => fitPeriod(minimum.period_h));
    body.appendChild(row);
  }
}

// --- the periodogram --------------------------------------------------------------------------
function axisValue(period) { return state.axis === "frequency" ? 24 / period : period; }

function markerTraces() {
  const summary = state.summary;
  const traces = [];
  const minima = summary.minima;
  if (minima.length) {
    traces.push({ name: "minima", x: minima.slice(1).map((m) => axisValue(m.period_h)), y: minima.slice(1).map((m) => m.dsp),
                  mode: "markers+text", text: minima.slice(1).map((m) => String(m.rank)), textposition: "bottom center",
                  marker: { symbol: "triangle-up", size: 9, color: "#ff7f0e" }, hoverinfo: "x+y+name", cliponaxis: false });
    traces.push({ name: "best", x: [axisValue(minima[0].period_h)], y: [minima[0].dsp], mode: "markers",
                  marker: { symbol: "star", size: 14, color: "#d62728" }, hoverinfo: "x+y+name" });
  }
  // The server places these at the engine's periods (its "adopted" and "signals"), on the curve.
  const marks = summary.marks || { adopted: null, signals: [] };
  if (marks.adopted) {
    traces.push({ name: "adopted (" + marks.adopted.relation + ")", x: [axisValue(marks.adopted.period_h)],
                  y: [marks.adopted.dsp], mode: "markers", hoverinfo: "x+y+name",
                  marker: { symbol: "diamond-open", size: 16, color: "#2ca02c", line: { width: 2 } } });
  }
  if (marks.signals.length) {
    traces.push({ name: "signals", x: marks.signals.map((s) => axisValue(s.period_h)), y: marks.signals.map((s) => s.dsp),
                  mode: "markers+text", text: marks.signals.map((s) => "S" + s.number), textposition: "top center",
                  hovertext: marks.signals.map((s) => "signal " + s.number + ", S/N " + digits(s.snr, 3)),
                  hoverinfo: "x+text", cliponaxis: false,
                  marker: { symbol: "circle-open", size: 12, color: "#9467bd", line: { width: 2 } } });
  }
  if (state.period) {
    traces.push({ name: "fold", x: [axisValue(state.period)], y: [state.fold ? state.fold.dsp : null], mode: "markers",
                  marker: { symbol: "x-thin", size: 14, color: "#000", line: { width: 2 } }, hoverinfo: "x+name" });
  }
  return traces;
}

async function drawPeriodogram() {
  const plot = $("periodogram");
  const columns = Math.max(100, Math.round(plot.clientWidth || 800));
  const params = { axis: state.axis, log: state.log ? "1" : "0", columns };
  if (state.view) {
    params.low = state.view[0];
    params.high = state.view[1];
  }
  const started = performance.now();
  const view = await call("periodogram", params);
  const serial = ++state.viewSerial;
  const traces = [{ name: "scan", x: view.x, y: view.y, mode: "lines", line: { width: 1, color: "#1f4e9a" },
                    hoverinfo: "x+y" }].concat(markerTraces());
  // The spectral window beneath, on the same axis: zoomed and panned with the periodogram.
  const window_ = view.window;
  if (window_) {
    traces.push({ name: "spectral window", x: window_.x, y: window_.y, mode: "lines", xaxis: "x", yaxis: "y2",
                  line: { width: 1, color: "#666" }, hoverinfo: "x+y+name" });
  }
  plot.classList.toggle("with-window", Boolean(window_));
  const layout = {
    margin: { l: 60, r: 15, t: 10, b: 45 }, showlegend: true,
    legend: { orientation: "h", x: 0, y: 1.01, yanchor: "bottom" },
    xaxis: { title: state.axis === "frequency" ? "frequency (cycles per day)" : "period (h)",
             type: state.log ? "log" : "linear", exponentformat: "none" },
    yaxis: { title: "DSP", autorange: true }, hovermode: "closest", dragmode: "zoom",
  };
  // The panel's height set by the page's style (taller with the window).
  layout.height = plot.clientHeight;
  if (window_) {
    layout.xaxis.anchor = "y2";
    layout.yaxis.domain = [0.34, 1];
    layout.yaxis2 = { title: "window DSP", domain: [0, 0.26], anchor: "x", autorange: true };
  }
  if (state.log) {
    // Whole numbers on a log axis: 1, 2 and 5 in each decade (plotly's own labels are bare digits).
    const xs = view.x.filter((x) => x > 0);
    const range = state.view ? state.view.map((v) => 10 ** v) : [Math.min(...xs), Math.max(...xs)];
    const ticks = [];
    for (let decade = Math.floor(Math.log10(Math.min(...range))); decade <= Math.ceil(Math.log10(Math.max(...range))); decade++)
      for (const m of [1, 2, 5]) ticks.push(Number((m * 10 ** decade).toPrecision(1)));
    const inside = ticks.filter((v) => v >= Math.min(...range) && v <= Math.max(...range));
    if (inside.length >= 3) {
      layout.xaxis.tickmode = "array";
      layout.xaxis.tickvals = inside;
      layout.xaxis.ticktext = inside.map((v) => String(v));
    }
  }
  if (state.view) {
    layout.xaxis.range = state.view.slice();
    // The DSP range of what is in view (plotly's own would span every point of every trace).
    const [low, high] = state.view[0] < state.view[1] ? state.view : [state.view[1], state.view[0]];
    const inView = (x) => { const t = state.log ? Math.log10(x) : x; return t >= low && t <= high; };
    for (const [name, onAxis] of [["yaxis", (t) => t.yaxis !== "y2"], ["yaxis2", (t) => t.yaxis === "y2"]]) {
      const ys = [];
      for (const trace of traces.filter(onAxis))
        trace.x.forEach((x, i) => { if (x !== null && trace.y[i] !== null && trace.y[i] !== undefined && inView(x)) ys.push(trace.y[i]); });
      if (ys.length && layout[name]) {
        const bottom = Math.min(...ys), top = Math.max(...ys), pad = Math.max((top - bottom) * 0.06, Math.abs(top) * 1e-6, 1e-9);
        layout[name].range = [bottom - pad, top + pad];
        layout[name].autorange = false;
      }
    }
  } else {
    layout.xaxis.autorange = true;
  }
  await Plotly.react(plot, traces, layout, { displaylogo: false, responsive: true, scrollZoom: true });
  state.lastView = { ms: performance.now() - started, points: view.x.length, trials: view.trials, serial };
  $("view-facts").textContent = view.trials + " of " + view.total + " trials in view, " + view.x.length + " points drawn" +
    (window_ ? "; spectral window: a sinusoid at " + state.summary.window.period_h + " h sampled at the observation times"
     : !state.summary.window_asked ? ""
     : state.summary.cancelled ? "; no spectral window: the search was cancelled"
     : "; no spectral window: it is scanned only after a complete scan whose best minimum is fitted");
  plot.dataset.serial = String(serial);
}

function hookPeriodogram() {
  const plot = $("periodogram");
  plot.on("plotly_relayout", (event) => {
    if (event["xaxis.range[0]"] !== undefined) {
      state.view = [Number(event["xaxis.range[0]"]), Number(event["xaxis.range[1]"])];
    } else if (Array.isArray(event["xaxis.range"])) {
      state.view = event["xaxis.range"].map(Number);
    } else if (event["xaxis.autorange"]) {
      state.view = null;
    } else {
      return;
    }
    drawPeriodogram().catch((error) => say(error.message));
  });
  plot.on("plotly_click", (event) => {
    if (!event.points || !event.points.length) return;
    const x = Number(event.points[0].x);
    fitPeriod(state.axis === "frequency" ? 24 / x : x);
  });
}

// Zooms to [low, high] in the axis' units (its log10 on a log axis); resolves with the time
// the redrawing took (for the tests and the curious).
window.lcexplore.zoom = async function (low, high) {
  const started = performance.now();
  state.view = low === null || high === null ? null : [low, high];
  await drawPeriodogram();
  return performance.now() - started;
};

// --- the fold -----------------------------------------------------------------------------------
async function fitPeriod(period) {
  period = Number(period);
  if (!(period > 0)) {
    say("a period above 0 hours");
    return;
  }
  let fold;
  try {
    fold = await call("fold", { period: String(period) });
  } catch (error) {
    state.stepping = false;
    say(error.message);
    return;
  }
  say("");
  state.fold = fold;
  state.period = fold.period_h;
  if (!state.stepping || !state.unit) {
    state.unit = fold.sigma_h ? { value: fold.sigma_h, name: "sigma" } : { value: fold.grid_step_h, name: "grid step" };
  }
  state.stepping = false;
  $("step-unit").textContent = state.unit.name + " (" + Number(state.unit.value).toExponential(2) + " h)";
  drawFold(fold);
  for (const row of $("minima").querySelectorAll("tbody tr"))
    row.classList.toggle("chosen", Number(row.dataset.period) === fold.period_h);
  await drawPeriodogram().catch((error) => say(error.message));
  state.foldSerial += 1;
  $("fold").dataset.serial = String(state.foldSerial);
}

function drawFold(fold) {
  $("period").value = String(fold.period_h);
  $("fold-period").textContent = fold.period_h.toPrecision(10);
  $("fold-dsp").textContent = digits(fold.dsp, 8);
  $("fold-dsp").dataset.value = String(fold.dsp);
  $("fold-pe").textContent = digits(fold.pe, 5);
  $("fold-pe").dataset.value = String(fold.pe);
  $("fold-amplitude").textContent = fold.amplitude === null ? "–" : fold.amplitude.toFixed(4);
  $("fold-sigma").textContent = fold.sigma_h === null ? "not known (not a minimum of the search)" : fold.sigma_h.toExponential(3) + " h";
  const traces = [];
  fold.curves.forEach((curve, k) => {
    // Phases 0 to 1.1: the first tenth again after 1.
    const phase = curve.phase.slice(), mag = curve.mag.slice(), err = curve.err.slice(), residual = curve.residual.slice();
    curve.phase.forEach((p, i) => {
      if (p < 0.1) {
        phase.push(p + 1); mag.push(curve.mag[i]); err.push(curve.err[i]); residual.push(curve.residual[i]);
      }
    });
    const marker = { color: COLOURS[k % COLOURS.length], symbol: SYMBOLS[k % SYMBOLS.length], size: 5 };
    traces.push({ name: curve.label, legendgroup: curve.label, x: phase, y: mag, mode: "markers", marker,
                  error_y: { type: "data", array: err, visible: true, thickness: 0.6, width: 0, color: marker.color } });
    traces.push({ name: curve.label, legendgroup: curve.label, showlegend: false, x: phase, y: residual, mode: "markers",
                  marker, xaxis: "x", yaxis: "y2" });
  });
  traces.push({ name: "model", x: fold.model.phase, y: fold.model.mag, mode: "lines", line: { color: "#000", width: 1.5 } });
  const layout = {
    margin: { l: 60, r: 15, t: 10, b: 45 }, hovermode: "closest",
    legend: { orientation: "h", x: 0, y: 1.01, yanchor: "bottom" },
    xaxis: { title: "phase", range: [0, 1.1], anchor: "y2" },
    yaxis: { title: "magnitude − zero point", autorange: "reversed", domain: [0.3, 1] },
    yaxis2: { title: "residual", autorange: "reversed", domain: [0, 0.24], zeroline: true },
  };
  Plotly.react($("fold"), traces, layout, { displaylogo: false, responsive: true });
  const aliases = $("aliases");
  aliases.textContent = "";
  // 2P and P/2 have their own buttons.
  for (const alias of fold.aliases.filter((a) => a.relation !== "2P" && a.relation !== "P/2")) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = alias.relation;
    button.title = alias.period_h.toPrecision(10) + " h";
    button.addEventListener("click", () => fitPeriod(alias.period_h));
    aliases.appendChild(button);
  }
}

// Steps go by a fraction of the sigma of the minimum they started from (or of the grid's
// spacing where the period is no minimum of the search).
function step(sign) {
  const fold = state.fold;
  if (!fold || !state.unit) return;
  state.stepping = true;
  fitPeriod(fold.period_h + sign * Number($("step").value || 0.1) * state.unit.value);
}

// "a" walks through the aliases of the period it was first pressed at, then back to it.
function nextAlias() {
  const fold = state.fold;
  if (!fold) return;
  let run = state.aliasRun;
  if (!run || !run.visited.includes(fold.period_h)) {
    run = state.aliasRun = { list: fold.aliases.concat([{ period_h: fold.period_h, relation: "back" }]), next: 0,
                             visited: [fold.period_h] };
  }
  const alias = run.list[run.next % run.list.length];
  run.next += 1;
  run.visited.push(alias.period_h);
  fitPeriod(alias.period_h);
}

// --- controls and exports -------------------------------------------------------------------------
async function searchAgain() {
  try {
    await post("search", { order: $("order").value, zero_points: $("zero-points").value, periods: $("periods").value,
                           window: $("window").checked });
  } catch (error) {
    say(error.message);
    return;
  }
  say("");
  await followSearch();
}

async function exportOne(what) {
  const message = $("export-message");
  message.classList.remove("error");
  const body = { what, name: $("export-name").value, replace: $("export-replace").checked, period_h: state.period,
                 frequency: state.axis === "frequency", log: state.log };
  if (state.view) body.view = (state.log ? state.view.map((v) => 10 ** v) : state.view).slice().sort((a, b) => a - b);
  try {
    const answer = await post("export", body);
    message.textContent = "written: " + answer.written;
  } catch (error) {
    message.classList.add("error");
    message.textContent = error.message;
  }
}

function hookControls() {
  $("rerun").addEventListener("click", searchAgain);
  $("window").addEventListener("change", searchAgain);
  $("stop").addEventListener("click", () => post("stop").catch((error) => say(error.message)));
  $("axis").addEventListener("change", () => { state.axis = $("axis").value; state.view = null; drawPeriodogram(); });
  $("log").addEventListener("change", () => { state.log = $("log").checked; state.view = null; drawPeriodogram(); });
  $("reset-zoom").addEventListener("click", () => { state.view = null; drawPeriodogram(); });
  $("fit").addEventListener("click", () => fitPeriod($("period").value));
  $("period").addEventListener("keydown", (event) => { if (event.key === "Enter") fitPeriod($("period").value); });
  $("minus").addEventListener("click", () => step(-1));
  $("plus").addEventListener("click", () => step(1));
  $("double").addEventListener("click", () => state.period && fitPeriod(state.period * 2));
  $("half").addEventListener("click", () => state.period && fitPeriod(state.period / 2));
  for (const button of document.querySelectorAll("#exports button[data-what]"))
    button.addEventListener("click", () => exportOne(button.dataset.what));
  document.addEventListener("keydown", (event) => {
    if (event.target.closest("input, select, textarea") || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === "ArrowLeft") step(-1);
    else if (event.key === "ArrowRight") step(1);
    else if (event.key === "2" && state.period) fitPeriod(state.period * 2);
    else if (event.key === "h" && state.period) fitPeriod(state.period / 2);
    else if (event.key === "a") nextAlias();
    else return;
    event.preventDefault();
  });
}

window.addEventListener("DOMContentLoaded", () => {
  if (typeof Plotly === "undefined") {
    say("the plotting library (plotly.js, Debian's python3-plotly) was not found when lcexplore was built");
    return;
  }
  Plotly.newPlot($("periodogram"), [], { margin: { t: 10 } }, { displaylogo: false }).then(hookPeriodogram);
  hookControls();
  followSearch().catch((error) => say(error.message));
});
