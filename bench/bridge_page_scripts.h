// The page side of the bridge benchmark: scripts run in the host's main window (WebDriver
// execute/async), calling window.__MAVOLI__.invoke exactly as the interface's bridge fetch does:
// http.fetch -> http.fetch_send -> http.fetch_read_body until the end flag, with bodies encoded and
// decoded by the same base64 routines the interface uses. Each script times itself with
// performance.now() and hands its figures back through the WebDriver callback.
#pragma once

namespace bench {

// Defines invoke, bytesToBase64 and base64ToBytes (the interface's own encoding rules: the
// engine's native Uint8Array base64 when present, else btoa/atob over 24 KiB slices), and readAll.
inline constexpr const char* kPagePrelude = R"js(
const done = arguments[arguments.length - 1];
const invoke = window.__MAVOLI__.invoke;
const ENCODE_SLICE = 3 * 8192;
function bytesToBase64(bytes) {
  if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
  const pieces = [];
  for (let start = 0; start < bytes.length; start += ENCODE_SLICE)
    pieces.push(btoa(String.fromCharCode(...bytes.subarray(start, start + ENCODE_SLICE))));
  return pieces.join('');
}
function base64ToBytes(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
// Reads a body to its end flag; onChunk(data, offset) sees every non-empty chunk.
async function readAll(bodyId, onChunk) {
  let offset = 0;
  for (;;) {
    const chunk = base64ToBytes(await invoke('http.fetch_read_body', { bodyId }));
    if (chunk.length === 0) throw new Error('body chunk without its end flag');
    const data = chunk.subarray(0, chunk.length - 1);
    if (data.length > 0) {
      if (onChunk) onChunk(data, offset);
      offset += data.length;
    }
    if (chunk[chunk.length - 1] === 1) return offset;
  }
}
async function request(method, url, body) {
  const headers = body === null ? [] : [['Content-Type', 'application/octet-stream']];
  const { rid } = await invoke('http.fetch', { method, url, headers, body });
  return invoke('http.fetch_send', { rid });
}
function fail(error) { done({ error: String((error && error.message) || error) }); }
)js";

// The smallest step performance.now() takes here, in ms (engines coarsen it).
inline constexpr const char* kClockResolution = R"js(
let last = performance.now();
const end = last + 100;
let step = Infinity;
for (;;) {
  const now = performance.now();
  if (now !== last) { step = Math.min(step, now - last); last = now; }
  if (now > end) break;
}
return step;
)js";

// args: url, samples, batch, warmup. Each sample is the mean time of `batch` consecutive small
// requests (body read to its end), split into its bridge steps (start, send, body reads). Also
// times the bare command round trip (app.version) the same way, as the floor every step pays.
inline constexpr const char* kSmallRequests = R"js(
const [url, samples, batch, warmup] = arguments;
(async () => {
  let bytes = 0;
  const steps = { start: 0, send: 0, read: 0 };
  async function once() {
    const t0 = performance.now();
    const { rid } = await invoke('http.fetch', { method: 'GET', url, headers: [], body: null });
    const t1 = performance.now();
    const head = await invoke('http.fetch_send', { rid });
    const t2 = performance.now();
    if (head.status !== 200) throw new Error('HTTP ' + head.status + ' from ' + url);
    bytes = await readAll(head.bodyId);
    const t3 = performance.now();
    steps.start += t1 - t0; steps.send += t2 - t1; steps.read += t3 - t2;
  }
  for (let i = 0; i < warmup; i++) await once();
  const times = [], start = [], send = [], read = [];
  for (let s = 0; s < samples; s++) {
    steps.start = steps.send = steps.read = 0;
    const began = performance.now();
    for (let i = 0; i < batch; i++) await once();
    times.push((performance.now() - began) / batch);
    start.push(steps.start / batch); send.push(steps.send / batch); read.push(steps.read / batch);
  }
  const floor = [];
  for (let s = 0; s < samples; s++) {
    const began = performance.now();
    for (let i = 0; i < batch; i++) await invoke('app.version', {});
    floor.push((performance.now() - began) / batch);
  }
  done({ times, steps: { start, send, read }, floor, bytes });
})().catch(fail);
)js";

