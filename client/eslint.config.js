// Lint for the interface: the recommended JavaScript, TypeScript and Svelte rules, and raw HTML
// only through SafeHtml (its sanitiser is the one place markup from outside reaches the page).
import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

export default ts.config(
	{ ignores: ['build/', '.svelte-kit/', 'node_modules/'] },
	js.configs.recommended,
	...ts.configs.recommended,
	...svelte.configs.recommended,
	{
		languageOptions: { globals: { ...globals.browser, ...globals.node } }
	},
	{
		files: ['**/*.svelte', '**/*.svelte.ts', '**/*.svelte.js'],
		languageOptions: {
			parserOptions: {
				projectService: true,
				extraFileExtensions: ['.svelte'],
				parser: ts.parser,
				svelteConfig
			}
		}
	},
	{
		rules: {
			'@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_' }],
			'svelte/no-at-html-tags': 'error',
			// The interface is served from the root of its own origin (no base path), so links
			// and goto() take plain absolute paths; resolve() would add nothing.
			'svelte/no-navigation-without-resolve': 'off',
			// Maps and Sets built and dropped inside one function, or kept by a class that is not
			// rendered from them, are not state; the rule cannot tell them from state.
			'svelte/prefer-svelte-reactivity': 'off'
		}
	},
	{
		// Test doubles replace the window and the host; production code must never load them.
		files: ['src/**/*.ts', 'src/**/*.svelte'],
		ignores: ['src/**/*.test.ts', 'src/test-support/**', 'src/test-setup.ts'],
		rules: {
			'no-restricted-imports': ['error', { patterns: [{ group: ['$test/*'], message: 'Test doubles are for tests only.' }] }]
		}
	},
	{
		// The one component allowed to render markup, and only after sanitising it.
		files: ['src/lib/shared/ui/SafeHtml.svelte'],
		rules: { 'svelte/no-at-html-tags': 'off' }
	}
);
