import { describe, expect, it, vi } from 'vitest';
import { stubDesktop } from '$test/fake-host';
import { newWindowLabel, newWindowOptions, quitProgram } from './window-commands';

describe('new windows', () => {
	it('label menu windows with a counter and the time, shortcut windows with the time only', () => {
		const first = newWindowLabel('menu', 1000);
		const second = newWindowLabel('menu', 2000);
		const firstCount = Number(first.split('-')[1]);
		expect(first).toMatch(/^window-\d+-1000$/);
		expect(second).toBe(`window-${firstCount + 1}-2000`);
		expect(newWindowLabel('shortcut', 3000)).toBe('window-3000');
	});

	it('open on "/" at 1200x800, centred, without decorations', () => {
		expect(newWindowOptions('window-1-5')).toMatchObject({
			label: 'window-1-5',
			url: '/',
			width: 1200,
			height: 800,
			minWidth: 800,
			minHeight: 600,
			center: true,
			decorations: false
		});
	});
});

describe('quitProgram', () => {
	it('exits with status 0', async () => {
		const invoke = vi.fn(async () => null);
		stubDesktop(invoke);
		await quitProgram();
		expect(invoke.mock.calls).toEqual([['process.exit', { code: 0 }]]);
	});

	it('closes the window when the exit fails', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const invoke = vi.fn(async (cmd: string) => {
			if (cmd === 'process.exit') throw new Error('command process.exit not allowed');
			return null;
		});
		stubDesktop(invoke);
		await quitProgram();
		expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['process.exit', 'window.close']);
	});
});
