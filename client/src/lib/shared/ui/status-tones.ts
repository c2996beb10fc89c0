/**
 * The colour a status is shown in, by what it means to the reader: waiting (amber), done well
 * (green), refused or failed (red), informative (brand) or neutral (grey). Tools name their own
 * statuses' tones here instead of writing colours into their pages.
 */
export type Tone = 'neutral' | 'info' | 'success' | 'warning' | 'danger';

export const TONE_CLASSES: Record<Tone, string> = {
	neutral: 'border-zinc-200 bg-zinc-100 text-zinc-700 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-300',
	info: 'border-brand/30 bg-brand/10 text-brand dark:text-brand-light',
	success:
		'border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-900/60 dark:bg-emerald-950/40 dark:text-emerald-300',
	warning: 'border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-900/60 dark:bg-amber-950/40 dark:text-amber-300',
	danger: 'border-red-200 bg-red-50 text-red-700 dark:border-red-900/60 dark:bg-red-950/40 dark:text-red-300'
};

/** Membership requests and applications: pending waits, approved is done, the rest were stopped. */
export const APPLICATION_TONES: Readonly<Record<string, Tone>> = {
	pending: 'warning',
	approved: 'success',
	rejected: 'danger',
	revoked: 'neutral',
	withdrawn: 'neutral',
	cancelled: 'neutral'
};

/** The tone of `status` in `table`; a status the table does not know is neutral, never coloured by guess. */
export function toneOf(table: Readonly<Record<string, Tone>>, status: string | null | undefined): Tone {
	const key = (status ?? '').trim().toLowerCase();
	return Object.hasOwn(table, key) ? table[key]! : 'neutral';
}
