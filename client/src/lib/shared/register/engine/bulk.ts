/**
 * Bulk actions: which actions a register offers (chosen by the page path), running a bulk delete
 * one request per record, and the simple bulk deletes of the permit, equipment, safety data
 * sheet and meeting registers.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';

export interface RegisterKeyEntry {
	/** Matched anywhere in the page path; the first matching entry wins. */
	fragment: string;
	key: string;
	/** Labels in order; "{n}" is the number of selected records. */
	actions: readonly string[];
}

/**
 * The ordered register-key table. Longer fragments come before the shorter ones they contain:
 * "/directory/people/add" before "/directory/people" before "/directory", and the organisation
 * directory's add page has its own entry (it offers no Delete) before "/directory".
 */
export const REGISTER_KEYS: readonly RegisterKeyEntry[] = [
	{ fragment: '/directory/people/add', key: 'directory-people-add', actions: ['Add Selected People'] },
	{ fragment: '/directory/people', key: 'directory-people', actions: ['Delete'] },
	{ fragment: '/directory/add', key: 'directory-add', actions: [] },
	{ fragment: '/directory', key: 'directory', actions: ['Delete'] },
	{ fragment: '/mail/inbox', key: 'mail-inbox', actions: ['Change Status'] },
	{ fragment: '/mail/drafts', key: 'mail-drafts', actions: ['Delete'] },
	{
		fragment: '/documents/register',
		key: 'documents-register',
		actions: [
			'View Selected ({n})',
			'Bulk Edit',
			'Bulk Supersede',
			'Delete',
			'Mark Obsolete',
			'Public Link',
			'Issue Transmittal',
			'Download as Single PDF',
			'Download as Zip'
		]
	},
	{ fragment: '/documents/temp', key: 'documents-temp', actions: ['Register Document', 'Bulk Edit', 'Delete'] },
	{ fragment: '/permits/register', key: 'permits-register', actions: ['Delete'] },
	{ fragment: '/equipment/register', key: 'equipment-register', actions: ['Delete'] },
	{ fragment: '/sds/register', key: 'sds-register', actions: ['Delete'] },
	{ fragment: '/meetings', key: 'meetings', actions: ['Delete'] },
	{ fragment: '/submittals/register', key: 'submittals-register', actions: ['Change Status', 'Delete'] }
];

/** The register-key entry of a page path, or null when the page has no bulk actions. */
export function registerEntryFor(path: string): RegisterKeyEntry | null {
	return REGISTER_KEYS.find((entry) => path.includes(entry.fragment)) ?? null;
}

export function registerKeyFor(path: string): string | null {
	return registerEntryFor(path)?.key ?? null;
}

/** Action labels per register key. */
export const BULK_ACTIONS: Readonly<Record<string, readonly string[]>> = Object.fromEntries(
	REGISTER_KEYS.map((entry) => [entry.key, entry.actions])
);

/** An action label with the selection count filled in. */
export function actionLabel(label: string, count: number): string {
	return label.replaceAll('{n}', String(count));
}

/** "s" unless exactly one. */
export function plural(count: number): string {
	return count === 1 ? '' : 's';
}

/** Fills "{n}" and "{s}". */
export function fillCount(text: string, count: number): string {
	return text.replaceAll('{n}', String(count)).replaceAll('{s}', plural(count));
}

export interface BulkDeleteOutcome<Id> {
	/** Deleted: drop them from the list and the selection. */
	succeeded: Id[];
	/** Still there: keep them selected so a retry deletes only these. */
	failed: Id[];
}

/**
 * Deletes every record at once, one request each, and waits for all. `deleteOne` resolves true
 * when the service deleted the record; a false, a refusal or a throw counts as a failure of that
 * record only.
 */
export async function runBulkDelete<R, Id>(
	records: readonly R[],
	idOf: (record: R) => Id,
	deleteOne: (record: R) => Promise<boolean>
): Promise<BulkDeleteOutcome<Id>> {
	const results = await Promise.allSettled(records.map((record) => deleteOne(record)));
	const outcome: BulkDeleteOutcome<Id> = { succeeded: [], failed: [] };
	results.forEach((result, index) => {
		const id = idOf(records[index] as R);
		if (result.status === 'fulfilled' && result.value === true) outcome.succeeded.push(id);
		else outcome.failed.push(id);
	});
	return outcome;
}

