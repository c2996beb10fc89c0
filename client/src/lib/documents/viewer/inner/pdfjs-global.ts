// The engine's viewer components read the engine from the global object: it must be set before
// they are evaluated, so this module is imported first.
import * as pdfjsLib from 'pdfjs-dist';

// The engine reads page text with `for await` over a stream; the web view's streams (WebKitGTK
// 2.50) cannot be iterated that way, so they get the standard iterator here.
const streams = ReadableStream.prototype as unknown as Record<symbol, unknown>;
if (!(Symbol.asyncIterator in streams)) {
	streams[Symbol.asyncIterator] = async function* (this: ReadableStream<unknown>) {
		const reader = this.getReader();
		try {
			for (;;) {
				const { done, value } = await reader.read();
				if (done) return;
				yield value;
			}
		} finally {
			reader.releaseLock();
		}
	};
}

(globalThis as unknown as { pdfjsLib: typeof pdfjsLib }).pdfjsLib = pdfjsLib;
