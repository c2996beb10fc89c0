/**
 * Light, dark or the system's choice. The page shell applies the stored theme before the interface
 * starts; choosing one in the user menu stores it and applies it at once the same way.
 */

export type Theme = 'light' | 'dark' | 'system';

export const THEME_STORAGE_KEY = 'theme';
export const THEMES: readonly Theme[] = ['light', 'dark', 'system'];

export function isTheme(value: unknown): value is Theme {
	return THEMES.includes(value as Theme);
}

export function storedTheme(): Theme {
	try {
		const value = localStorage.getItem(THEME_STORAGE_KEY);
		return isTheme(value) ? value : 'system';
	} catch {
		return 'system';
	}
}

function systemPrefersDark(): boolean {
	try {
		return matchMedia('(prefers-color-scheme: dark)').matches;
	} catch {
		return false;
	}
}

export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
	const dark = theme === 'dark' || (theme === 'system' && systemPrefersDark());
	root.classList.toggle('dark', dark);
	root.setAttribute('data-theme', theme);
}

export function chooseTheme(theme: Theme): void {
	try {
		localStorage.setItem(THEME_STORAGE_KEY, theme);
	} catch {
		// Not kept across restarts, but still applied now.
	}
	applyTheme(theme);
}

/** While "system" is chosen, follows the system's changes; returns the function that stops. */
export function followSystemTheme(): () => void {
	let query: MediaQueryList;
	try {
		query = matchMedia('(prefers-color-scheme: dark)');
	} catch {
		return () => {};
	}
	const onChange = () => {
		if (storedTheme() === 'system') applyTheme('system');
	};
	query.addEventListener('change', onChange);
	return () => query.removeEventListener('change', onChange);
}