/** The page a simple bulk delete runs on, for records that do not name their own. */
export interface PageScope {
	organisationId: string;
	projectId: string;
}

/** The fields of a record the delete paths read. */
export interface DeletableRecord {
	id: string | number;
	hostOrgId?: string | null;
	organisationId?: string | null;
	projectId?: string | null;
}

export interface SimpleBulkDelete {
	register: string;
	title: string;
	text: (count: number) => string;
	confirm: (count: number) => string;
	/** The confirm button while the delete runs; the confirm text when not given. */
	busy?: string;
	path: (record: DeletableRecord, page: PageScope) => string;
	success: (count: number) => string;
	failure: string;
}

function segment(value: string | number): string {
	return encodeURIComponent(String(value));
}

/** {org}: the host organisation, else the record's organisation, else the page's. */
function hostedPath(tool: string) {
	return (record: DeletableRecord, page: PageScope) => {
		const org = record.hostOrgId || record.organisationId || page.organisationId;
		const project = record.projectId || page.projectId;
		return `/api/${tool}/${segment(org)}/${segment(project)}/${segment(record.id)}`;
	};
}

/** {org}: the record's organisation, else the page's; the page's project. */
function ownedPath(tool: string) {
	return (record: DeletableRecord, page: PageScope) => {
		const org = record.organisationId || page.organisationId;
		return `/api/${tool}/${segment(org)}/${segment(page.projectId)}/${segment(record.id)}`;
	};
}

export const SIMPLE_BULK_DELETES: Readonly<Record<'permits' | 'equipment' | 'sds' | 'meetings', SimpleBulkDelete>> = {
	permits: {
		register: 'permits-register',
		title: 'Delete Permits',
		text: (n) => fillCount('This action will permanently delete {n} permit{s}. This cannot be undone.', n),
		confirm: (n) => fillCount('Delete Permit{s}', n),
		path: hostedPath('permits'),
		success: (n) => fillCount('Successfully deleted {n} permit{s}', n),
		failure: 'Failed to delete selected permits'
	},
	equipment: {
		register: 'equipment-register',
		title: 'Delete Equipment',
		text: (n) => fillCount('This action will permanently delete {n} equipment item{s}. This cannot be undone.', n),
		confirm: () => 'Delete Equipment',
		path: hostedPath('equipment'),
		success: (n) => fillCount('Successfully deleted {n} equipment item{s}', n),
		failure: 'Failed to delete selected equipment'
	},
	sds: {
		register: 'sds-register',
		title: 'Delete Safety Data Sheets',
		text: (n) => fillCount('This action will permanently delete {n} safety data sheet{s}. This cannot be undone.', n),
		confirm: (n) => (n === 1 ? 'Delete SDS' : 'Delete SDS Items'),
		path: ownedPath('sds'),
		success: (n) => (n === 1 ? `Successfully deleted ${n} SDS` : `Successfully deleted ${n} SDS items`),
		failure: 'Failed to delete selected SDS'
	},
	meetings: {
		register: 'meetings',
		title: 'Delete Meetings',
		text: (n) => fillCount('This action will permanently delete {n} meeting{s}. This cannot be undone.', n),
		confirm: (n) => fillCount('Delete Meeting{s}', n),
		path: ownedPath('meetings'),
		success: (n) => fillCount('Successfully deleted {n} meeting{s}', n),
		failure: 'Failed to delete selected meetings'
	}
};

const deletedAnswer = z.object({ success: z.literal(true) });

/**
 * Runs a simple bulk delete over the selected records (all of them, also those the current
 * filter hides). The service's message of a refusal is logged, not shown: the register shows its
 * own failure text.
 */
export async function runSimpleBulkDelete<R extends DeletableRecord>(
	definition: SimpleBulkDelete,
	records: readonly R[],
	page: PageScope
): Promise<BulkDeleteOutcome<R['id']>> {
	return runBulkDelete(records, (record) => record.id, async (record) => {
		const result = await call(definition.path(record, page), deletedAnswer, { method: 'DELETE', failure: definition.failure });
		if (!result.ok) console.warn(`[register] ${definition.register}: ${result.error}`);
		return result.ok;
	});
}
