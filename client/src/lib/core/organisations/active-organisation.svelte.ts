/**
 * The user menu's choice of active organisation: the user's memberships, and one change at a time.
 */
import { z } from 'zod';
import { call, successText } from '$lib/core/service';
import { recordId } from '$lib/core/identity';

const membership = z.looseObject({
	organisationId: recordId,
	organisation: z
		.looseObject({ name: z.string().nullish(), logoUrl: z.string().nullish(), avatarUrl: z.string().nullish() })
		.nullish()
});
export type Membership = z.infer<typeof membership>;

/** The memberships come as `organisations`, `memberships` or `data`. */
const membershipList = z
	.looseObject({
		organisations: z.array(membership).optional(),
		memberships: z.array(membership).optional(),
		data: z.array(membership).optional()
	})
	.transform((answer) => answer.organisations ?? answer.memberships ?? answer.data ?? []);

/** The service may name the organisation it made active. */
const activeChange = z.looseObject({ organisationId: z.string().optional().catch(undefined), organisationName: z.string().optional().catch(undefined) });

export type ChangeResult =
	| { kind: 'ignored' }
	| { kind: 'changed'; notice: string; organisationId: string; organisationName: string }
	| { kind: 'failed'; notice: string };

/** The picture of a membership's organisation: its avatar, else its logo. */
export function membershipImage(membership: Membership): string | null {
	return membership.organisation?.avatarUrl || membership.organisation?.logoUrl || null;
}

export class ActiveOrganisationChooser {
	memberships = $state<Membership[]>([]);
	status = $state<'idle' | 'loading' | 'loaded' | 'failed'>('idle');
	/** The organisation being made active, while a change is under way. */
	changingTo = $state<string | null>(null);
	async load(): Promise<void> {
		this.status = 'loading';
		const listed = await call('/api/organisations/user', membershipList, { failure: 'Failed to load organisations' });
		if (!listed.ok) {
			this.memberships = [];
			this.status = 'failed';
			return;
		}
		this.memberships = listed.value;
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
			const changed = await call('/api/settings/profile/organisation/set-active', activeChange, {
				method: 'POST',
				json: { organisationId },
				failure: 'Failed to set active organisation'
			});
			if (!changed.ok) return { kind: 'failed', notice: changed.error };
			const member = this.memberships.find((m) => m.organisationId === organisationId);
			return {
				kind: 'changed',
				notice: successText(changed.value, 'Setting active organisation...'),
				organisationId: changed.value.organisationId ?? organisationId,
				organisationName: changed.value.organisationName ?? member?.organisation?.name ?? ''
			};
		} finally {
			this.changingTo = null;
		}
	}
}
