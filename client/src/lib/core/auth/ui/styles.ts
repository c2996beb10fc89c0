/** Class lists shared by the sign-in and onboarding screens, so their controls look alike. */

export const labelClass = 'block text-[13px] font-medium text-zinc-700 dark:text-zinc-300';

export const inputClass =
	'block h-9 w-full rounded-md border border-zinc-300 bg-white px-3 text-sm text-ink shadow-xs outline-none transition ' +
	'placeholder:text-zinc-400 focus:border-brand focus:ring-3 focus:ring-brand/20 disabled:opacity-60 ' +
	'aria-invalid:border-red-500 aria-invalid:focus:ring-red-500/20 ' +
	'dark:border-zinc-700 dark:bg-zinc-900 dark:text-zinc-100 dark:placeholder:text-zinc-500';

export const fieldErrorClass = 'mt-1.5 text-[13px] text-red-600 dark:text-red-400';

const buttonBase =
	'inline-flex h-9 items-center justify-center gap-2 rounded-md px-4 text-sm font-medium transition ' +
	'focus-visible:outline-none focus-visible:ring-3 focus-visible:ring-brand/30 disabled:cursor-not-allowed disabled:opacity-60';

export const primaryButtonClass = `${buttonBase} bg-brand text-white shadow-xs hover:bg-brand/90`;

export const secondaryButtonClass =
	`${buttonBase} border border-zinc-300 bg-white text-zinc-800 shadow-xs hover:bg-zinc-50 ` +
	'dark:border-zinc-700 dark:bg-zinc-900 dark:text-zinc-100 dark:hover:bg-zinc-800';

export const ghostButtonClass =
	`${buttonBase} text-zinc-600 hover:bg-zinc-100 hover:text-zinc-900 ` +
	'dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100';

export const textLinkClass =
	'font-medium text-brand underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none';

export const noticeErrorClass =
	'rounded-md border border-red-200 bg-red-50 px-3 py-2 text-[13px] text-red-700 ' +
	'dark:border-red-900/60 dark:bg-red-950/40 dark:text-red-300';
