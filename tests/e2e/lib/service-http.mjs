// Talking to the local service from the test itself, as a browser or a mail reader would: HTTPS
// trusting the service's own CA, redirects left to the caller, and the development outbox.
import { readFileSync } from 'node:fs';
import { request } from 'node:https';

import { withTimeout } from './wait.mjs';

// One request; returns { status, headers, text }. `form` sends an urlencoded body, `json` a JSON one.
export function serviceRequest(service, path, { method = 'GET', form, json, headers = {}, timeout = 10_000 } = {}) {
  const url = new URL(path, service.url);
  let body;
  const sent = { ...headers };
  if (form !== undefined) {
    body = new URLSearchParams(form).toString();
    sent['Content-Type'] = 'application/x-www-form-urlencoded';
  } else if (json !== undefined) {
    body = JSON.stringify(json);
    sent['Content-Type'] = 'application/json';
  }
  if (body !== undefined) sent['Content-Length'] = Buffer.byteLength(body);
  const exchange = new Promise((resolve, reject) => {
    const outgoing = request(url, { method, headers: sent, ca: readFileSync(service.caFile) }, (incoming) => {
      let text = '';
      incoming.setEncoding('utf8');
      incoming.on('data', (chunk) => (text += chunk));
      incoming.on('end', () => resolve({ status: incoming.statusCode, headers: incoming.headers, text }));
      incoming.on('error', reject);
    });
    outgoing.on('error', reject);
    outgoing.end(body);
  });
  return withTimeout(exchange, timeout, `${method} ${url}`);
}

// The messages the service "sent" to `address`, newest first: [{ channel, to, subject, body, ... }].
export async function outboxFor(service, address) {
  const answer = await serviceRequest(service, `/dev/outbox.json?to=${encodeURIComponent(address)}`);
  if (answer.status !== 200) throw new Error(`outbox answered ${answer.status}: ${answer.text.slice(0, 200)}`);
  return JSON.parse(answer.text);
}

// Request lines the service has logged so far for `method` and `path` (e.g. to count exchanges).
export function loggedRequests(service, method, path) {
  const line = `[http] ${method} ${path} `;
  return service.process.stderr.split('\n').filter((entry) => entry.includes(line));
}
