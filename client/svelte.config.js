import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// A single-page build: the desktop host answers every unknown path with index.html,
		// and the router picks the page on the client.
		adapter: adapter({
			pages: 'build',
			assets: 'build',
			fallback: 'index.html',
			precompress: false,
			strict: true
		}),
		paths: {
			// The same index.html is served for deep paths such as /auth/native-callback, so
			// asset URLs must be absolute or they would resolve below that path.
			relative: false
		}
	}
};

export default config;
