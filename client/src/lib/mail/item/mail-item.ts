/** The mail item page's pure rules: thread order, the print title and the delete refusal. */
import { cleanFileName } from '../mail-data';

export const ONLY_DRAFTS = 'Only draft mail items can be deleted';

/** The thread by date, oldest or newest first; mails without a date go last. */
export function threadOrder<T extends { dateCreated?: string | null }>(thread: readonly T[], oldestFirst: boolean): T[] {
	const time = (mail: T) => {
		const value = Date.parse(mail.dateCreated ?? '');
		return Number.isNaN(value) ? null : value;
	};
	return [...thread].sort((a, b) => {
		const left = time(a);
		const right = time(b);
		if (left === null || right === null) return left === null ? (right === null ? 0 : 1) : -1;
		return oldestFirst ? left - right : right - left;
	});
}

/** The document title while printing, which the print dialog offers as the PDF's name. */
export function printTitle(subject: string): string {
	return `${cleanFileName(subject) || 'Mail'} - Mavoli Mail.pdf`;
}
