// Builds the transmittal matrix benchmark page with the document register benchmark's configuration (the
// interface's `$lib`, SvelteKit stubs, Tailwind and the interface's styles).
import { fileURLToPath } from 'node:url';
import base from '../documents-register/vite.config.mjs';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

export default {
	...base,
	root: here('.'),
	build: {
		...base.build,
		outDir: process.env.TRANSMITTALS_BENCH_OUT ?? here('../../build/bench/transmittals-page')
	}
};
