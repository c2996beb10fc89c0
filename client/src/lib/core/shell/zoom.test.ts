import { describe, expect, it, vi } from 'vitest';
import { PageZoom, zoomedIn, zoomedOut } from './zoom';

describe('zoom steps', () => {
	it.each([
		[1, 1.1, 0.9],
		[1.9, 2, 1.8],
		[2, 2, 1.9],
		[0.5, 0.6, 0.5],
		[0.6, 0.7, 0.5],
		// Repeated float steps stay on one decimal.
		[0.7000000000000001, 0.8, 0.6]
	])('from %d: in %d, out %d', (level, inLevel, outLevel) => {
		expect(zoomedIn(level)).toBe(inLevel);
		expect(zoomedOut(level)).toBe(outLevel);
	});

	it('stops at the bounds without applying anything', () => {
		const apply = vi.fn();
		const zoom = new PageZoom(apply);
		for (let i = 0; i < 15; i++) zoom.zoomIn();
		expect(zoom.level).toBe(2);
		const appliedAtTop = apply.mock.calls.length;
		zoom.zoomIn();
		expect(apply).toHaveBeenCalledTimes(appliedAtTop);

		for (let i = 0; i < 20; i++) zoom.zoomOut();
		expect(zoom.level).toBe(0.5);
		const appliedAtBottom = apply.mock.calls.length;
		zoom.zoomOut();
		expect(apply).toHaveBeenCalledTimes(appliedAtBottom);

		zoom.reset();
		expect(apply).toHaveBeenLastCalledWith(1);
	});
});
