/**
 * A page window for tests of the sign-in code: storage that behaves like the browser's, an
 * address that can be read and followed, and optionally the desktop host's bridge.
 */
import { vi } from 'vitest';
import type { InvokeHandler } from '$test/fake-host';

export class MemoryStorage implements Storage {
	readonly #items = new Map<string, string>();
	get length(): number {
		return this.#items.size;
	}
	clear(): void {
		this.#items.clear();
	}
	getItem(key: string): string | null {
		return this.#items.get(key) ?? null;
	}
	key(index: number): string | null {
		return [...this.#items.keys()][index] ?? null;
	}
	removeItem(key: string): void {
		this.#items.delete(key);
	}
	setItem(key: string, value: string): void {
		this.#items.set(key, String(value));
	}
}

export interface TestWindow {
	localStorage: MemoryStorage;
	sessionStorage: MemoryStorage;
	location: { href: string; assign: ReturnType<typeof vi.fn> };
	history: { state: unknown; replaceState: ReturnType<typeof vi.fn> };
}

/** Installs the window; pass `invoke` to make it the desktop host's window. */
export function stubTestWindow(
	options: { href?: string; invoke?: InvokeHandler; serviceUrl?: string } = {}
): TestWindow {
	const win = Object.assign(new EventTarget(), {
		localStorage: new MemoryStorage(),
		sessionStorage: new MemoryStorage(),
		location: { href: options.href ?? 'app://localhost/dashboard', assign: vi.fn() },
		history: { state: null, replaceState: vi.fn() },
		...(options.invoke
			? {
					__MAVOLI__: {
						platform: 'desktop' as const,
						serviceUrl: options.serviceUrl ?? 'https://service.test',
						invoke: options.invoke
					}
				}
			: {})
	});
	vi.stubGlobal('window', win);
	return win;
}

/** Service answers for `apiFetch` in the browser setting (the global `fetch`), recorded. */
export function stubServiceFetch(answer: (url: string, init: RequestInit) => Response | Promise<Response>) {
	const fetchSpy = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => answer(String(url), init ?? {}));
	vi.stubGlobal('fetch', fetchSpy);
	return fetchSpy;
}

export function requestBody(init: RequestInit | undefined): unknown {
	return typeof init?.body === 'string' ? JSON.parse(init.body) : init?.body;
}
