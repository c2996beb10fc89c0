/** The personal mail settings' rules: what a signature or text template needs, and the default kinds. */
import { plainText } from '../compose/mail-form';
import type { SignatureKindName } from '../mail-service';

export const SIGNATURE_KINDS: readonly { kind: SignatureKindName; label: string; word: string; flag: 'isDefaultNew' | 'isDefaultReply' | 'isDefaultForward' }[] = [
	{ kind: 'new', label: 'Default for New Mail', word: 'new mail', flag: 'isDefaultNew' },
	{ kind: 'reply', label: 'Default for Replies', word: 'reply', flag: 'isDefaultReply' },
	{ kind: 'forward', label: 'Default for Forwards', word: 'forward', flag: 'isDefaultForward' }
];

/** "Name is required" / "Content is required"; markup without text (or an image) counts as empty. */
export function entryErrors(entry: { name: string; content: string }): { name?: string; content?: string } {
	const errors: { name?: string; content?: string } = {};
	if (entry.name.trim() === '') errors.name = 'Name is required';
	if (plainText(entry.content) === '' && !/<img\b/i.test(entry.content)) errors.content = 'Content is required';
	return errors;
}

export const defaultUpdated = (word: string) => `Default ${word} signature updated`;
export const defaultCleared = (word: string) => `Default ${word} signature cleared`;
