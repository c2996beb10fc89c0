/**
 * Builds the PDF page viewer that runs in the document viewer's sandboxed frame and adds it to the
 * interface's output as `/pdfjs/web/viewer.html` + `/pdfjs/web/viewer.js`. The frame has no origin
 * of its own, so it can load only classic scripts (module scripts and workers from the
 * application's address would be cross-origin requests): the viewer is one self-contained script,
 * with the engine's worker source inside it.
 */
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Plugin } from 'vite';

const innerFolder = fileURLToPath(new URL('./src/lib/documents/viewer/inner/', import.meta.url));

async function bundleViewer(): Promise<string> {
	const result = await build({
		configFile: false,
		logLevel: 'warn',
		define: { 'process.env.NODE_ENV': '"production"' },
		build: {
			write: false,
			emptyOutDir: false,
			minify: true,
			sourcemap: false,
			lib: {
				entry: `${innerFolder}page-viewer.ts`,
				formats: ['iife'],
				name: 'pageViewer',
				fileName: () => 'viewer.js'
			}
		}
	});
	const outputs = Array.isArray(result) ? result : [result];
	for (const output of outputs) {
		if (!('output' in output)) continue;
		const chunk = output.output.find((item) => item.type === 'chunk' && item.isEntry);
		if (chunk && chunk.type === 'chunk') return chunk.code;
	}
	throw new Error('The page viewer bundle produced no script');
}

export function pageViewer(): Plugin {
	return {
		name: 'mavoli-page-viewer',
		apply: 'build',
		async generateBundle() {
			if (this.environment.config.consumer !== 'client') return;
			this.emitFile({ type: 'asset', fileName: 'pdfjs/web/viewer.js', source: await bundleViewer() });
			this.emitFile({
				type: 'asset',
				fileName: 'pdfjs/web/viewer.html',
				source: readFileSync(`${innerFolder}viewer.html`, 'utf8')
			});
		}
	};
}
