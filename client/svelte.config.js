import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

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
		paths: {
			// The same index.html is served for deep paths such as /auth/native-callback, so
			// asset URLs must be absolute or they would resolve below that path.
			relative: false
		}
	}
};

export default config;
