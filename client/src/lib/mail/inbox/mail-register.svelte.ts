/**
 * The inbox and drafts registers' actions: the row menus, the inbox's bulk "Change Status" (the
 * project's statuses loaded first), the drafts' delete of one draft and bulk delete.
 */
import RefreshCw from '@lucide/svelte/icons/refresh-cw';
import Trash2 from '@lucide/svelte/icons/trash-2';
import { BulkDeleteFlow } from '$lib/shared/register/bulk-delete.svelte';
import { fillCount, type SimpleBulkDelete } from '$lib/shared/register/engine';
import type { RegisterBulkAction, RegisterState } from '$lib/shared/register/register-state.svelte';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import type { MailMenuEntry } from './cells/MailRowMenu.svelte';
import { composeHref, type Choice, type InboxRow, type MailScope } from '../mail-data';
import { deleteDraft, draftDeletePath, projectStatuses } from '../mail-service';
import { StatusChangeState } from '../item/status-change.svelte';

export const INBOX = {
	title: 'Mail Inbox',
	description: "View and manage your project's mail.",
	windowTitle: 'Mail | Mavoli',
	tableKey: 'mail-inbox',
	crumb: 'Inbox'
} as const;

export const DRAFTS = {
	title: 'Mail Drafts',
	description: "View and manage your project's mail drafts.",
	windowTitle: 'Mail Drafts | Mavoli',
	tableKey: 'mail-drafts',
	crumb: 'Drafts'
} as const;

export const DRAFT_DELETE: SimpleBulkDelete = {
	register: 'mail-drafts',
	title: 'Are you absolutely sure?',
	text: (n) => fillCount('This action will permanently delete {n} draft{s}. This cannot be undone.', n),
	confirm: (n) => fillCount('Delete Draft{s}', n),
	busy: 'Deleting...',
	path: (record, page) => draftDeletePath(page, String(record.id), 'drafts'),
	success: (n) => fillCount('Successfully deleted {n} draft{s}', n),
	failure: 'Failed to delete selected drafts'
};

export interface MailRegisterSetup {
	kind: 'inbox' | 'drafts';
	register: () => RegisterState<InboxRow>;
	scope: () => MailScope;
	go: (href: string) => unknown;
	reload: () => unknown;
	writeClipboard?: (text: string) => Promise<void>;
	notifier?: Notifier;
}

export class MailRegisterFlow {
	readonly status: StatusChangeState;
	readonly deletion: BulkDeleteFlow<InboxRow>;
	readonly deleting = new DialogState<InboxRow>();
	readonly bulkActions: readonly RegisterBulkAction<InboxRow>[];
	person = $state.raw<InboxRow | null>(null);
	readonly #setup: MailRegisterSetup;

	constructor(setup: MailRegisterSetup) {
		this.#setup = setup;
		this.status = new StatusChangeState({ scope: setup.scope, saved: setup.reload, notifier: setup.notifier });
		this.deletion = new BulkDeleteFlow<InboxRow>({
			register: setup.register,
			definition: DRAFT_DELETE,
			scope: setup.scope,
			reload: setup.reload,
			notifier: setup.notifier
		});
		this.bulkActions =
			setup.kind === 'inbox'
				? [{ label: 'Change Status', icon: RefreshCw, run: (rows) => this.bulkStatus(rows) }]
				: [{ label: 'Delete', icon: Trash2, run: () => this.deletion.start() }];
	}

	get #notifier(): Notifier {
		return this.#setup.notifier ?? toastNotifier;
	}

	/** Loads the project's statuses and opens the dialog for every selected mail. */
	async bulkStatus(rows: readonly InboxRow[]): Promise<void> {
		const loaded = await projectStatuses(this.#setup.scope());
		if (!loaded.ok) {
			this.#notifier.error('Failed to load mail statuses');
			return;
		}
		const current = rows.length === 1 ? (rows[0]?.status?.id ?? null) : null;
		this.status.show(
			rows.map((row) => row.id),
			loaded.value,
			current
		);
	}

	statusOf(row: InboxRow, statuses: readonly Choice[]): void {
		this.status.show([row.id], statuses, row.status?.id ?? null);
	}

	async copyId(row: InboxRow): Promise<void> {
		try {
			await (this.#setup.writeClipboard ?? ((text) => navigator.clipboard.writeText(text)))(row.id);
			this.#notifier.success('ID copied to clipboard');
		} catch {
			this.#notifier.error('Failed to copy ID');
		}
	}

	menu(row: InboxRow, statuses: () => readonly Choice[]): MailMenuEntry[] {
		const scope = this.#setup.scope();
		const copy = { label: 'Copy ID', run: () => void this.copyId(row) };
		if (this.#setup.kind === 'drafts') {
			return [copy, { label: 'Edit', run: () => void this.#setup.go(composeHref(scope, { edit: row.id })) }, { label: 'Delete', danger: true, run: () => this.deleting.show(row) }];
		}
		return [
			copy,
			{ label: 'Reply', run: () => void this.#setup.go(composeHref(scope, { reply: row.id })) },
			{ label: 'Reply All', run: () => void this.#setup.go(composeHref(scope, { replyAll: row.id })) },
			{ label: 'Forward', run: () => void this.#setup.go(composeHref(scope, { forward: row.id })) },
			{ label: 'Change Status', run: () => this.statusOf(row, statuses()) }
		];
	}

	/** Deletes the draft of the row menu's dialog. */
	async confirmDelete(): Promise<void> {
		const row = this.deleting.subject;
		if (!row) return;
		await this.deleting.run(async () => {
			const result = await deleteDraft(this.#setup.scope(), row.id, 'drafts');
			if (!result.ok) {
				this.#notifier.error('Failed to delete draft');
				return false;
			}
			this.#notifier.success('Draft deleted successfully');
			this.#setup.reload();
			return true;
		});
	}
}
