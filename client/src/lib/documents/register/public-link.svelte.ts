/**
 * The public-link dialog: the documents to share, 7 or 30 days, then the link with copy and open.
 * Closing resets it to 7 days and no link.
 */
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { fillCount } from '$lib/shared/register/engine';
import type { RegisterRow } from './document-rows';
import { publicLinkUrl, sharedDocumentLabel, type ProjectScope } from './document-register';
import { createPublicLink, type PublicLinkDays } from './documents-service';

export const COPIED_TICK_MS = 2000;

export interface PublicLinkSetup {
	scope: () => ProjectScope;
	/** The service's public web address (the page's origin on the web). */
	publicBase: () => string;
	notifier?: Notifier;
	writeClipboard?: (text: string) => Promise<void>;
}

export class PublicLinkState {
	rows = $state.raw<RegisterRow[] | null>(null);
	days = $state<PublicLinkDays>(7);
	link = $state<string | null>(null);
	busy = $state(false);
	copied = $state(false);
	readonly open = $derived(this.rows !== null);
	readonly #setup: PublicLinkSetup;
	#copiedTimer: ReturnType<typeof setTimeout> | null = null;

	constructor(setup: PublicLinkSetup) {
		this.#setup = setup;
	}

	get description(): string {
		const n = this.rows?.length ?? 0;
		return fillCount('Create a public link to share {n} document{s} with others. The link will expire after the selected time period.', n);
	}

	get labels(): string[] {
		return (this.rows ?? []).map(sharedDocumentLabel);
	}

	show(rows: readonly RegisterRow[]): void {
		if (rows.length > 0) this.rows = [...rows];
	}

	setOpen(next: boolean): void {
		if (next || this.busy) return;
		this.rows = null;
		this.days = 7;
		this.link = null;
		this.copied = false;
	}

	async create(): Promise<void> {
		const rows = this.rows;
		if (!rows || this.busy) return;
		const { scope, publicBase, notifier = toastNotifier } = this.#setup;
		this.busy = true;
		try {
			const { organisationId, projectId } = scope();
			const made = await createPublicLink({ documentIds: rows.map((row) => row.id), expirationDays: this.days, projectId, organisationId });
			if (!made.ok) {
				notifier.error('Failed to create public link');
				return;
			}
			this.link = publicLinkUrl(publicBase(), made.value);
			notifier.success('Public link created successfully');
		} finally {
			this.busy = false;
		}
	}

	async copy(): Promise<void> {
		if (!this.link) return;
		const { notifier = toastNotifier, writeClipboard = (text: string) => navigator.clipboard.writeText(text) } = this.#setup;
		try {
			await writeClipboard(this.link);
		} catch {
			notifier.error('Failed to copy link');
			return;
		}
		notifier.success('Link copied to clipboard');
		this.copied = true;
		if (this.#copiedTimer) clearTimeout(this.#copiedTimer);
		this.#copiedTimer = setTimeout(() => (this.copied = false), COPIED_TICK_MS);
	}
}
