import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** Hashes of the page shell's own inline scripts (the theme and start-up overlay script). */
function pageShellScriptHashes() {
	const shell = readFileSync(new URL('./src/app.html', import.meta.url), 'utf8');
	return [...shell.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(
		([, body]) => `sha256-${createHash('sha256').update(body).digest('base64')}`
	);
}

/**
 * The origin of the service for the settings where the page itself talks to it (a browser or the
 * mobile container reaching a separate service); inside the desktop host requests go through the
 * host and the page needs no network at all beyond its own files.
 */
function serviceOrigin() {
	try {
		return new URL(process.env.VITE_SERVICE_URL || 'https://localhost:8443').origin;
	} catch {
		return null;
	}
}

const service = serviceOrigin();
const withService = (sources) => (service ? [...sources, service] : sources);

const webOut = process.env.MAVOLI_WEB_OUT || 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// A single-page build: the desktop host answers every unknown path with index.html,
		// and the router picks the page on the client.
		// MAVOLI_WEB_OUT / MAVOLI_KIT_DIR let parallel builds (tests, benchmarks) write elsewhere.
		adapter: adapter({
			pages: webOut,
			assets: webOut,
			fallback: 'index.html',
			precompress: false,
			strict: true
		}),
		outDir: process.env.MAVOLI_KIT_DIR || '.svelte-kit',
		// Test doubles live outside `lib/`, so no production module can reach them by accident.
		alias: { $test: 'src/test-support' },
		// The page may run only its own code: scripts are the interface's files plus the hashed
		// inline ones (SvelteKit adds its start script's hash); no plugins, frames or other bases.
		// Styles stay open to inline use, which the components' transitions and positioning need.
		csp: {
			mode: 'hash',
			directives: {
				'default-src': ['none'],
				'script-src': ['self', ...pageShellScriptHashes()],
				'style-src': ['self', 'unsafe-inline'],
				'img-src': withService(['self', 'blob:', 'data:']),
				'font-src': ['self', 'data:'],
				'connect-src': withService(['self']),
				'media-src': ['self', 'blob:'],
				'worker-src': ['self', 'blob:'],
				'manifest-src': ['self'],
				'object-src': ['none'],
				'frame-src': ['self'],
				'base-uri': ['self'],
				'form-action': ['self']
			}
		},
		paths: {
			// The same index.html is served for deep paths such as /auth/native-callback, so
			// asset URLs must be absolute or they would resolve below that path.
			relative: false
		}
	}
};

export default config;
