import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit()],
	test: {
		include: ['src/**/*.test.ts'],
		// DOM-dependent suites opt in per file with `@vitest-environment happy-dom`.
		environment: 'node',
		restoreMocks: true,
		unstubGlobals: true
	}
});
