import { beforeEach, describe, expect, it } from 'vitest';
import { FakeHttpBridge, FakeStreamHost, stubDesktop } from '$test/fake-host';
import { forgetStreamTickets, nativeFetch, REQUEST_CANCELLED, STREAM_BODY_LIMIT } from './native-fetch';

const text = (value: string) => new TextEncoder().encode(value);

function desktopWith(bridge: FakeHttpBridge): FakeHttpBridge {
	stubDesktop(bridge.invoke);
	return bridge;
}

/** Lets pending promise callbacks run, so the fetch reaches the step the test waits for. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('nativeFetch', () => {
	it('reassembles the body from the host chunks and exposes the answer head', async () => {
		const bridge = desktopWith(
			new FakeHttpBridge({
				status: 201,
				statusText: 'Created',
				url: 'https://service.test/api/items/3',
				headers: [
					['content-type', 'application/json'],
					['x-request-id', 'abc']
				],
				chunks: [text('{"success":'), text('true,'), text('"id":3}')]
			})
		);

		const response = await nativeFetch('https://service.test/api/items', { method: 'POST' });

		expect(response.status).toBe(201);
		expect(response.statusText).toBe('Created');
		expect(response.ok).toBe(true);
		expect(response.url).toBe('https://service.test/api/items/3');
		expect(response.headers.get('x-request-id')).toBe('abc');
		expect(await response.json()).toEqual({ success: true, id: 3 });
		expect(bridge.argsOf('http.fetch_send')).toEqual([{ rid: 7 }]);
		expect(bridge.argsOf('http.fetch_read_body')).toHaveLength(4);
	});

	const largeBinary = Uint8Array.from({ length: 100_003 }, (_, i) => (i * 31 + 7) % 256);
	it.each([
		['no body', undefined, null],
		['a short text', 'héllo', Buffer.from('héllo').toString('base64')],
		['binary larger than one encoding slice', largeBinary, Buffer.from(largeBinary).toString('base64')]
	])('sends %s as one base64 string', async (_name, body, expected) => {
		const bridge = desktopWith(new FakeHttpBridge());
		await nativeFetch('https://service.test/upload', { method: body ? 'PUT' : 'GET', body });
		expect(bridge.argsOf('http.fetch')[0]?.body).toBe(expected);
	});

	it('sends the caller headers together with those the request derives itself', async () => {
		const bridge = desktopWith(new FakeHttpBridge());
		const form = new FormData();
		form.append('file', new Blob(['abc']), 'a.txt');

		await nativeFetch('https://service.test/api/upload', {
			method: 'POST',
			headers: { Accept: 'application/json' },
			body: form
		});

		const start = bridge.argsOf('http.fetch')[0];
		expect(start?.method).toBe('POST');
		expect(start?.url).toBe('https://service.test/api/upload');
		const headers = new Map(start?.headers as [string, string][]);
		expect(headers.get('accept')).toBe('application/json');
		expect(headers.get('content-type')).toMatch(/^multipart\/form-data; boundary=/);
	});

	it.each([101, 103, 204, 205, 304])('answers status %i without a body stream', async (status) => {
		const bridge = desktopWith(new FakeHttpBridge({ status, statusText: '' }));
		const response = await nativeFetch('https://service.test/api/x');
		expect(response.status).toBe(status);
		expect(response.ok).toBe(status >= 200 && status < 300);
		expect(response.body).toBeNull();
		expect(bridge.argsOf('http.fetch_read_body')).toEqual([]);
	});

	it('keeps the body stream for a 200 answer', async () => {
		desktopWith(new FakeHttpBridge({ chunks: [text('ok')] }));
		const response = await nativeFetch('https://service.test/api/x');
		expect(await response.text()).toBe('ok');
	});

	it('fails with the host error when the bridge refuses the request', async () => {
		const bridge = new FakeHttpBridge();
		stubDesktop(async (cmd, args) => {
			if (cmd === 'http.fetch') throw new Error('url not allowed on the configured scope');
			return bridge.invoke(cmd, args);
		});
		await expect(nativeFetch('http://service.test/api/x')).rejects.toThrow(
			'url not allowed on the configured scope'
		);
	});

	describe('cancellation', () => {
		it('never reaches the host when the signal is already aborted', async () => {
			const bridge = desktopWith(new FakeHttpBridge());
			const controller = new AbortController();
			controller.abort();
			await expect(
				nativeFetch('https://service.test/api/x', { signal: controller.signal })
			).rejects.toThrow(REQUEST_CANCELLED);
			expect(bridge.calls).toEqual([]);
		});

		it.each([
			['starting', 'http.fetch', []],
			['waiting for the answer', 'http.fetch_send', [{ rid: 7 }]]
		])('fails with "Request cancelled" when aborted while %s', async (_when, heldCommand, cancels) => {
			const bridge = desktopWith(new FakeHttpBridge());
			bridge.held.add(heldCommand);
			const controller = new AbortController();
			const pending = nativeFetch('https://service.test/api/x', { signal: controller.signal });
			await settle();
			controller.abort();
			await expect(pending).rejects.toThrow(REQUEST_CANCELLED);
			expect(bridge.argsOf('http.fetch_cancel')).toEqual(cancels);
		});

		it('fails the body stream and releases the host body when aborted while reading', async () => {
			const bridge = desktopWith(new FakeHttpBridge({ chunks: [text('first'), text('second')] }));
			const controller = new AbortController();
			const response = await nativeFetch('https://service.test/api/x', {
				signal: controller.signal
			});
			const reader = response.body!.getReader();
			expect(new TextDecoder().decode((await reader.read()).value)).toBe('first');

			bridge.held.add('http.fetch_read_body');
			const nextRead = reader.read();
			await settle();
			controller.abort();

			await expect(nextRead).rejects.toThrow(REQUEST_CANCELLED);
			expect(bridge.argsOf('http.fetch_cancel_body')).toEqual([{ bodyId: 9 }]);
		});
	});
});

describe('nativeFetch in one round trip', () => {
	beforeEach(() => forgetStreamTickets());

	const binary = Uint8Array.from({ length: 7_001 }, (_, i) => (i * 13 + 5) % 256);
	it.each([
		['GET without a body', 'GET', undefined, null],
		['POST with JSON', 'POST', '{"a":"é"}', new TextEncoder().encode('{"a":"é"}')],
		['PUT with binary', 'PUT', binary, binary]
	])('sends %s as one scheme request and answers with the service head', async (_n, method, body, sent) => {
		const host = new FakeStreamHost(
			() =>
				new Response('{"success":true}', {
					status: 201,
					statusText: 'Created',
					headers: { 'content-type': 'application/json', 'x-request-id': 'r1' }
				})
		).install();

		const response = await nativeFetch('https://service.test/api/items?x=1', {
			method,
			headers: { Accept: 'application/json' },
			body
		});

		expect(host.requests).toHaveLength(1);
		const seen = host.requests[0]!;
		expect(seen.method).toBe(method);
		expect(seen.url).toBe('https://service.test/api/items?x=1');
		expect(new Map(seen.headers).get('accept')).toBe('application/json');
		expect(seen.body).toEqual(sent);
		expect(response.status).toBe(201);
		expect(response.statusText).toBe('Created');
		expect(response.url).toBe('https://service.test/api/items?x=1#final');
		expect(response.headers.get('x-request-id')).toBe('r1');
		expect(response.headers.has('mavoli-url')).toBe(false);
		expect(await response.json()).toEqual({ success: true });
		expect(host.argsOf('http.fetch')).toEqual([]);
	});

	it('uses every ticket once and collects them in batches ahead of need', async () => {
		const host = new FakeStreamHost().install();
		await Promise.all(Array.from({ length: 20 }, () => nativeFetch('https://service.test/api/x')));
		for (let i = 0; i < 20; i++) await nativeFetch('https://service.test/api/y');
		const tickets = host.requests.map((request) => request.ticket);
		expect(new Set(tickets).size).toBe(40);
		expect(host.argsOf('http.stream_tickets').length).toBeLessThanOrEqual(6);
	});

	it('fails with the host error when the host refuses the request', async () => {
		const host = new FakeStreamHost(
			() => new Response(null, { status: 502, headers: { 'Mavoli-Bridge-Error': 'url not allowed on the configured scope: x' } })
		).install();
		await expect(nativeFetch('https://elsewhere.test/')).rejects.toThrow(
			'url not allowed on the configured scope: x'
		);
		expect(host.requests).toHaveLength(1);
	});

	it('answers bodyless statuses without a body stream', async () => {
		new FakeStreamHost(() => new Response(null, { status: 204 })).install();
		const response = await nativeFetch('https://service.test/api/x', { method: 'DELETE' });
		expect(response.status).toBe(204);
		expect(response.body).toBeNull();
	});

	it('sends a body the page made itself beyond the limit through the commands', async () => {
		const host = new FakeStreamHost().install();
		const commands = new FakeHttpBridge();
		stubDesktop(
			(cmd, args) => (cmd.startsWith('http.stream') ? host.invoke(cmd, args) : commands.invoke(cmd, args)),
			'https://service.test',
			'/__bridge/fetch/'
		);
		const big = Uint8Array.from({ length: STREAM_BODY_LIMIT * 2 + 5 }, (_, i) => i % 253);
		await nativeFetch('https://service.test/api/export', { method: 'POST', body: big });
		expect(host.requests).toEqual([]);
		expect(commands.argsOf('http.fetch')[0]?.body).toBeNull();
		// In pieces, in order, then sent.
		const pieces = commands.argsOf('http.fetch_append_body');
		expect(pieces.map((piece) => piece.rid)).toEqual([7, 7, 7]);
		const joined = Buffer.concat(pieces.map((piece) => Buffer.from(String(piece.data), 'base64')));
		expect(joined.equals(Buffer.from(big))).toBe(true);
		const order = commands.calls.map((call) => call.cmd);
		expect(order.indexOf('http.fetch_send')).toBeGreaterThan(order.lastIndexOf('http.fetch_append_body'));
	}, 30_000); // megabytes of base64 in a test process shared with other builds

	it('fails with "Request cancelled" and stops the host request when aborted while waiting', async () => {
		const host = new FakeStreamHost().install();
		host.held = true;
		const controller = new AbortController();
		const pending = nativeFetch('https://service.test/api/slow', { signal: controller.signal });
		await settle();
		await settle();
		controller.abort();
		await expect(pending).rejects.toThrow(REQUEST_CANCELLED);
		expect(host.argsOf('http.stream_cancel')).toEqual([{ ticket: host.requests[0]!.ticket }]);
	});
});
