/**
 * Builds the PDF page viewer that runs in the document viewer's sandboxed frame and adds it to the
 * interface's output as `/pdfjs/web/viewer.html`. The frame has no origin of its own: module
 * scripts and workers from the application's address would be cross-origin requests, and a
 * policy's 'self' matches nothing. So the page is one file: the viewer is a single classic script
 * inside it (with the engine's worker source inside that), allowed by its hash and nothing else.
 */
import { createHash } from 'node:crypto';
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

/** The page with the script inline; "</script" inside the code is written so it cannot end the element. */
export function viewerPage(code: string): string {
	const script = code.replace(/<\/(script)/gi, '<\\/$1');
	const hash = `sha256-${createHash('sha256').update(script, 'utf8').digest('base64')}`;
	const template = readFileSync(`${innerFolder}viewer.html`, 'utf8');
	// Function replacers: the code is full of "$" sequences a replacement string would interpret.
	return template.replace('%VIEWER_SCRIPT_HASH%', () => hash).replace('%VIEWER_SCRIPT%', () => script);
}

export function pageViewer(): Plugin {
	return {
		name: 'mavoli-page-viewer',
		apply: 'build',
		async generateBundle() {
			if (this.environment.config.consumer !== 'client') return;
			this.emitFile({ type: 'asset', fileName: 'pdfjs/web/viewer.html', source: viewerPage(await bundleViewer()) });
		}
	};
}
