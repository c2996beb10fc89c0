// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { dismissStartupOverlays } from './startup-overlay';

describe('dismissStartupOverlays', () => {
	it('fades every start-up overlay and removes it after the fade', () => {
		vi.useFakeTimers();
		document.body.innerHTML =
			'<div id="desktop-startup-overlay"></div><div id="mobile-startup-overlay"></div><main></main>';

		dismissStartupOverlays(document);

		for (const id of ['desktop-startup-overlay', 'mobile-startup-overlay']) {
			const overlay = document.getElementById(id)!;
			expect(overlay.style.opacity).toBe('0');
			expect(overlay.style.transition).toBe('opacity 0.2s');
		}
		vi.advanceTimersByTime(199);
		expect(document.getElementById('desktop-startup-overlay')).not.toBeNull();
		vi.advanceTimersByTime(1);
		expect(document.querySelectorAll('[id$="startup-overlay"]')).toHaveLength(0);
		expect(document.querySelector('main')).not.toBeNull();
		vi.useRealTimers();
	});
});
