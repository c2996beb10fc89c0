/**
 * Demonstration workspaces expire; the banner counts down the days.
 */

export const DEMO_DEFAULT_DAYS = 14;
const DAY_MS = 24 * 60 * 60 * 1000;

export function demoDaysLeft(demoExpiresAt: string | null | undefined, now: Date = new Date()): number {
	if (!demoExpiresAt) return DEMO_DEFAULT_DAYS;
	const expires = Date.parse(demoExpiresAt);
	if (Number.isNaN(expires)) return DEMO_DEFAULT_DAYS;
	return Math.max(0, Math.ceil((expires - now.getTime()) / DAY_MS));
}
