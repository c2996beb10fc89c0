/** Sizes as lists and pickers show them. */

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/**
 * "0 B", "512 B", "2 KB", "1.5 MB": the unit by the whole part of log base 1024 (capped at TB, so a
 * huge size stays in terabytes), the value rounded to one decimal with a trailing ".0" dropped.
 * Sizes that are not a number, or negative, show as "—".
 */
export function formatBytes(bytes: number): string {
	if (!Number.isFinite(bytes) || bytes < 0) return '—';
	if (bytes === 0) return '0 B';
	const unit = Math.min(UNITS.length - 1, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))));
	const value = Math.round((bytes / 1024 ** unit) * 10) / 10;
	return `${value} ${UNITS[unit]}`;
}
