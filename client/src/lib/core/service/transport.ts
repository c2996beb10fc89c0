/**
 * Service access: every request to the platform service goes through `apiFetch`, which resolves
 * the path against the service origin, includes the session cookies and, inside the desktop host,
 * sends the request through the host's HTTP bridge.
 */
import { releaseAnswer } from './answer';
import { DESKTOP, desktopBridge, getPlatform, isNativePlatform, pageWindow, WEB } from '../platform';

const BUILD_DEFAULT_SERVICE_URL = 'https://localhost:8443';

/** Schemes that already name a complete resource and are never prefixed with the service origin. */
const ABSOLUTE_PREFIXES = ['http://', 'https://', 'blob:', 'data:'] as const;

/** `RequestInit` with headers as a plain object, which is what every caller in this interface passes. */
export interface ApiRequestInit extends Omit<RequestInit, 'headers'> {
	headers?: Record<string, string>;
}

function withoutTrailingSlash(url: string): string {
	return url.endsWith('/') ? url.slice(0, -1) : url;
}

function configuredServiceUrl(): string {
	const fromHost = desktopBridge()?.serviceUrl;
	if (typeof fromHost === 'string' && fromHost !== '') return fromHost;
	return import.meta.env.VITE_SERVICE_URL || BUILD_DEFAULT_SERVICE_URL;
}

/**
 * The service origin for the current setting. On the web the interface is served by the service
 * itself, so paths stay relative to the site.
 */
export function getApiBaseUrl(): string {
	if (getPlatform() === WEB) return '';
	return withoutTrailingSlash(configuredServiceUrl());
}

/** Turns a service path ("/api/...") into a full URL; complete URLs are returned unchanged. */
export function resolveApiUrl(pathOrUrl: string): string {
	if (ABSOLUTE_PREFIXES.some((prefix) => pathOrUrl.startsWith(prefix))) return pathOrUrl;
	return getApiBaseUrl() + pathOrUrl;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
	const wanted = name.toLowerCase();
	return Object.keys(headers).some((key) => key.toLowerCase() === wanted);
}

function isFormData(body: unknown): boolean {
	return typeof FormData !== 'undefined' && body instanceof FormData;
}

/**
 * The headers a request goes out with: JSON bodies are labelled as such unless the caller said
 * otherwise; form data is left alone so the transport can add the multipart boundary.
 */
export function requestHeaders(
	method: string,
	body: ApiRequestInit['body'],
	headers: Record<string, string> = {}
): Record<string, string> {
	if (method === 'GET' || isFormData(body) || hasHeader(headers, 'Content-Type')) return headers;
	return { 'Content-Type': 'application/json', ...headers };
}

type FetchFunction = typeof fetch;

let nativeTransport: Promise<FetchFunction> | null = null;

/** Loads the bridge-backed fetch once; concurrent first requests share the same pending load. */
function loadNativeTransport(): Promise<FetchFunction> {
	nativeTransport ??= import('../native-fetch').then(
		(module) => module.nativeFetch,
		(error: unknown) => {
			// A failed load (e.g. a missing chunk) is retried by the next request instead of
			// leaving every later request broken.
			nativeTransport = null;
			throw error;
		}
	);
	return nativeTransport;
}

async function transport(): Promise<FetchFunction> {
	if (getPlatform() === DESKTOP) return loadNativeTransport();
	return (input, init) => fetch(input, init);
}

/**
 * Sends a request to the service and returns the answer as it is: no status check, no parsing.
 * Transport failures (no network, host refusal, cancellation) are thrown.
 */
export async function apiFetch(pathOrUrl: string, init: ApiRequestInit = {}): Promise<Response> {
	const method = (init.method ?? 'GET').toUpperCase();
	const headers = requestHeaders(method, init.body, init.headers);
	const send = await transport();
	return send(resolveApiUrl(pathOrUrl), { credentials: 'include', ...init, method, headers });
}

/** How long a downloaded blob stays addressable: the engine reads it after the click returns. */
const DOWNLOAD_URL_LIFETIME_MS = 60_000;

function clickDownloadLink(href: string, fileName: string): void {
	const doc = pageWindow()?.document;
	if (!doc) throw new Error('Downloads need a page');
	const link = doc.createElement('a');
	link.href = href;
	link.download = fileName;
	link.style.display = 'none';
	doc.body.appendChild(link);
	link.click();
	link.remove();
}

/**
 * A service file as a blob, for images and downloads. Fails with "Download failed: <status>" when
 * the service refuses it (the refusal's body is let go, so no bridge connection stays held).
 */
export async function fetchFile(pathOrUrl: string, signal?: AbortSignal): Promise<Blob> {
	const response = await apiFetch(pathOrUrl, { signal });
	if (!response.ok) {
		void releaseAnswer(response);
		throw new Error(`Download failed: ${response.status}`);
	}
	return response.blob();
}

/**
 * Saves a service file under `fileName`. Inside the native containers the service cannot be
 * reached by a plain link (the session lives in the host), so the file is fetched first.
 */
export async function downloadFile(pathOrUrl: string, fileName: string): Promise<void> {
	if (!isNativePlatform()) {
		clickDownloadLink(resolveApiUrl(pathOrUrl), fileName);
		return;
	}
	const objectUrl = URL.createObjectURL(await fetchFile(pathOrUrl));
	try {
		clickDownloadLink(objectUrl, fileName);
	} finally {
		setTimeout(() => URL.revokeObjectURL(objectUrl), DOWNLOAD_URL_LIFETIME_MS);
	}
}