// args: url. Downloads the body, checking each chunk against the server's byte pattern.
inline constexpr const char* kDownload = R"js(
const [url] = arguments;
(async () => {
  const start = performance.now();
  const head = await request('GET', url, null);
  if (head.status !== 200) throw new Error('HTTP ' + head.status + ' from ' + url);
  let chunks = 0, patternOk = true;
  const bytes = await readAll(head.bodyId, (data, offset) => {
    chunks++;
    if (data[0] !== offset % 251 || data[data.length - 1] !== (offset + data.length - 1) % 251) patternOk = false;
  });
  done({ ms: performance.now() - start, bytes, chunks, patternOk });
})().catch(fail);
)js";

// args: url, size. Builds a body of `size` bytes in the page (an export), encodes it as the bridge
// requires and sends it to the discarding endpoint in pieces (http.fetch_append_body). Returns the time of each step and the server's count, or
// the error and the step that failed (with the times of the steps before it).
inline constexpr const char* kUpload = R"js(
const [url, size] = arguments;
const figures = { stage: 'fill' };
let handingOver = false;
(async () => {
  const t0 = performance.now();
  const bytes = new Uint8Array(size);
  const seed = Math.min(size, 251 * 4096);
  for (let i = 0; i < seed; i++) bytes[i] = i % 251;
  for (let filled = seed; filled < size; filled *= 2) bytes.copyWithin(filled, 0, Math.min(filled, size - filled));
  const t1 = performance.now();
  figures.fillMs = t1 - t0;
  figures.nativeBase64 = typeof bytes.toBase64 === 'function';
  figures.stage = 'encode';
  const body = bytesToBase64(bytes);
  const t2 = performance.now();
  figures.encodeMs = t2 - t1;
  figures.base64Length = body.length;
  // Meanwhile another command keeps going round, as the interface's other calls would: its
  // longest round trip is how long the bridge stopped answering while it took the body.
  handingOver = true;
  figures.longestCall = 0;
  figures.calls = 0;
  const ticker = (async () => {
    while (handingOver) {
      const began = performance.now();
      await invoke('app.version', {});
      figures.longestCall = Math.max(figures.longestCall, performance.now() - began);
      figures.calls++;
    }
  })();
  figures.stage = 'http.fetch';
  const { rid } = await invoke('http.fetch', {
    method: 'POST', url, headers: [['Content-Type', 'application/octet-stream']], body: null,
  });
  // In pieces of about 1 MiB (the interface's BODY_PIECE_BYTES), so other commands get their turn;
  // 1,398,100 characters are 1,048,575 bytes, a whole number of base64 quanta.
  const PIECE_CHARS = 1398100;
  for (let offset = 0; offset < body.length; offset += PIECE_CHARS) {
    await invoke('http.fetch_append_body', { rid, data: body.slice(offset, offset + PIECE_CHARS) });
  }
  const t3 = performance.now();
  figures.startMs = t3 - t2;
  figures.stage = 'http.fetch_send';
  const head = await invoke('http.fetch_send', { rid });
  const t4 = performance.now();
  figures.sendMs = t4 - t3;
  handingOver = false;
  await ticker;
  figures.stage = 'http.fetch_read_body';
  let answer = '';
  await readAll(head.bodyId, (data) => { answer += new TextDecoder().decode(data); });
  figures.readMs = performance.now() - t4;
  figures.status = head.status;
  figures.answer = answer;
  figures.stage = 'done';
  done(figures);
})().catch((error) => {
  handingOver = false;
  figures.error = String((error && error.message) || error);
  done(figures);
});
)js";

