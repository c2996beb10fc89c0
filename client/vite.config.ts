import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { pageViewer } from './page-viewer-build';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), pageViewer()],
	test: {
		include: ['src/**/*.test.ts'],
		// DOM-dependent suites opt in per file with `@vitest-environment happy-dom`.
		environment: 'node',
		// The zone is set before any test module loads; the set-up file repeats it for the workers.
		env: { TZ: 'Australia/Sydney', LANG: 'en_AU.UTF-8' },
		setupFiles: ['src/test-setup.ts'],
		restoreMocks: true,
		unstubGlobals: true
	}
});
