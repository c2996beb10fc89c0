// Builds the register benchmark page: one HTML file and its scripts, loaded from relative paths so
// the benchmark window can serve them from a folder. `$lib` is the interface's own library, so the
// page runs the register code the window runs; the few SvelteKit modules it imports are stubs.
import { fileURLToPath } from 'node:url';
import { svelte } from '../../client/node_modules/@sveltejs/vite-plugin-svelte/src/index.js';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

export default {
	root: here('.'),
	base: './',
	logLevel: 'warn',
	plugins: [svelte({ configFile: false, compilerOptions: { runes: true } })],
	resolve: {
		alias: [
			{ find: /^\$lib\//, replacement: `${here('../../client/src/lib')}/` },
			{ find: '$app/navigation', replacement: here('./kit-stubs.ts') },
			{ find: '$app/state', replacement: here('./kit-stubs.ts') },
			{ find: '$app/environment', replacement: here('./kit-stubs.ts') }
		]
	},
	build: {
		outDir: process.env.REGISTER_BENCH_OUT ?? here('../../build/bench/register-page'),
		emptyOutDir: true,
		target: 'es2022',
		chunkSizeWarningLimit: 4096
	}
};