// The one-round-trip path, as the interface's native fetch uses it: one-time tickets collected in
// batches, then a POST to the host's own scheme with the request in the "Mavoli-Request" header.
inline constexpr const char* kStreamPrelude = R"js(
const streamPath = window.__MAVOLI__.streamPath;
const tickets = [];
async function ticket() {
  if (tickets.length === 0) tickets.push(...(await invoke('http.stream_tickets', { count: 32 })));
  return tickets.pop();
}
async function streamFetch(description) {
  const response = await fetch(streamPath + (await ticket()), {
    method: 'POST',
    headers: { 'Mavoli-Request': encodeURIComponent(JSON.stringify(description)) },
  });
  const failure = response.headers.get('Mavoli-Bridge-Error');
  if (failure !== null) throw new Error(failure);
  return response;
}
// Keeps a command going round while `busy()` holds; its longest round trip is how long the bridge
// made other commands wait.
function startTicker(figures, busy) {
  figures.longestCall = 0;
  figures.calls = 0;
  return (async () => {
    while (busy()) {
      const began = performance.now();
      await invoke('app.version', {});
      figures.longestCall = Math.max(figures.longestCall, performance.now() - began);
      figures.calls++;
    }
  })();
}
)js";

// args: url, samples, batch, warmup. Like kSmallRequests, through the one-round-trip path.
inline constexpr const char* kStreamSmallRequests = R"js(
const [url, samples, batch, warmup] = arguments;
(async () => {
  let bytes = 0;
  async function once() {
    const response = await streamFetch({ method: 'GET', url, headers: [] });
    if (response.status !== 200) throw new Error('HTTP ' + response.status + ' from ' + url);
    bytes = (await response.arrayBuffer()).byteLength;
  }
  for (let i = 0; i < warmup; i++) await once();
  const times = [];
  for (let s = 0; s < samples; s++) {
    const began = performance.now();
    for (let i = 0; i < batch; i++) await once();
    times.push((performance.now() - began) / batch);
  }
  done({ times, bytes });
})().catch(fail);
)js";

// args: url. Downloads through the one-round-trip path, checking the pattern, while a command
// keeps going round.
inline constexpr const char* kStreamDownload = R"js(
const [url] = arguments;
(async () => {
  const figures = {};
  let moving = true;
  const ticker = startTicker(figures, () => moving);
  const start = performance.now();
  const response = await streamFetch({ method: 'GET', url, headers: [] });
  if (response.status !== 200) throw new Error('HTTP ' + response.status + ' from ' + url);
  const reader = response.body.getReader();
  let bytes = 0, chunks = 0, patternOk = true;
  for (;;) {
    const { done: ended, value } = await reader.read();
    if (ended) break;
    if (value[0] !== bytes % 251 || value[value.length - 1] !== (bytes + value.length - 1) % 251) patternOk = false;
    bytes += value.length;
    chunks++;
  }
  figures.ms = performance.now() - start;
  moving = false;
  await ticker;
  done(Object.assign(figures, { bytes, chunks, patternOk }));
})().catch(fail);
)js";

// args: url. Asks the host's file chooser for one file (the benchmark picks it in the dialog),
// then uploads it by handle, from disk, while a command keeps going round.
inline constexpr const char* kChosenUpload = R"js(
const [url] = arguments;
const figures = { stage: 'files.choose' };
let moving = false;
(async () => {
  const files = await invoke('files.choose', {});
  if (files.length !== 1) throw new Error('the chooser gave ' + files.length + ' files');
  figures.size = files[0].size;
  figures.stage = 'upload';
  moving = true;
  const ticker = startTicker(figures, () => moving);
  const start = performance.now();
  const response = await streamFetch({
    method: 'POST', url, headers: [['Content-Type', 'application/octet-stream']], bodyFile: files[0].handle,
  });
  figures.answer = await response.text();
  figures.status = response.status;
  figures.ms = performance.now() - start;
  moving = false;
  await ticker;
  figures.stage = 'done';
  done(figures);
})().catch((error) => {
  moving = false;
  figures.error = String((error && error.message) || error);
  done(figures);
});
)js";

}  // namespace bench
