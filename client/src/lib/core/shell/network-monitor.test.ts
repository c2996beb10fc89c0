import { describe, expect, it, vi } from 'vitest';
import { NetworkMonitor } from './network-monitor.svelte';

function setup(onLine: boolean) {
	const notices = { online: vi.fn(), offline: vi.fn() };
	const source = Object.assign(new EventTarget(), { navigator: { onLine } });
	const monitor = new NetworkMonitor(notices);
	const stop = monitor.start(source);
	return { notices, source, monitor, stop };
}

describe('NetworkMonitor', () => {
	it('starts from the browser flag without announcing it', () => {
		const { notices, monitor } = setup(false);
		expect(monitor.online).toBe(false);
		expect(notices.online).not.toHaveBeenCalled();
		expect(notices.offline).not.toHaveBeenCalled();
	});

	it('announces each change once', () => {
		const { notices, source, monitor } = setup(true);
		source.dispatchEvent(new Event('offline'));
		source.dispatchEvent(new Event('offline'));
		expect(monitor.online).toBe(false);
		expect(notices.offline).toHaveBeenCalledTimes(1);
		source.dispatchEvent(new Event('online'));
		expect(notices.online).toHaveBeenCalledTimes(1);
	});

	it('stops listening', () => {
		const { notices, source, stop } = setup(true);
		stop();
		source.dispatchEvent(new Event('offline'));
		expect(notices.offline).not.toHaveBeenCalled();
	});
});
