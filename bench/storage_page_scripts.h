// Page scripts of the storage benchmark, run in the host's window through WebDriver. They speak to
// the local service the way the interface's storage code does: one-round-trip requests through the
// host's scheme, files chosen in the host's chooser and sent by handle, multipart parts as byte
// ranges of the chosen file, the host's progress events counted.
#pragma once

namespace bench {

// Must be joined in front of another script, which then shares its scope: done is the callback
// WebDriver appends as the last argument, and progress starts at zero on each run. Each hostFetch
// uses up one ticket, refilled 32 at a time when none are left, so an upload of 52 parts plus
// start and complete takes 54 tickets in two batches. The fetch itself is a POST; the real method
// and URL travel URI-encoded in a header, which cannot carry arbitrary Unicode. Callers of
// startTicker must make busy() true beforehand, or its loop ends at once, and false before
// awaiting it.
inline constexpr const char* kStoragePrelude = R"js(
const done = arguments[arguments.length - 1];
const invoke = window.__MAVOLI__.invoke;
const streamPath = window.__MAVOLI__.streamPath;
const tickets = [];
async function ticket() {
  if (tickets.length === 0) tickets.push(...(await invoke('http.stream_tickets', { count: 32 })));
  return tickets.pop();
}
// One request through the host: `extra` may name a body on disk (bodyFile, multipart).
async function hostFetch(method, url, json, extra = {}) {
  const headers = json === undefined ? [] : [['Content-Type', 'application/json']];
  const description = { method, url, headers, ...extra };
  const response = await fetch(streamPath + (await ticket()), {
    method: 'POST',
    headers: { 'Mavoli-Request': encodeURIComponent(JSON.stringify(description)) },
    body: json === undefined ? undefined : new TextEncoder().encode(JSON.stringify(json)),
  });
  const failure = response.headers.get('Mavoli-Bridge-Error');
  if (failure !== null) throw new Error(failure);
  return response;
}
async function jsonOf(response, what) {
  const text = await response.text();
  if (response.status < 200 || response.status > 299) throw new Error(what + ': HTTP ' + response.status + ' ' + text.slice(0, 200));
  return JSON.parse(text);
}
// Counts the host's upload progress reports and keeps the last one.
const progress = { events: 0, last: null };
window.addEventListener('mavoli:event', (event) => {
  if (event.detail && event.detail.event === 'http-upload-progress') {
    progress.events++;
    progress.last = event.detail.payload;
  }
});
// Keeps a command going round while `busy()` holds; its longest round trip is how long the host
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
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  })();
}
function randomName() {
  return Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => (b % 36).toString(36)).join('');
}
)js";

// args: service, email, password. Signs in; the session stays in the host's cookie store.
inline constexpr const char* kSignIn = R"js(
const [service, email, password] = arguments;
(async () => {
  const answer = await jsonOf(await hostFetch('POST', service + '/api/auth/login', { email, password }), 'sign-in');
  done({ ok: answer.success === true });
})().catch((error) => done({ error: String((error && error.message) || error) }));
)js";

// args: service, partSize. Chooses one file (the benchmark picks it), then uploads it multipart:
// start, each part PUT from disk as a byte range of the file, complete.
inline constexpr const char* kMultipartUpload = R"js(
const [service, partSize] = arguments;
const figures = { stage: 'files.choose' };
let moving = false;
(async () => {
  const files = await invoke('files.choose', {});
  if (files.length !== 1) throw new Error('the chooser gave ' + files.length + ' files');
  const file = files[0];
  figures.size = file.size;
  const key = 'documents/' + randomName() + '-' + file.name;
  const partCount = Math.ceil(file.size / partSize);
  moving = true;
  const ticker = startTicker(figures, () => moving);
  const start = performance.now();
  figures.stage = 'start';
  const started = await jsonOf(await hostFetch('POST', service + '/api/files/presigned-multipart-url',
    { key, contentType: 'application/octet-stream', fileSize: file.size, partCount }), 'multipart start');
  const parts = [];
  figures.partMs = [];
  for (const part of started.parts) {
    figures.stage = 'part ' + part.partNumber;
    const offset = (part.partNumber - 1) * partSize;
    const length = Math.min(partSize, file.size - offset);
    const began = performance.now();
    const response = await hostFetch('PUT', part.presignedUrl, undefined, {
      bodyFile: file.handle, bodyOffset: offset, bodyLength: length, reportProgress: true,
    });
    const etag = response.headers.get('ETag');
    await response.arrayBuffer();
    if ((response.status !== 200 && response.status !== 204) || !etag) {
      throw new Error('part ' + part.partNumber + ': HTTP ' + response.status + (etag ? '' : ' without ETag'));
    }
    parts.push({ partNumber: part.partNumber, etag });
    figures.partMs.push(performance.now() - began);
  }
  figures.stage = 'complete';
  const stored = await jsonOf(await hostFetch('POST', service + '/api/files/complete-multipart-upload', {
    uploadId: started.uploadId, key, parts, fileName: file.name, contentType: 'application/octet-stream',
    contentLength: file.size,
  }), 'multipart complete');
  figures.ms = performance.now() - start;
  moving = false;
  await ticker;
  figures.parts = parts.length;
  figures.documentId = stored.documentId;
  figures.storedSize = stored.fileSize;
  figures.progressEvents = progress.events;
  figures.stage = 'done';
  await invoke('files.release', { handle: file.handle });
  done(figures);
})().catch((error) => {
  moving = false;
  figures.error = String((error && error.message) || error);
  done(figures);
});
)js";

// args: service. Chooses one file and stores it in one request (form field `file`, by handle).
inline constexpr const char* kSingleUpload = R"js(
const [service] = arguments;
const figures = { stage: 'files.choose' };
let moving = false;
(async () => {
  const files = await invoke('files.choose', {});
  if (files.length !== 1) throw new Error('the chooser gave ' + files.length + ' files');
  const file = files[0];
  figures.size = file.size;
  const key = 'documents/' + randomName() + '-' + file.name;
  moving = true;
  const ticker = startTicker(figures, () => moving);
  figures.stage = 'upload';
  const start = performance.now();
  const query = '?key=' + encodeURIComponent(key) + '&contentType=application%2Foctet-stream';
  const stored = await jsonOf(await hostFetch('POST', service + '/api/files/storage' + query, undefined, {
    multipart: [{ name: 'file', file: file.handle, filename: file.name, type: 'application/octet-stream' }],
    reportProgress: true,
  }), 'store');
  figures.ms = performance.now() - start;
  moving = false;
  await ticker;
  figures.documentId = stored.documentId;
  figures.storedSize = stored.fileSize;
  figures.progressEvents = progress.events;
  figures.stage = 'done';
  await invoke('files.release', { handle: file.handle });
  done(figures);
})().catch((error) => {
  moving = false;
  figures.error = String((error && error.message) || error);
  done(figures);
});
)js";

}  // namespace bench
