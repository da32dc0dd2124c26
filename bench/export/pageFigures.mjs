// What the export benchmark notes in the page, in Chromium and in the desktop program's web view
// alike, and where the time of one export went by those notes.

// In the page: long tasks (where the browser reports them), the frames drawn, every IPC call's
// start and end, the big JSON encodings, the click on the export action and the exporter's success
// line; and a way to find a button by its accessible name.
export function instrument() {
  window.__button = (name) =>
    [...document.querySelectorAll('button')].find(
      (b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name,
    );
  const bench = (window.__bench = { longTasks: [], frames: [], calls: [], encodings: [], click: null, saved: null });
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) {
        bench.longTasks.push({ start: task.startTime, duration: task.duration });
      }
    }).observe({ type: 'longtask', buffered: true });
  }
  const frame = (time) => {
    bench.frames.push(time);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const fetch = window.fetch;
  window.fetch = async (url, init) => {
    const command = decodeURIComponent(String(url).split('/__ipc/')[1] ?? '');
    const body = init?.body;
    const bytes = body?.byteLength ?? body?.length ?? 0;
    const call = { command, start: performance.now(), end: null, bytes };
    if (bytes < 1000) call.body = typeof body === 'string' ? body : new TextDecoder().decode(body);
    bench.calls.push(call);
    try {
      return await fetch(url, init);
    } finally {
      call.end = performance.now();
    }
  };
  const stringify = JSON.stringify;
  JSON.stringify = function (...args) {
    const start = performance.now();
    const text = stringify.apply(this, args);
    if (text?.length > 1e6) bench.encodings.push({ start, end: performance.now(), length: text.length });
    return text;
  };
  const log = console.log;
  console.log = function (...args) {
    if (String(args[0]).startsWith('EPUB saved successfully')) bench.saved = performance.now();
    return log.apply(this, args);
  };
  document.addEventListener(
    'click',
    (event) => {
      const button = event.target instanceof Element ? event.target.closest('button') : null;
      if (button?.textContent === 'Export EPUB') bench.click = performance.now();
    },
    true,
  );
}

export const longest = (tasks) => Math.max(0, ...tasks.map((t) => t.duration));
export const span = (calls) =>
  calls.length ? Math.max(...calls.map((c) => c.end)) - Math.min(...calls.map((c) => c.start)) : 0;

// The longest time between two frames drawn that overlaps the span from..to: how long the window
// stood still.
export function longestFrameGap(frames, from, to) {
  let gap = 0;
  for (let i = 1; i < frames.length; i++) {
    if (frames[i] >= from && frames[i - 1] <= to) gap = Math.max(gap, frames[i] - frames[i - 1]);
  }
  return gap;
}

// The phases of the export noted in `run` (window.__bench): from the click on the export action
// to the exporter's success.
export function phases(run) {
  const calls = (command) => run.calls.filter((c) => c.command === command);
  const [save] = calls('plugin:dialog|save');
  const reads = calls('plugin:fs|read_text_file');
  const [host] = calls('export_epub');
  // From the start of the JSON encoding of the export's arguments to the host call: the arguments'
  // text, its UTF-8 bytes and the cover's text put in.
  const [args] = run.encodings.filter((e) => e.start >= run.click && e.start <= host.start).slice(-1);
  const encoding = args ? host.start - args.start : 0;
  return {
    total: run.saved - run.click,
    save: save.end - run.click,
    afterDialog: run.saved - save.end,
    loadsAndConversion: host.start - save.end - encoding,
    reads: reads.length,
    readSpan: span(reads),
    encoding,
    body: host.bytes,
    host: host.end - host.start,
    after: run.saved - host.end,
    longTasks: run.longTasks.filter((t) => t.start + t.duration >= run.click && t.start <= run.saved),
    frameGap: longestFrameGap(run.frames, save.end, run.saved),
  };
}
