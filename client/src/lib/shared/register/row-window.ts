/**
 * Which rows of a long body are drawn: every row has the same height, so the rows in view follow
 * from the scroll position alone. A few rows either side are drawn too, so quick scrolling does
 * not show gaps; the space of the rest is kept by a spacer above and below.
 */

/** Height of a body row in pixels (the markup fixes it). */
export const ROW_HEIGHT = 41;
/** Rows drawn beyond each edge of the view. */
export const OVERSCAN = 8;
/** Rows drawn before the view's height is known (first paint, tests without layout). */
export const FIRST_PAINT_ROWS = 40;

export interface RowSlice {
	start: number;
	end: number;
	/** Spacer heights in pixels. */
	before: number;
	after: number;
}

export function visibleSlice(count: number, scrollTop: number, viewportHeight: number, rowHeight = ROW_HEIGHT): RowSlice {
	const height = viewportHeight > 0 ? viewportHeight : FIRST_PAINT_ROWS * rowHeight;
	const top = Math.max(0, scrollTop);
	const start = Math.min(count, Math.max(0, Math.floor(top / rowHeight) - OVERSCAN));
	const end = Math.min(count, Math.ceil((top + height) / rowHeight) + OVERSCAN);
	return { start, end: Math.max(start, end), before: start * rowHeight, after: (count - Math.max(start, end)) * rowHeight };
}
