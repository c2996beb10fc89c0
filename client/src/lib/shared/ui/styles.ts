/** Class lists every screen shares, so controls look alike from one tool to the next. */

export const labelClass = 'block text-[13px] font-medium text-zinc-700 dark:text-zinc-300';

export const hintClass = 'mt-1 text-xs text-zinc-500 dark:text-zinc-400';

export const inputClass =
	'block h-9 w-full rounded-md border border-zinc-300 bg-white px-3 text-sm text-ink shadow-xs outline-none transition ' +
	'placeholder:text-zinc-400 focus:border-brand focus:ring-3 focus:ring-brand/35 disabled:opacity-60 ' +
	'dark:focus:border-brand-light dark:focus:ring-brand-light/40 ' +
	'aria-invalid:border-red-500 aria-invalid:focus:ring-red-500/20 ' +
	'dark:border-zinc-700 dark:bg-zinc-900 dark:text-zinc-100 dark:placeholder:text-zinc-500';

export const textareaClass = inputClass.replace('h-9', 'min-h-20 py-2');

export const selectClass = `${inputClass} select-field pr-8`;

export const fieldErrorClass = 'mt-1.5 text-[13px] text-red-600 dark:text-red-400';

const buttonBase =
	'inline-flex h-9 shrink-0 items-center justify-center gap-2 rounded-md px-4 text-sm font-medium transition ' +
	'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-brand focus-visible:ring-offset-2 ' +
	'focus-visible:ring-offset-white dark:focus-visible:ring-brand-light dark:focus-visible:ring-offset-ink ' +
	'disabled:cursor-not-allowed disabled:opacity-60';

export const primaryButtonClass = `${buttonBase} bg-brand text-white shadow-xs hover:bg-brand/90`;

export const secondaryButtonClass =
	`${buttonBase} border border-zinc-300 bg-white text-zinc-800 shadow-xs hover:bg-zinc-50 ` +
	'dark:border-zinc-700 dark:bg-zinc-900 dark:text-zinc-100 dark:hover:bg-zinc-800';

export const ghostButtonClass =
	`${buttonBase} text-zinc-600 hover:bg-zinc-100 hover:text-zinc-900 ` +
	'dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100';

export const dangerButtonClass = `${buttonBase} bg-red-600 text-white shadow-xs hover:bg-red-700`;

export const smallButton = 'h-8 px-3 text-[13px]';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';
export type ButtonSize = 'md' | 'sm';

const BUTTON_VARIANTS: Record<ButtonVariant, string> = {
	primary: primaryButtonClass,
	secondary: secondaryButtonClass,
	ghost: ghostButtonClass,
	danger: dangerButtonClass
};

export function buttonClass(variant: ButtonVariant, size: ButtonSize = 'md'): string {
	return size === 'sm' ? `${BUTTON_VARIANTS[variant]} ${smallButton}` : BUTTON_VARIANTS[variant];
}

export const iconButtonClass =
	'inline-flex size-8 items-center justify-center rounded-md text-zinc-500 transition hover:bg-zinc-100 hover:text-zinc-900 ' +
	'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-brand dark:focus-visible:ring-brand-light disabled:opacity-50 ' +
	'dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100';

export const textLinkClass =
	'rounded-sm font-medium text-brand underline-offset-2 hover:underline focus-visible:underline ' +
	'focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand dark:text-brand-light dark:focus-visible:outline-brand-light';

export const cardClass =
	'rounded-lg border border-zinc-200 bg-white shadow-xs dark:border-zinc-800 dark:bg-zinc-900';

export const cardHeaderClass = 'border-b border-zinc-200 px-5 py-4 dark:border-zinc-800';

export const cardTitleClass = 'text-[15px] font-semibold text-zinc-900 dark:text-zinc-100';

export const cardDescriptionClass = 'mt-0.5 text-[13px] text-zinc-500 dark:text-zinc-400';

export const mutedTextClass = 'text-[13px] text-zinc-500 dark:text-zinc-400';

export const badgeClass =
	'inline-flex items-center rounded-full border px-2 py-0.5 text-[11px] font-medium leading-4';

export const neutralBadgeClass = `${badgeClass} border-zinc-200 bg-zinc-100 text-zinc-600 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-300`;

export const accentBadgeClass = `${badgeClass} border-brand/30 bg-brand/10 text-brand`;

export const pageClass = 'mx-auto w-full max-w-6xl px-6 py-6';

export const pageTitleClass = 'text-xl font-semibold tracking-tight text-zinc-900 dark:text-zinc-50';

export const noticeErrorClass =
	'rounded-md border border-red-200 bg-red-50 px-3 py-2 text-[13px] text-red-700 ' +
	'dark:border-red-900/60 dark:bg-red-950/40 dark:text-red-300';

export const noticeWarningClass =
	'rounded-md border border-amber-200 bg-amber-50 px-3 py-2 text-[13px] text-amber-800 ' +
	'dark:border-amber-900/60 dark:bg-amber-950/40 dark:text-amber-200';

export const menuItemClass =
	'flex w-full cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-left text-[13px] text-zinc-700 outline-none ' +
	'hover:bg-zinc-100 data-highlighted:bg-zinc-100 focus-visible:bg-zinc-100 ' +
	'dark:text-zinc-200 dark:hover:bg-zinc-800 dark:data-highlighted:bg-zinc-800 dark:focus-visible:bg-zinc-800';

export const popoverClass =
	'z-50 rounded-lg border border-zinc-200 bg-white p-1 text-sm shadow-lg outline-none ' +
	'dark:border-zinc-700 dark:bg-zinc-900';

export const tableHeadClass =
	'px-3 py-2 text-left text-[11px] font-semibold uppercase tracking-wide text-zinc-500 dark:text-zinc-400';

export const tableCellClass = 'px-3 py-2.5 align-top text-[13px]';
