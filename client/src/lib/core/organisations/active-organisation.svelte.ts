/**
 * The user menu's choice of active organisation: the user's memberships, and one change at a time.
 */
import { errorText, getJson, listIn, messageText, sendJson, type CallOutcome } from './service-calls';

export interface Membership {
	organisationId: string;
	organisation?: { name?: string | null; logoUrl?: string | null; avatarUrl?: string | null } | null;
}

export type ChangeResult =
	| { kind: 'ignored' }
	| { kind: 'changed'; notice: string; organisationId: string; organisationName: string }
	| { kind: 'failed'; notice: string };

export interface ActiveOrganisationCalls {
	memberships: () => Promise<CallOutcome>;
	setActive: (organisationId: string) => Promise<CallOutcome>;
}

const serviceCalls: ActiveOrganisationCalls = {
	memberships: () => getJson('/api/organisations/user'),
	setActive: (organisationId) =>
		sendJson('POST', '/api/settings/profile/organisation/set-active', { organisationId })
};

/** The picture of a membership's organisation: its avatar, else its logo. */
export function membershipImage(membership: Membership): string | null {
	return membership.organisation?.avatarUrl || membership.organisation?.logoUrl || null;
}

export class ActiveOrganisationChooser {
	memberships = $state<Membership[]>([]);
	status = $state<'idle' | 'loading' | 'loaded' | 'failed'>('idle');
	/** The organisation being made active, while a change is under way. */
	changingTo = $state<string | null>(null);
	readonly #calls: ActiveOrganisationCalls;

	constructor(calls: ActiveOrganisationCalls = serviceCalls) {
		this.#calls = calls;
	}

	async load(): Promise<void> {
		this.status = 'loading';
		const outcome = await this.#calls.memberships();
		if (!outcome.ok) {
			this.memberships = [];
			this.status = 'failed';
			return;
		}
		this.memberships = listIn<Membership>(outcome.answer, 'organisations', 'memberships', 'data');
		this.status = 'loaded';
	}

	/**
	 * Makes `organisationId` the active organisation. Choosing the current one, or choosing while
	 * another change is under way, does nothing.
	 */
	async choose(organisationId: string, currentId: string | null | undefined): Promise<ChangeResult> {
		if (organisationId === currentId || this.changingTo !== null) return { kind: 'ignored' };
		this.changingTo = organisationId;
		try {
			const outcome = await this.#calls.setActive(organisationId);
			const answer = outcome.answer;
			if (!outcome.ok) {
				return { kind: 'failed', notice: errorText(answer, 'Failed to set active organisation') };
			}
			const membership = this.memberships.find((m) => m.organisationId === organisationId);
			return {
				kind: 'changed',
				notice: messageText(answer, 'Setting active organisation...'),
				organisationId: typeof answer?.organisationId === 'string' ? answer.organisationId : organisationId,
				organisationName:
					typeof answer?.organisationName === 'string'
						? answer.organisationName
						: (membership?.organisation?.name ?? '')
			};
		} finally {
			this.changingTo = null;
		}
	}
}
