// Builds the mail inbox benchmark page with the register benchmark's own configuration (the
// interface's `$lib`, SvelteKit stubs), plus Tailwind and the interface's styles.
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
		alias: [{ find: /^svelte$/, replacement: here('../../client/node_modules/svelte/src/index-client.js') }, ...base.resolve.alias]
	},
	build: {
		...base.build,
		outDir: process.env.MAIL_BENCH_OUT ?? here('../../build/bench/mail-inbox-page')
	}
};
