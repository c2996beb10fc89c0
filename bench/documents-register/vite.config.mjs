// Builds the document register benchmark page with the register benchmark's own configuration (the
// interface's `$lib`, SvelteKit stubs), plus Tailwind and the interface's styles, so the register
// is laid out in the web view as it is in the window.
import { fileURLToPath } from 'node:url';
import tailwindcss from '../../client/node_modules/@tailwindcss/vite/dist/index.mjs';
import base from '../register/vite.config.mjs';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

export default {
	...base,
	root: here('.'),
	plugins: [tailwindcss(), ...base.plugins],
	resolve: {
		...base.resolve,
		// The page itself mounts components: "svelte" is the interface's own copy, as its components see it.
		alias: [{ find: /^svelte$/, replacement: here('../../client/node_modules/svelte/src/index-client.js') }, ...base.resolve.alias]
	},
	build: {
		...base.build,
		outDir: process.env.DOCUMENTS_BENCH_OUT ?? here('../../build/bench/documents-register-page')
	}
};
